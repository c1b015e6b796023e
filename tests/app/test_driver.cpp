/*
 * Feeds short command scripts to a headless app and judges them by the error text, the captured
 * output or the app's own state. A test starts with a fresh app over its own temporary directory,
 * and one helper runs a script and reduces the outcome to a string that is empty on success. The
 * app lives until the test ends, so a second script continues from the state the first one left.
 * The last tests go beyond the script's text: they decode an image the app wrote, and send the
 * positions printed by a dump back through the scene's hit test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/headless_app.h"

namespace valcor {
namespace {

struct Driver : ::testing::Test {
    std::filesystem::path dir;
    std::unique_ptr<HeadlessApp> app;

    void SetUp() override {
        char pattern[] = "/tmp/valcor-driver-XXXXXX";
        // mkdtemp replaces the X's in place, which is why the pattern is a writable array and not
        // a pointer to a literal.
        dir = mkdtemp(pattern);
        AppOptions options;
        options.headless = true;
        app = std::make_unique<HeadlessApp>(options, dir.string(), "http://127.0.0.1:1");
    }
    void TearDown() override {
        // The app is destroyed first, so that its destructor still finds its data directory in
        // place.
        app.reset();
        std::filesystem::remove_all(dir);
    }
    // Runs script lines; returns the error output ("" on success).
    std::string run(const std::string& script, std::string* output = nullptr) {
        std::istringstream in(script);
        std::ostringstream out, err;
        // The name is only a label for messages, since the script comes from a string: an error on
        // the second line starts with "test.vcs:2:".
        const int code = app->driver.run_script(in, out, err, "test.vcs");
        if (output) *output = out.str();
        // The exit code decides: text written to err by a successful run is dropped.
        return code == 0 ? "" : err.str();
    }
};

// The sizes go from tall to wide to square. The square comes after the wide screen and must still
// show LandscapeView, so equal sides do not bring the portrait view back.
TEST_F(Driver, RulesScreenFollowsTheScreenShapeAndBackLeadsToTheMenu) {
    EXPECT_EQ(run("scene Howtoplay\n"
                  "size 1080 1920\n"
                  "expect visible PortraitView true\n"
                  "expect visible LandscapeView false\n"
                  "size 1920 1080\n"
                  "wait 0.02\n"
                  "expect visible LandscapeView true\n"
                  "expect visible PortraitView false\n"
                  "size 1000 1000\n"
                  "wait 0.02\n"
                  "expect visible LandscapeView true\n"
                  "back\n"
                  "expect scene Menu\n"),
              "");
}

// Menu is both an object inside Howtoplay and a scene: "expect visible" asks about the first,
// "expect scene" about the second.
TEST_F(Driver, BackWithTheDropDownOpenOnlyClosesIt) {
    EXPECT_EQ(run("scene Howtoplay\n"
                  "press top_button_click\n"
                  "expect visible Menu true\n"
                  "back\n"
                  "expect scene Howtoplay\n"
                  "expect visible Menu false\n"
                  "press top_button_click\n"
                  "press Change_Scene Options\n"
                  "press Change_Scene Menu\n"
                  "expect scene Menu\n"),
              "");
}

TEST_F(Driver, FailuresNameTheLineAndWhatWasExpectedAndFound) {
    struct Case {
        const char* script;
        const char* message;
    };
    for (const Case& c : {
             Case{"scene Howtoplay\nexpect visible LandscapeView true\n",
                  "test.vcs:2: expected LandscapeView visible true, found false"},
             Case{"scene Howtoplay\n\nexpect scene Menu\n", "test.vcs:3: expected scene Menu, found Howtoplay"},
             Case{"scene Nowhere\n", "test.vcs:1: unknown scene \"Nowhere\""},
             Case{"scene Howtoplay\ntap NoSuchThing\n", "test.vcs:2: no object \"NoSuchThing\" in scene Howtoplay"},
             Case{"scene Howtoplay\npress OnButton NewGame\n", "test.vcs:2: no button is bound to OnButton NewGame"},
             Case{"scene Howtoplay\nexpect text Title \"Rules\"\n", "test.vcs:2: 2 objects match \"Title\""},
             Case{"frobnicate\n", "test.vcs:1: unknown command \"frobnicate\""},
         }) {
        const std::string error = run(c.script);
        EXPECT_NE(error.find(c.message), std::string::npos) << "script:\n" << c.script << "error:\n" << error;
    }
}

TEST_F(Driver, EnterPressesTheButtonOfTheFieldBeingEdited) {
    EXPECT_EQ(run("scene Menu\n"
                  "press OnButton NewGame\n"
                  "tap EnterCode\n"
                  "type EnterCode K7Q2X\n"
                  "enter\n"
                  "expect setting game_code K7Q2X\n"
                  "expect scene Profile\n"),
              "");
}

TEST_F(Driver, SettingsCommandsWriteTheStore) {
    EXPECT_EQ(run("setting card_speed int 45\n"
                  "setting player_name text \"Ana María\"\n"
                  "expect setting card_speed 45\n"
                  "expect setting player_name Ana María\n"
                  "delete-setting card_speed\n"
                  "expect setting card_speed missing\n"),
              "");
    // Reads the store directly, so that a mistake the driver made alike in writing and in printing
    // the text would still show.
    EXPECT_EQ(app->settings.get_text("player_name"), "Ana María");
}

TEST_F(Driver, ShotWritesAPngOfTheScreenSizeThatIsNotBlank) {
    const std::string file = (dir / "rules.png").string();
    ASSERT_EQ(run("scene Howtoplay\nsize 540 960\nwait 0.02\nshot " + file + "\n"), "");
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto png = Picture::encoded(bytes.str());
    auto size = app->pictures.natural_size(*png);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->first, 540);
    EXPECT_EQ(size->second, 960);
    auto pixels = app->pictures.render(*png, 540, 960);
    ASSERT_TRUE(pixels);
    // Not one flat colour: the rules text and panels are drawn.
    const auto& rgba = pixels->rgba();
    std::set<std::uint32_t> colours;
    // Samples one pixel in 97, about 5300 of the 518400. A row of 540 is not a multiple of 97, so
    // the samples shift sideways from row to row instead of staying in the same columns.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4 * 97)
        colours.insert(rgba[i] | rgba[i + 1] << 8 | rgba[i + 2] << 16);
    EXPECT_GT(colours.size(), 20u);
}

// What a line of `dump` says about one key, as its raw JSON text.
std::string dumped(const std::string& line, const std::string& key) {
    // The quotes and the colon belong to the search, so the key "on" does not match the end of a
    // longer key.
    const std::string start = "\"" + key + "\":";
    const std::size_t at = line.find(start);
    if (at == std::string::npos) return "";
    const std::size_t from = at + start.size();
    // The first character of the value tells where it ends. A list or string keeps its closing
    // mark, so [12,34] comes back whole and a path keeps its quotes; a bare value such as true
    // stops before the comma that has to follow it.
    const char close = line[from] == '[' ? ']' : line[from] == '"' ? '"' : ',';
    const std::size_t end = line.find(close, from + 1);
    return line.substr(from, end - from + (close == ',' ? 0 : 1));
}

TEST_F(Driver, DumpGivesThePixelWhereATapReachesEachButton) {
    struct Case {
        const char* scene_and_size;
        const char* object;  // the start of the paths that must all be reachable
    };
    // A hand grown by a picked-up pile: two rows of small cards.
    const std::string big_hand =
        "setting current_game text \"<opponent>Talbin</opponent><state>4</state><deck></deck><pile>30</pile>"
        "<playerfacedowncards>6,19,32</playerfacedowncards><playerfaceupcards>5,18,31</playerfaceupcards>"
        "<computer1facedowncards>9,22,35</computer1facedowncards><computer1faceupcards>8,21,34</computer1faceupcards>"
        "<playerhand>0,13,26,1,14,27,2,15,28,3,16,29,4,17</playerhand><computer1hand>7,20</computer1hand>"
        "<cleared>10,11,12,23,24,25,33,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51</cleared>\"\nscene Table\n";
    for (const Case& c : {Case{"scene Menu\nsize 360 640\n", ""}, Case{"scene Menu\nsize 1080 2400\n", ""},
                          Case{"scene Menu\nsize 1920 1080\n", ""},
                          Case{"scene Options\nsize 1170 2532\n", ""},
                          Case{"size 1170 2532\n", "Table/PlayerSide/PlayerCardsArea/"}, Case{"size 1920 1080\n", "Table/PlayerSide/PlayerCardsArea/"}, Case{"size 360 640\n", "Table/PlayerSide/PlayerCardsArea/"}}) {
        // The size goes in front of this: a table case thus sets the size, then the saved game,
        // then opens the scene that shows it. The other cases merely run their own two lines
        // twice.
        const std::string script = c.object[0] ? big_hand : c.scene_and_size;
        SCOPED_TRACE(script);
        std::string output;
        ASSERT_EQ(run(std::string(c.scene_and_size) + script + "wait 0.5\ndump\n", &output), "");
        Scene& scene = *app->scenes.current();
        int reached = 0;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            const std::string path = dumped(line, "path");
            if ((dumped(line, "handler").empty() && dumped(line, "on").empty()) || dumped(line, "visible") != "true") continue;
            // The path still has its opening quote, so the prefix needs one too. An empty object
            // leaves just the quote and lets any path through.
            if (path.rfind(std::string("\"") + c.object, 0) != 0) continue;
            float x = 0, y = 0;
            ASSERT_EQ(std::sscanf(dumped(line, "screen").c_str(), "[%f,%f]", &x, &y), 2) << line;
            Node* hit = scene.hit(app->screen.to_canvas(x, y));
            ASSERT_NE(hit, nullptr) << line;
            // Getting some node is not enough: a neighbour lying over the button's point would
            // take the tap, and its path would differ.
            EXPECT_EQ("\"" + hit->path() + "\"", path) << line;
            ++reached;
        }
        // Keeps the loop from passing with nothing checked. More than 13 means at least as many
        // buttons as the hand has cards.
        EXPECT_GT(reached, c.object[0] ? 13 : 3);
    }
}

}  // namespace
}  // namespace valcor
