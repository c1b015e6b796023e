/*
 * Runs the lobby where two players meet before a friends' game. start() loads the settings, then
 * either joins the game whose code is stored or asks the server for a new one; both ways end in
 * Check_In, which polls the server and redraws the two seats. The host, player 0, starts the game
 * with the play button, and the guest leaves when a poll reports it started. Both paths meet in
 * game_started, which stores the ids and the opponent for the table scene. The coroutines share
 * their state through members such as my_id, paused, not_responded and response_time.
 */
#include "online/friends.h"

#include "online/common/common.h"
#include "online/replies.h"
#include "online/server_call.h"

namespace valcor {

namespace {

const char* const waiting_text = "Waiting for opponent...";
const char* const host_header = "Give this code to a\nfriend to join:";
const char* const no_connection = "Could not connect to server. \nPlease check your connection or try again later...";
const char* const new_version = "Ooops, there's a new version...\nPlease update and try again...";

// A request that never reached the server is sent again at once, so that one lost packet does not
// strand the players before they have met; all three lost shows the error.
TaskOf<HttpResponse> fetch_with_retries(Platform& platform, std::string url) {
    HttpResponse response;
    for (int attempt = 0; attempt < 3; ++attempt) {
        response = co_await online::fetch(platform.http, url);
        if (response.ok) break;
        platform.log.line("no reply to " + url + ": " + response.error);
    }
    co_return response;
}

}  // namespace

// Takes the scene's objects from o and ties the event names to methods. The names are plain text,
// so they must match those the scene uses.
Friends::Friends(Scene& scene, const LobbyObjects& o, std::vector<PicturePtr> avatar_pictures)
    : Controller(scene), MainPanel(o.MainPanel), ClickMenuPanel(o.ClickMenuPanel), ErrorPopup(o.ErrorPopup),
      ErrorText(o.ErrorText), Player1(o.Player1), Player2(o.Player2), HeaderText(o.HeaderText),
      FooterText(o.FooterText), GameCode(o.GameCode), PlayButton(o.PlayButton), Background(o.Background),
      Avatars(o.Avatars), avatar_pictures_(std::move(avatar_pictures)) {
    bind("Click_Play", [this] { Click_Play(); });
    bind("Click_Menu", [this] { Click_Menu(); });
    // The seat arrives as text; one that is not a number becomes -1.
    bind("Click_Avatar", [this](const std::string& seat) { Click_Avatar(Common::parse_int(seat).value_or(-1)); });
    bind("Main_Menu", [this] { Main_Menu(); });
    bind("Click_Exit", [this] { Click_Exit(); });
    bind("exit", [this] { exit(); });
    bind("Click_How_to_Play", [this] { Click_How_to_Play(); });
    bind("Click_Settings", [this] { Click_Settings(); });
    bind("share", [this] { share(); });
}

// The order matters at the end: load_settings fills in the device code and the game rules, and
// check_game_code then starts a request that sends them. The texts are cleared and the seats
// hidden first, so nothing from the scene file shows before the server has answered.
void Friends::start() {
    player_name = "Player";
    avatar_id = settings().has("avatar_index") ? settings().get_int("avatar_index") : 0;
    if (settings().has("player_name")) player_name = settings().get_text("player_name");
    PlayButton->visible = false;
    Player1->visible = false;
    Player2->visible = false;
    GameCode->text->text.clear();
    HeaderText->text->text.clear();
    FooterText->text->text.clear();
    check_for_friends = false;
    paused = false;
    // Zero is below the range of downloaded pictures, so the opponent's first one is always
    // fetched.
    opp_av = 0;
    size_objects();
    load_settings();
    check_game_code();
}

void Friends::update() {
    // The layout is redone only when the aspect has changed, not on every frame.
    if (screen_aspect() != aspect) {
        aspect = screen_aspect();
        size_objects();
    }
    // An open share sheet takes the back key first.
    if (back_pressed() && !sharing.handle_back()) load_scene("Menu");
}

// Hands the lobby's state to the writer under fixed names. The names are text, so renaming a
// member does not change what is written.
void Friends::fields(FieldWriter& out) const {
    out.add("my_id", my_id);
    out.add("opponent_id", opponent_id);
    out.add("player_name", player_name);
    out.add("avatar_id", avatar_id);
    out.add("play_av", play_av);
    out.add("opponent_name", opponent_name);
    out.add("opponent_avatar", opponent_avatar);
    out.add("opp_av", opp_av);
    out.add("sound_on", sound_on);
    out.add("pickup_on", pickup_on);
    out.add("sevens_on", sevens_on);
    out.add("game_code", game_code);
    out.add("game_id", game_id);
    out.add("check_for_friends", check_for_friends);
    out.add("paused", paused);
    out.add("device_code", device_code);
    out.add("aspect", aspect);
    out.add("response_time", response_time);
    out.add("not_responded", not_responded);
}

void Friends::load_settings() {
    sound_on = settings().get_int("sound_on") == 1;
    pickup_on = settings().get_int("pickup_on") == 1;
    sevens_on = settings().get_int("sevens_on") == 1;
    device_code = settings().get_text("device_code");
    // The device code is made once and flushed at once, so later visits send the same one.
    if (!settings().has("device_code")) {
        device_code = Common::rand_string(8);
        settings().set_text("device_code", device_code);
        settings().flush();
    }
    platform().screen.keep_awake(true);
}

void Friends::check_game_code() {
    // new_game_code stores the code it receives, so a host who comes back to this scene with that
    // setting in place takes the join path, and join_game restores the seat from the server's
    // reply.
    if (settings().has("game_code")) {
        game_code = settings().get_text("game_code");
        start_task(join_game());
    } else {
        start_task(new_game_code());
    }
}

// Creates a game with this player as host, seat 0. The code and the game number are taken over
// only after every error test has passed, so a refused request leaves no code in the settings.
Task Friends::new_game_code() {
    my_id = 0;
    const std::string request = "<version>2</version>" + Common::element("player_name", player_name) +
                                Common::element("avatar_id", avatar_id) + Common::element("device_code", device_code) +
                                Common::element("pickup_on", pickup_on ? "1" : "0") +
                                Common::element("sevens_on", sevens_on ? "1" : "0");
    const std::string url = online::address(platform(), "new_game.php", request);
    log(url);
    const HttpResponse response = co_await fetch_with_retries(platform(), url);
    if (!response.ok) {
        show_error(no_connection);
        co_return;
    }
    log(response.body);
    const auto reply = online::read_new_game(response.body);
    if (!reply) {
        log("new_game.php reply dropped: not well formed");
        co_return;
    }
    if (reply->error == 4) {
        show_error("Sorry, we're down for maintenance...\nPlease try again later...");
        co_return;
    }
    if (reply->error == 3) {
        show_error(new_version);
        co_return;
    }
    if (reply->error == 1) {
        show_error("Server error occurred.\nPlease try again later...");
        co_return;
    }
    // Without a game number the later requests would have nothing to refer to, so polling is not
    // started.
    if (reply->game_id < 0) {
        log("new_game.php reply without a game number");
        co_return;
    }
    game_code = reply->game_code;
    game_id = reply->game_id;
    HeaderText->text->text = host_header;
    GameCode->text->text = game_code;
    settings().set_text("game_code", game_code);
    settings().flush();
    FooterText->text->text = waiting_text;
    start_task(Check_In());
}

Task Friends::join_game() {
    const std::string request = "<version>1</version>" + Common::element("game_code", game_code) +
                                Common::element("player_name", player_name) + Common::element("avatar_id", avatar_id) +
                                Common::element("device_code", device_code);
    const std::string url = online::address(platform(), "join_game.php", request);
    log(url);
    const HttpResponse response = co_await fetch_with_retries(platform(), url);
    if (!response.ok) {
        show_error(no_connection);
        co_return;
    }
    log(response.body);
    const auto reply = online::read_join(response.body);
    if (!reply) {
        log("join_game.php reply dropped: not well formed");
        co_return;
    }
    // Each listed error ends the task before my_id and game_id are touched. Other values fall
    // through to the normal path.
    switch (reply->error) {
        case 1: show_error("Server error. \nPlease try again later..."); co_return;
        case 2: show_error("Sorry, this game code isn't working...\nPlease try again..."); co_return;
        case 3: show_error(new_version); co_return;
        case 9: show_error("Sorry, the maximum number of players has been reached..."); co_return;
        default: break;
    }
    // The server decides the seat: 0 is the host coming back, who sees the code to pass on, and 1
    // is the guest, who sees whom they are waiting for.
    my_id = reply->player_id;
    game_id = reply->game_id;
    GameCode->text->text = game_code;
    if (my_id == 0) {
        HeaderText->text->text = host_header;
        FooterText->text->text = waiting_text;
    } else if (my_id == 1) {
        HeaderText->text->text = "Welcome " + player_name + "!";
        FooterText->text->text = "Waiting for " + reply->host + " to start the game...";
    }
    start_task(Check_In());
}

// Polls until the game starts or check_for_friends is cleared. The address is built once, because
// game_id and my_id are already set when this task is started. A failed or malformed reply does
// not end the loop; the next round simply asks again.
Task Friends::Check_In() {
    check_for_friends = true;
    const std::string url = online::address(
        platform(), "waiting_check_in.php", Common::element("game_id", game_id) + Common::element("myid", my_id));
    while (check_for_friends) {
        // While the menu is open no request is sent, but the loop stays alive and resumes when
        // paused is cleared.
        if (paused) {
            co_await wait(0.5);
            continue;
        }
        not_responded = true;
        response_time = 0;
        // Timer runs beside the fetch and counts up response_time, so both members must be reset
        // before it starts.
        start_task(Timer());
        const HttpResponse response = co_await online::fetch(platform().http, url);
        // Cleared before the reply is examined, to stop Timer. The wait(0.5) at the end of the
        // round is longer than Timer's wait(0.05), so the old Timer sees the flag down and ends
        // before the next round raises it again.
        not_responded = false;
        if (!response.ok) {
            log("waiting_check_in.php failed: " + response.error);
            show_error("Connection error, please try again later...");
        } else if (response_time >= 10) {
            show_error("Your Internet connection is too slow\nplease try again later...");
        } else if (const auto reply = online::read_waiting(response.body); !reply) {
            log("waiting_check_in.php reply dropped: not well formed");
        } else {
            const std::string xml = Common::get_xml_data(response.body, "players");
            // update_players stands first so that the seats are redrawn on each good reply, even
            // while the status is not yet "1".
            if (update_players(xml) >= 2 && reply->status == "1") {
                game_started();
                co_return;
            }
        }
        co_await wait(0.5);
    }
}

Task Friends::Timer() {
    while (not_responded) {
        co_await wait(0.05);
        // The reply may have come during the wait; leaving here keeps that last tick out of the
        // count.
        if (!not_responded) break;
        ++response_time;
    }
}

// Takes the inner text of the players element, wraps it again for read_waiting and looks for a
// player other than this one. Returns 2 with an opponent and 1 without, which is also the result
// for text that cannot be read.
int Friends::update_players(const std::string& xml) {
    // Reset first, so an opponent who no longer appears in the list vanishes from the lobby. If
    // the list names several others, the last one is kept.
    opponent_id = -1;
    const auto reply = online::read_waiting("<players>" + xml + "</players>");
    if (reply)
        for (const online::PlayerRecord& player : reply->players)
            if (player.player_id != my_id) {
                opponent_id = player.player_id;
                opponent_name = player.name;
                opponent_avatar = player.avatar;
            }
    display_players();
    return opponent_id >= 0 ? 2 : 1;
}

// Shows a player in a seat. Numbers below 99 are built-in pictures, and one outside the loaded
// list leaves the image as it is. Higher numbers are fetched from the server, and downloaded is
// the caller's record of the last one asked for.
void Friends::fill_slot(Node& slot, const std::string& name, int avatar, int& downloaded) {
    slot.visible = true;
    slot.find_path("wstega/Text")->text->text = name;
    Node* image = slot.find_path("Button/MaskImage/Opponent");
    if (avatar < 99) {
        if (avatar >= 0 && avatar < static_cast<int>(avatar_pictures_.size())) image->picture = avatar_pictures_[avatar];
    } else if (avatar != downloaded) {
        // Recorded before the download starts, because this runs again on each poll and would
        // otherwise start the same download every time.
        downloaded = avatar;
        start_task(online::DownloadImage(platform(), image, online::avatar_address(platform(), avatar)));
    }
}

// Redraws both seats from the ids. Both are hidden first, so a seat shows only if this player or
// the opponent holds it.
void Friends::display_players() {
    Player1->visible = false;
    Player2->visible = false;
    // The play button and the footer take turns: the button appears only for a host with an
    // opponent, and in every other case the waiting text stays.
    const bool host_with_opponent = my_id == 0 && opponent_id >= 0;
    FooterText->visible = !host_with_opponent;
    PlayButton->visible = host_with_opponent;
    Node* mine = my_id == 0 ? Player1 : my_id == 1 ? Player2 : nullptr;
    if (mine) fill_slot(*mine, player_name, avatar_id, play_av);
    Node* theirs = opponent_id == 0 ? Player1 : opponent_id == 1 ? Player2 : nullptr;
    if (theirs) fill_slot(*theirs, opponent_name, opponent_avatar, opp_av);
    // A lone host stands in the middle at x = 0; with two players the seats move to -85 and 85.
    if (opponent_id < 0) {
        Player1->set_local_position(0, -20, 0);
    } else {
        Player1->set_local_position(-85, -20, 0);
        Player2->set_local_position(85, -20, 0);
    }
}

void Friends::Click_Play() {
    check_for_friends = false;
    start_task(StartGame());
}

// Asks the server to start the game and goes to the table unless the reply reports error 1.
Task Friends::StartGame() {
    check_for_friends = true;
    const std::string url = online::address(platform(), "start_game.php", Common::element("game_id", game_id));
    log(url);
    const HttpResponse response = co_await fetch_with_retries(platform(), url);
    if (!response.ok) {
        show_error("Error occurred, please try again...");
    } else if (response.body.size() > online::max_reply_bytes) {
        log("start_game.php reply dropped: too long");
    } else if (Common::get_xml_data(response.body, "error") == "1") {
        show_error("Server error. \nPlease try again later...");
    } else {
        game_started();
    }
}

void Friends::game_started() {
    // The polling task and StartGame can both arrive here; the flag makes the second call do
    // nothing, so the scene is loaded once.
    if (leaving_) return;
    leaving_ = true;
    settings().set_int("game_id", game_id);
    settings().set_int("MyID", my_id);
    settings().set_text("opponent", Common::element("opponent_id", opponent_id) +
                                        Common::element("opponent_name", opponent_name) +
                                        Common::element("opponent_avatar", opponent_avatar) + "\n");
    // Flushed before the scene changes, so that what the table needs is stored by then.
    settings().flush();
    load_scene("FriendsTable");
}

void Friends::size_objects() {
    const float a = screen_aspect();
    // Picks a background width by screen shape: an aspect of 0.45 gives 360, 0.5625 gives 425, and
    // 1 or more gives 500.
    const float w = a < 0.51f ? 360 : a < 1 ? 425 : 500;
    Background->size = {w, 500};
    scene().root().size = platform().screen.canvas_size();
}

// Swaps the lobby and the menu, and holds the polling while the menu is open.
void Friends::Click_Menu() {
    if (MainPanel->visible) {
        MainPanel->visible = false;
        ClickMenuPanel->visible = true;
        paused = true;
    } else {
        MainPanel->visible = true;
        ClickMenuPanel->visible = false;
        paused = false;
    }
}

void Friends::Click_Avatar(int id) {
    // Only the player's own seat opens the profile; a tap on the opponent does nothing.
    if (id != my_id) return;
    settings().set_text("last_scene", "Friends");
    settings().flush();
    load_scene("Profile");
}

void Friends::Main_Menu() { load_scene("Menu"); }
void Friends::Click_Exit() { load_scene("Menu"); }
void Friends::exit() { platform().system.quit(); }
void Friends::Click_How_to_Play() { load_scene("HowToPlay"); }
void Friends::Click_Settings() { load_scene("Settings"); }

// The share entry sits in the menu panel; the friend should see the lobby with its code instead.
void Friends::share() {
    // Click_Menu is a toggle, so it is called only when the menu is open. It also clears paused,
    // so polling goes on while the player shares.
    if (ClickMenuPanel->visible) Click_Menu();
    sharing.share();
}

// Leaves paused and check_for_friends alone, so a running Check_In keeps polling behind the popup.
// A later error replaces the text of an earlier one.
void Friends::show_error(const std::string& error) {
    MainPanel->visible = false;
    ErrorPopup->visible = true;
    ErrorText->text->text = error;
}

}  // namespace valcor
