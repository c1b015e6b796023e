/*
 * Pins the exact output of the text helpers in Common with fixed inputs and expected values:
 * digests, base64, the short check on a request, tag reading, card lists, random codes and card
 * values. The tests share no state and can run in any order. The later ones build on the earlier:
 * the check is compared with a cut Md5Sum, and the request URL with base64encode and Md5Sum
 * together, so a fault in either of those two shows up in several tests at once.
 */
#include "online/common/common.h"

#include <gtest/gtest.h>

#include <set>

using valcor::Common;

TEST(Md5Sum, Rfc1321Vectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, digest] : cases) EXPECT_EQ(Common::Md5Sum(input), digest) << input;
}

// Lengths around the 56- and 64-byte edges of the padding, and every byte value.
TEST(Md5Sum, PaddingEdgesAndAllBytes) {
    // MD5 adds one marker byte and an 8-byte length, then fills up to a multiple of 64. So 55
    // bytes just fit one block (55 + 9 = 64) and 56 need a second; likewise 119 fit two blocks and
    // 120 need a third.
    const std::pair<size_t, const char*> cases[] = {
        {55, "ef1772b6dff9a122358552954ad0df65"},  {56, "3b0c8ac703f828b04c6c197006d17218"},
        {63, "b06521f39153d618550606be297466d5"},  {64, "014842d480b571495a4a0363793f7367"},
        {65, "c743a45e0d2e6a95cb859adae0248435"},  {119, "8a7bd0732ed6a28ce75f6dabc90e1613"},
        {120, "5f61c0ccad4cac44c75ff505e1f1e537"},
    };
    for (const auto& [length, digest] : cases) EXPECT_EQ(Common::Md5Sum(std::string(length, 'a')), digest) << length;
    std::string all_bytes;
    // The counter is an int because an unsigned char would wrap at 255 and never end the loop. The
    // first byte is a zero, so a digest that stopped at a terminator would see empty text.
    for (int byte = 0; byte < 256; ++byte) all_bytes.push_back(static_cast<char>(byte));
    EXPECT_EQ(Common::Md5Sum(all_bytes), "e2c865db4162bed963bfaa9ef6ac18f0");
}

TEST(Base64, Rfc4648VectorsBothWays) {
    // The lengths 0 to 6 go twice through the three endings: two "=" when one byte is left over,
    // one when two are, none when the groups come out even.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(Common::base64encode(plain), encoded);
        // Comparing with a filled optional matters for the empty text: it must decode to an empty
        // string, not to the empty optional that means malformed.
        EXPECT_EQ(Common::base64decode(encoded), std::optional<std::string>(plain));
    }
    // Bytes that need the two symbols which must stay unescaped in a query.
    EXPECT_EQ(Common::base64encode("\xfb\xff\xbf"), "+/+/");
    // Every byte value survives the round trip.
    std::string all_bytes;
    for (int byte = 0; byte < 256; ++byte) all_bytes.push_back(static_cast<char>(byte));
    EXPECT_EQ(Common::base64decode(Common::base64encode(all_bytes)), std::optional<std::string>(all_bytes));
}

TEST(Base64, DecodeRejectsMalformedText) {
    // Besides wrong lengths, stray characters and misplaced padding, unused bits must be zero.
    // "Zg==" is "f", but the "h" in "Zh==" sets one of the four bits left over; "Zm9=" does the
    // same with its two, where "Zm8=" is the proper form of "fo".
    for (const char* bad : {"Zg=", "Zg", "Z===", "Zm9v\n", "Zm 9v", "Zm9v====", "Zg==Zg==", "Zh==", "Zm9*", "Zm9=", "===="})
        EXPECT_FALSE(Common::base64decode(bad).has_value()) << bad;
}

TEST(TamberEncode, IsPrefixOfDigestOfPrefixAndText) {
    std::string body = Common::base64encode("<game_id>7</game_id>");
    EXPECT_EQ(Common::tamber_encode("ABCDEFGHIJ", body, 8), Common::Md5Sum("ABCDEFGHIJ" + body).substr(0, 8));
    // Without a prefix argument just the length of the result is checked here.
    EXPECT_EQ(Common::tamber_encode(body, 8).size(), 8u);
    // The prefix and text are digested as pieces: every split around the 64-byte blocks and the
    // 56-byte padding edge gives the digest of the joined text, at every length asked for.
    const std::string joined(200, 'q');
    for (size_t total : {size_t(0), size_t(55), size_t(56), size_t(63), size_t(64), size_t(65), size_t(127), size_t(200)}) {
        // Both ends are included, so the prefix is empty at split 0 and the text is empty at split
        // == total.
        for (size_t split = 0; split <= total; ++split) {
            const std::string whole = Common::Md5Sum(joined.substr(0, total));
            // Length 0 must give an empty string, and 32 the whole digest, which is 32 hex digits.
            for (int length : {0, 1, 8, 32})
                ASSERT_EQ(Common::tamber_encode(joined.substr(0, split), joined.substr(split, total - split), length),
                          whole.substr(0, static_cast<size_t>(length)))
                    << total << " " << split << " " << length;
        }
    }
}

