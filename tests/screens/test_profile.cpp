/*
 * Covers the profile scene: stepping through avatars, fetching server pictures, the device id, the
 * name limit and where the scene returns to. ProfileTest builds a second platform and scene
 * manager on top of the fixture's recording parts, with an HTTP client that answers at once and a
 * codec that accepts any picture. A test sets the store, calls open_profile() and then works on
 * the holder or the scene. The last two tests use the plain ScreenTest manager, because they cross
 * several scenes.
 */
#include "screens/avatar_holder.h"
#include "screens/profile.h"
#include "tests/screens/screen_fixture.h"

namespace valcor::test {
namespace {

// Answers picture downloads with a fixed body and remembers what was asked.
class PictureHttp final : public HttpClient {
public:
    HttpCallPtr get(const std::string& url) override {
        asked.push_back(url);
        auto call = std::make_shared<HttpCall>();
        // The call is finished before it is returned, so a single frame is enough to deliver it.
        call->done = true;
        // The body carries its address, which lets a test tell which download is on screen.
        call->response = {true, 200, "JPEG:" + url, ""};
        return call;
    }
    // Recorded as "post" in the same list, so an unexpected upload would also show up in the
    // checks on asked.
    HttpCallPtr post_multipart(const std::string&, const std::vector<FormPart>&) override { return get("post"); }
    void poll() override {}
    bool busy() const override { return false; }
    std::vector<std::string> asked;
};

// Every encoded picture decodes, so downloads reach the screen.
class AnyPictures final : public PictureCodec {
public:
    PicturePtr render(const Picture&, int, int) override { return nullptr; }
    std::optional<std::pair<int, int>> natural_size(const Picture&) override { return std::pair{300, 300}; }
    std::string encode_png(const Picture&) override { return {}; }
    std::string encode_jpeg(const Picture&, int) override { return {}; }
    std::string write_temp_file(const std::string&, const std::string&) override { return {}; }
    PicturePtr read_screen() override { return nullptr; }
};

struct ProfileTest : ScreenTest {
    PictureHttp http;
    AnyPictures pictures;
    // Platform is given http and pictures, so both are declared before it, and scenes comes after
    // it for the same reason.
    Platform platform{test.log, test.store, test.audio, pictures, test.screen, http, test.system, test.clock,
                      "http://127.0.0.1:1", 1, nullptr, nullptr, nullptr};
    SceneManager scenes{platform};

