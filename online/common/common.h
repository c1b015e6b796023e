#pragma once
// Protocol helpers shared by the game client and the game server. Stateless; every operation is static.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace valcor {

class Common {
public:
    // First `length` hex characters of Md5Sum(check prefix + text); the prefix defaults to the build's.
    static std::string tamber_encode(std::string_view text, int length);
    static std::string tamber_encode(std::string_view prefix, std::string_view text, int length);

    // MD5 of the bytes as 32 lowercase hex characters.
    static std::string Md5Sum(std::string_view strToEncrypt);
    // Standard Base64 ("+", "/", "=" padding, no line breaks).
    static std::string base64encode(std::string_view text);
    // Strict decoding: canonical padding, no white space; nullopt on anything else.
    static std::optional<std::string> base64decode(std::string_view text);

    // Card ids in decimal joined by single commas; the empty list is the empty text.
    static std::string Card_List_CSV(const std::vector<int>& ids);
    // The protocol's reader: split at commas, skip empty pieces, parse decimal, keep the order.
    // A piece that is not a decimal number is skipped.
    static std::vector<int> read_card_list(std::string_view text);
    // The server's reader: the same splitting, but every piece must be a card id 0..51 and no id may
    // repeat; nullopt otherwise.
    static std::optional<std::vector<int>> read_card_list_strict(std::string_view text);

    // Text between the first "<tag>" and the first "</tag>", or empty when missing or out of order.
    static std::string get_xml_data(std::string_view data, std::string_view tag);
    // The tag's value as a decimal 32-bit integer; -1 when the value is empty or not a number.
    static int get_xml_int(std::string_view data, std::string_view tag);
    // Tells a missing value (nullopt with present=false) from one that is not a number.
    struct IntTag {
        bool present = false;  // the tag has a non-empty value
        std::optional<int> value;  // set when that value is a decimal 32-bit integer
    };
    static IntTag read_xml_int(std::string_view data, std::string_view tag);
    // Decimal 32-bit integer with optional sign and surrounding white space.
    static std::optional<int> parse_int(std::string_view text);

    // `len` characters drawn uniformly from A-Z and 0-9.
    static std::string rand_string(int len);

    // "<tag>value</tag>", the request and reply element.
    static std::string element(std::string_view tag, std::string_view value);
    static std::string element(std::string_view tag, int value);
    // The element added to the end of `out`, for replies of many elements built in one text.
    static void append_element(std::string& out, std::string_view tag, std::string_view value);
    static void append_element(std::string& out, std::string_view tag, int value);

    // base + "/Valcor/" + endpoint + "?p=" + Base64(request) + "&k=" + check value, nothing escaped.
    static std::string request_url(std::string_view base, std::string_view endpoint,
                                   std::string_view request_text);
    static std::string request_url(std::string_view base, std::string_view endpoint,
                                   std::string_view request_text, std::string_view prefix);

    // The fixed id -> value assignment of the 52 cards (four of each value 2..14).
    static int card_value(int id) { return id % 13 + 2; }
};

}  // namespace valcor