// An absent, unclosed or empty element reads as "" alike, so a caller of get_xml_data can't tell
// these apart.
TEST(XmlData, TagReadingCases) {
    struct Case {
        const char* data;
        const char* tag;
        const char* expected;
    };
    const Case cases[] = {
        {"<a>1</a><a>2</a>", "a", "1"},                       // first occurrence wins
        {"</a>x<a>y", "a", ""},                               // closing before opening
        {"<a>never closed", "a", ""},                         // missing closing tag
        {"<a></a>", "a", ""},                                 // empty element
        {"<turn_id>5</turn_id><turn>1</turn>", "turn", "1"},  // exact tag names
        {"<pickup_fd>7</pickup_fd>", "pickup", ""},
        {"junk <x> 12 </x> more", "x", " 12 "},               // untrimmed, surrounding text ignored
        {"<x>a&lt;b</x>", "x", "a&lt;b"},                     // not unescaped
    };
    for (const auto& c : cases) EXPECT_EQ(Common::get_xml_data(c.data, c.tag), c.expected) << c.data;
}

// 2147483647 is the largest int; one more must give -1 rather than wrap. Spaces around the number
// are allowed, but trailing letters are not.
TEST(XmlInt, ParsesDecimalOrGivesMinusOne) {
    const std::pair<const char*, int> cases[] = {
        {"<e>0</e>", 0},     {"<e> -12 </e>", -12}, {"<e>+7</e>", 7},  {"", -1},
        {"<e></e>", -1},     {"<e>abc</e>", -1},    {"<e>1x</e>", -1}, {"<e>2147483647</e>", 2147483647},
        {"<e>2147483648</e>", -1},
    };
    for (const auto& [data, value] : cases) EXPECT_EQ(Common::get_xml_int(data, "e"), value) << data;
    // A -1 from get_xml_int may be a real value or a failure. read_xml_int keeps them apart:
    // "present" tells whether the tag was there, and "value" is empty when its text is no number.
    EXPECT_FALSE(Common::read_xml_int("<e>x</e>", "e").value.has_value());
    EXPECT_TRUE(Common::read_xml_int("<e>x</e>", "e").present);
    EXPECT_FALSE(Common::read_xml_int("", "e").present);
}

TEST(CardList, WritesAndReads) {
    EXPECT_EQ(Common::Card_List_CSV({}), "");
    EXPECT_EQ(Common::Card_List_CSV({3, 17, 0}), "3,17,0");
    // Empty fields are skipped, not read as 0, which is itself a card id.
    EXPECT_EQ(Common::read_card_list("3,,17,"), (std::vector<int>{3, 17}));
    EXPECT_EQ(Common::read_card_list(""), std::vector<int>{});
}

TEST(CardList, StrictReaderAcceptsOnlyDistinctCardIds) {
    // Strict reading still skips empty fields and keeps the order given. It refuses the whole list
    // for one bad entry: an id outside 0 to 51, a repeat, a space, a sign, or an overlong run of
    // digits even if its value is 1.
    EXPECT_EQ(Common::read_card_list_strict("51,0,,7,"), (std::vector<int>{51, 0, 7}));
    EXPECT_EQ(Common::read_card_list_strict(""), std::vector<int>{});
    for (const char* bad : {"52", "-1", "3,3", "1, 2", "x", "1;2", "0000000000001", "+4"})
        EXPECT_FALSE(Common::read_card_list_strict(bad).has_value()) << bad;
}

TEST(RandString, UsesOnlyUpperCaseAndDigits) {
    std::set<char> seen;
    for (int i = 0; i < 200; ++i) {
        std::string code = Common::rand_string(8);
        ASSERT_EQ(code.size(), 8u);
        for (char c : code) {
            ASSERT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << code;
            seen.insert(c);
        }
    }
    EXPECT_EQ(seen.size(), 36u);  // 1,600 draws cover all 36 symbols but for a vanishing chance
}

TEST(RequestUrl, CarriesBodyAndCheckUnescaped) {
    // "<a>\xfb\xff</a>" encodes with both "+" and "/" in it.
    std::string text = "<a>\xfb\xff\xbf</a>";
    std::string body = Common::base64encode(text);
    // "<a>" fills one group of three bytes, so fb ff bf form the next and encode to "+/+/".
    // Without those symbols the URL comparison below would prove nothing about escaping.
    ASSERT_NE(body.find_first_of("+/"), std::string::npos);
    std::string url = Common::request_url("https://h.example", "get_game.php", text, "ABCDEFGHIJ");
    EXPECT_EQ(url, "https://h.example/Valcor/get_game.php?p=" + body + "&k=" +
                       Common::Md5Sum("ABCDEFGHIJ" + body).substr(0, 8));
}

TEST(CardValue, FourOfEachValue) {
    int count[15] = {};
    for (int id = 0; id < 52; ++id) ++count[Common::card_value(id)];
    // 13 values times 4 make up all 52 cards, so full counts from 2 to 14 also show that no card
    // got the value 0 or 1.
    for (int value = 2; value <= 14; ++value) EXPECT_EQ(count[value], 4);
}