    ProfileTest() {
        register_screen_scenes(scenes);
        // An empty scene will do, since these tests only ask for its name.
        scenes.register_scene("Opponents", [](Scene&) {});
    }
    // Finds the holder by type, so the order of the controllers does not matter. The reference
    // belongs to the current scene and must be fetched anew after a load.
    AvatarHolder& holder() {
        for (const auto& c : scenes.current()->controllers())
            if (auto* found = dynamic_cast<AvatarHolder*>(c.get())) return *found;
        throw std::logic_error("no holder");
    }
    Scene& open_profile() {
        scenes.load("Profile");
        scenes.apply_pending();
        return *scenes.current();
    }
    // Steps the holder and lets a download land.
    int step(bool forward) {
        forward ? holder().next_avatar() : holder().previous_avatar();
        scenes.frame();
        scenes.end_frame();
        test.clock.advance(1.0 / 60);
        return holder().current_index;
    }
    // Any picture that is not in encoded form, or none at all, reads as "built-in"; only a
    // download yields its data.
    std::string shown() const {
        const Node* image = scenes_root().find_descendant("AvatarImage");
        return image->picture && image->picture->kind() == Picture::Kind::Encoded ? image->picture->data() : "built-in";
    }
    // The cast lets the const function shown() call current().
    const Node& scenes_root() const { return const_cast<SceneManager&>(scenes).current()->root(); }
};

TEST_F(ProfileTest, RingWithoutAServerPicture) {
    open_profile();
    const int last = static_cast<int>(holder().Sprites.size()) - 1;
    // The steps below use index 50, so fewer pictures would make them meaningless.
    ASSERT_GE(last, 50);
    struct Step {
        int from;
        bool forward;
        int to;
    };
    // Forward, the ring runs 0, 50 up to the last, 1 to 49, and back to 0; backward is the exact
    // reverse. The rows cover both sides of each seam and one plain step in each direction.
    for (const Step& s : {Step{0, true, 50}, Step{last, true, 1}, Step{49, true, 0}, Step{7, true, 8},
                          Step{0, false, 49}, Step{50, false, 0}, Step{1, false, last}, Step{8, false, 7}}) {
        holder().current_index = s.from;
        EXPECT_EQ(step(s.forward), s.to) << s.from << (s.forward ? " forward" : " backward");
        // Compares the picture itself too, since a right index with a stale image would otherwise
        // pass.
        EXPECT_EQ(scenes_root().find_descendant("AvatarImage")->picture, holder().Sprites[s.to]);
    }
    // Built-in pictures must come from memory, without a request.
    EXPECT_TRUE(http.asked.empty());
}

TEST_F(ProfileTest, RingThroughAStoredServerPicture) {
    store.ints["avatar_index"] = 123;
    open_profile();
    const std::string url = "http://127.0.0.1:1/Valcor/UserPics/123.jpg";
    EXPECT_EQ(http.asked, (std::vector<std::string>{url}));  // fetched when the cycler starts
    holder().current_index = 49;
    // The server picture stands between 49 and 0, in both directions.
    EXPECT_EQ(step(true), 123);
    EXPECT_EQ(shown(), "JPEG:" + url);
    EXPECT_EQ(step(true), 0);
    EXPECT_EQ(step(false), 123);
    EXPECT_EQ(step(false), 49);
    // One request at the start and one for each of the two landings on 123: the picture is fetched
    // again each time.
    EXPECT_EQ(http.asked.size(), 3u);
}

TEST_F(ProfileTest, StoredIndex99IsAServerPicture) {
    // 99 is the lowest server number, the edge where an off-by-one would take it for a built-in
    // picture.
    store.ints["avatar_index"] = 99;
    open_profile();
    EXPECT_EQ(http.asked, (std::vector<std::string>{"http://127.0.0.1:1/Valcor/UserPics/99.jpg"}));
    // Stepping back from it must not read past the built-in list.
    EXPECT_EQ(step(false), 49);
}

TEST_F(ProfileTest, AStaleBuiltInIndexShowsTheDefaultPicture) {
    // 97 is below the server range and names no usable built-in picture, so the holder falls back
    // to 0.
    store.ints["avatar_index"] = 97;
    open_profile();
    EXPECT_EQ(holder().current_index, 0);
}

// The id is made once, with twelve characters from A-Z and 0-9, and a second visit must find it
// and keep it.
TEST_F(ProfileTest, FirstVisitMakesADeviceIdThatStays) {
    open_profile();
    const std::string id = store.texts["Device_ID"];
    ASSERT_EQ(id.size(), 12u);
    for (char c : id) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << id;
    EXPECT_EQ(scenes_root().find_descendant("PlayerName")->input->text, "");
    EXPECT_EQ(holder().current_index, 0);
    open_profile();
    EXPECT_EQ(store.texts["Device_ID"], id);
}

struct NameCase {
    const char* typed;
    bool refused;
};

class ProfileNames : public ProfileTest, public ::testing::WithParamInterface<NameCase> {};

// The length is checked while typing, so the error shows before OK is pressed. OK after a refusal
// must then leave the old name in the store.
TEST_P(ProfileNames, AtMostTwelveCharacters) {
    store.texts["player_name"] = "Old";
    Scene& scene = open_profile();
    scene.type_text(*scene.root().find_descendant("PlayerName"), GetParam().typed);
    EXPECT_EQ(scene.root().find_descendant("ErrorPanel")->visible, GetParam().refused);
    scene.invoke("Click_OK", "");
    EXPECT_EQ(store.texts["player_name"], GetParam().refused ? "Old" : GetParam().typed);
    if (GetParam().refused) {
        EXPECT_EQ(scene.root().find_descendant("ErrorText")->text->text, "Name is too long...");
    }
}

// Twelve is the last length allowed. The Greek row holds 24 bytes and passes, so the limit counts
// characters; the last row has thirteen and fails.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileNames,
                         ::testing::Values(NameCase{"ABCDEFGHIJKL", false}, NameCase{"ABCDEFGHIJKLM", true},
                                           // Twelve and thirteen two-byte letters.
                                           NameCase{"\u03b1\u03b2\u03b3\u03b4\u03b5\u03b6\u03b7\u03b8\u03b9\u03ba\u03bb\u03bc", false},
                                           NameCase{"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", true}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(ProfileTest, ConfirmReturnsWhereTheProfileWasOpenedFrom) {
    store.texts["last_scene"] = "Opponents";
    Scene& scene = open_profile();
    // Set directly, without a step, to show that OK stores whatever index the holder has.
    holder().current_index = 7;
    scene.invoke("Click_OK", "");
    scenes.apply_pending();
    EXPECT_EQ(scenes.current()->name(), "Opponents");
    // The return target is used up by one visit, so the second opening below ends in the menu.
    EXPECT_FALSE(store.has("last_scene"));
    EXPECT_EQ(store.ints["avatar_index"], 7);
    EXPECT_EQ(store.texts.count("player_name"), 0u);  // an empty field keeps the name as it was

    open_profile().invoke("Click_OK", "");
    scenes.apply_pending();
    EXPECT_EQ(scenes.current()->name(), "Menu");
}

// Leaving by back never reaches OK, which would use up the return target. Passing through the menu
// clears it instead, so the later OK must not lead to the chooser.
TEST_F(ScreenTest, ProfileOpenedFromTheChooserThenLeftReturnsToTheMenuNextTime) {
    open("Opponents");
    press("Click_Profile");
    EXPECT_EQ(scene_name(), "Profile");
    back();
    EXPECT_EQ(scene_name(), "Menu");
    press("Profile_Click");
    EXPECT_EQ(scene_name(), "Profile");
    press("Click_OK");
    EXPECT_EQ(scene_name(), "Menu");
}

// Both the name and the avatar are changed first, so the missing keys show that exit drops the
// edits and that neither is stored before OK.
TEST_F(ScreenTest, ProfileExitStoresNothing) {
    open("Profile").type_text(node("PlayerName"), "Zoe");
    press("next_avatar");
    press("Click_Exit");
    EXPECT_EQ(scene_name(), "Menu");
    EXPECT_FALSE(store.has("player_name"));
    EXPECT_FALSE(store.has("avatar_index"));
}

}  // namespace
}  // namespace valcor::test
