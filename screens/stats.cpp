/*
 * Builds the statistics table and fills it from the stored game_stats text. The builder names the
 * cells after each persona's stats_prefix, and the controller finds them again by the same names.
 * show_stats() works in steps that depend on each other: the persona cells, which also add up the
 * player's totals, then the "you" row, then the persona percentages, worked out from the texts
 * already in the labels.
 */
#include "screens/stats.h"

#include "core/game_stats.h"
#include "core/persona_roster.h"
#include "online/common/common.h"
#include "platform/top_menu.h"
#include "platform/widgets.h"
#include "screens/menu_look.h"
#include "screens/persona_pictures.h"

namespace valcor {

Stats::Stats(Scene& scene) : Controller(scene) {}

void Stats::start() {
    Menu = object("Menu");
    StatsPanel = object("StatsPanel");
    you_wins = object("you_wins");
    you_losses = object("you_losses");
    you_percentage = object("you_percentage");
    size_objects();
    show_stats();
}

void Stats::update() {
    if (screen_aspect() != aspect) size_objects();
    if (back_pressed() && !Menu->visible) load_scene("Menu");
}

void Stats::size_objects() {
    aspect = screen_aspect();
    StatsPanel->scale = aspect < 1 ? 1.0f : 1.15f;
    StatsPanel->set_anchored_position(0, 0);
}

// The name must be one that build_stats_scene() made, because the callers use the result without a
// null check.
Node* Stats::text_of(const std::string& name) const { return object(name); }

void Stats::show_stats() {
    const std::string stats = settings().get_text("game_stats");
    std::int64_t user_wins = 0, user_losses = 0;
    // A stored count that is not a number shows and counts as 0.
    auto cell = [&](const std::string& element, std::int64_t& total) {
        const std::string content = Common::get_xml_data(stats, element);
        const auto count = parse_count(content);
        if (!count) return std::string("0");
        // The number goes into the total, but the cell shows the stored text itself.
        total += *count;
        return content;
    };
    // The counts are stored from the player's side, while a persona's row shows the persona's
    // side, so wins and losses change places. With 3 stored wins and 5 stored losses, the row
    // shows 5 wins and 3 losses, and the player's totals grow by 3 wins and 5 losses.
    for (const auto& persona : persona_roster) {
        const std::string p(persona.stats_prefix);
        text_of(p + "_wins")->text->text = cell(p + "_losses", user_losses);
        text_of(p + "_losses")->text->text = cell(p + "_wins", user_wins);
    }
    you_wins->text->text = std::to_string(user_wins);
    you_losses->text->text = std::to_string(user_losses);
    you_percentage->text->text = format_percent(you_wins->text->text, you_losses->text->text);
    for (const auto& persona : persona_roster) {
        const std::string p(persona.stats_prefix);
        text_of(p + "_percentage")->text->text =
            format_percent(text_of(p + "_wins")->text->text, text_of(p + "_losses")->text->text);
    }
}

std::string Stats::format_percent(const std::string& wins, const std::string& losses) const {
    // The total serves only the log; the number shown comes from percent_value().
    const std::int64_t total = parse_count(wins).value_or(0) + parse_count(losses).value_or(0);
    const std::int64_t value = percent_value(wins, losses);
    log("Wins " + wins + " Losses " + losses);
    log("Total " + std::to_string(total));
    log(std::to_string(value));
    return std::to_string(value) + "%";
}

void Stats::fields(FieldWriter& out) const {
    out.add("aspect", aspect);
    // Values are read back from the labels, so they need a built scene and are "0" until
    // show_stats() has run.
    auto row = [&](const std::string& p) {
        out.add(p + "_wins", text_of(p + "_wins")->text->text);
        out.add(p + "_losses", text_of(p + "_losses")->text->text);
        out.add(p + "_percentage", text_of(p + "_percentage")->text->text);
    };
    row("you");
    for (const auto& persona : persona_roster) row(std::string(persona.stats_prefix));
}

void build_stats_scene(Scene& scene) {
    Node& root = scene.root();
    build_felt(root);
    Node& panel = make_panel(root, "StatsPanel", {}, {440, 650}, theme::panel, 24);
    Node& title = make_label(panel, "Title", "Statistics", {0, 290}, {300, 50}, 36, theme::gold);
    title.text->bold = true;
    make_image(panel, "TitleIcon", asset_picture("ui/chart.svg"), {-125, 290}, {38, 38});
    Node& back = make_button(panel, "BackToMenu", "", "Change_Scene", "Menu", {-180, 290}, {48, 48});
    make_image(back, "Icon", asset_picture("ui/back_arrow.svg"), {}, {32, 32});

    // The columns end inside the rows' bands, "100%" included.
    const float name_x = -80, wins_x = 45, losses_x = 110, percent_x = 170;
    // Bands are 3 shorter than this step of 37, which leaves a thin gap between rows.
    const float row_height = 37;
    float y = 240;
    auto header = [&](const char* name, const char* caption, float x, Align align) {
        // The name heading is wider and moved 30 to the left: centred at -110 and 200 wide, it
        // starts at -210, above the faces. The number headings are 70 wide like their cells.
        make_label(panel, name, caption, {x == name_x ? x - 30 : x, y}, {x == name_x ? 200.0f : 70.0f, 28}, 17,
                   theme::text_dim, align);
    };
    header("HeaderName", "Opponent", name_x, Align::Left);
    header("HeaderWins", "Wins", wins_x, Align::Center);
    header("HeaderLosses", "Losses", losses_x, Align::Center);
    header("HeaderPercent", "Win %", percent_x, Align::Center);
    y -= 34;

    const SpriteHolder faces = persona_pictures();
    auto row = [&](const std::string& p, const std::string& caption, PicturePtr face, bool highlight) {
        Node& band = make_panel(panel, p + "_row", {0, y}, {420, row_height - 3},
                                highlight ? Color{236, 190, 74, 60} : Color{255, 255, 255, 14}, 8);
        band.blocks_taps = false;
        make_image(panel, p + "_face", std::move(face), {-190, y}, {30, 30});
        Node& name = make_label(panel, p + "_name", caption, {name_x, y}, {170, 30}, 20, theme::text, Align::Left);
        name.text->bold = highlight;
        // The suffixes are part of the names that show_stats() and fields() look up; the "you" row
        // gets the same three as a persona.
        for (auto [suffix, x] : {std::pair{"_wins", wins_x}, {"_losses", losses_x}, {"_percentage", percent_x}}) {
            Node& cell = make_label(panel, p + suffix, "0", {x, y}, {70, 30}, 20, highlight ? theme::gold : theme::text);
            cell.text->bold = highlight;
        }
        y -= row_height;
    };
    row("you", "You", asset_picture("ui/person.svg"), true);
    // The first persona row lands at y 163: 206 for "you", less 37, less this 6.
    y -= 6;
    // One index picks both the persona and its picture, so faces must hold an entry for each
    // roster row in the same order.
    for (std::size_t i = 0; i < persona_roster.size(); ++i)
        row(std::string(persona_roster[i].stats_prefix), std::string(persona_roster[i].name), faces.Sprites[i], false);

    Node& drop_down = build_top_menu(root, standard_top_menu_entries());
    scene.add_controller<Stats>();
    scene.add_controller<TopMenu>(drop_down);
}

}  // namespace valcor
