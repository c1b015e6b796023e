/*
 * Turns the text of a server reply into a typed struct, or into nullopt when the reply breaks a
 * rule. The reader of each reply checks the total length first and then pulls its tags through a
 * Reader, whose `sound` flag drops to false at a bad value. Reading goes on past that value with
 * -1 or an empty list, and result() looks at the flag once at the end, so a caller gets a complete
 * struct or none. No state is kept between calls.
 */
#include "online/replies.h"

#include <algorithm>

#include "online/common/common.h"

namespace valcor::online {

namespace {

// Holds only a view, so the text it reads must outlive it. Once `sound` is false nothing sets it
// back, which lets a reader check many tags and ask once.
struct Reader {
    std::string_view reply;
    bool sound = true;

    // A text over the limit still comes back whole and only the flag records it. The default limit
    // is the cap on a whole reply; names, codes and short states pass the tighter one.
    std::string text(std::string_view tag, std::size_t limit = max_reply_bytes) {
        std::string value = Common::get_xml_data(reply, tag);
        if (value.size() > limit) sound = false;
        return value;
    }
    // A missing tag gives -1 and leaves the reply sound; a malformed one also gives -1 but clears
    // the flag. The value alone therefore cannot tell the two apart.
    int integer(std::string_view tag) {
        const std::optional<int> value = read_int(reply, tag);
        if (!value) sound = false;
        return value.value_or(-1);
    }
    std::vector<int> cards(std::string_view tag) {
        std::optional<std::vector<int>> list = read_cards(Common::get_xml_data(reply, tag));
        if (!list) sound = false;
        return list.value_or(std::vector<int>{});
    }
    // -1 passes because a reply may leave the seat out. A caller that needs a seat must test for
    // it, as read_rejoin does for moves.
    int seat(std::string_view tag) {
        const int value = integer(tag);
        if (value != -1 && value != 0 && value != 1) sound = false;
        return value;
    }
};

// Call it after the last tag has been read: a flag cleared later would go unnoticed.
template <class T>
std::optional<T> result(const Reader& reader, T value) {
    if (!reader.sound) return std::nullopt;
    return value;
}

bool too_long(std::string_view reply) { return reply.size() > max_reply_bytes; }

}  // namespace

std::optional<std::vector<int>> read_cards(std::string_view text) {
    // 52 two-digit ids with 51 commas take 155 characters, so a full deck fits well within these
    // 208.
    if (text.size() > 4 * 52) return std::nullopt;
    std::vector<int> ids;
    bool seen[52] = {};
    std::size_t start = 0;
    // With "3,7" the passes start at 0 and 2, and the next start, 4, is past the size of 3 and
    // ends the loop. Empty text gets one pass with an empty piece and so yields an empty list.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view piece = text.substr(start, comma - start);
        start = comma + 1;
        // Lets a trailing or doubled comma pass without spoiling the list.
        if (piece.empty()) continue;
        // Must come before stoi: with one or two digits and nothing else it can neither throw nor
        // overflow. Signs and blanks are refused here too.
        if (piece.find_first_not_of("0123456789") != std::string_view::npos || piece.size() > 2) return std::nullopt;
        const int id = std::stoi(std::string(piece));
        // The range test has to stand first, since `seen` has just 52 places. "7,07" is refused as
        // a repeat because both pieces read as 7.
        if (id > 51 || seen[id]) return std::nullopt;
        seen[id] = true;
        ids.push_back(id);
    }
    return ids;
}

std::optional<int> read_int(std::string_view reply, std::string_view tag) {
    const Common::IntTag value = Common::read_xml_int(reply, tag);
    if (!value.present) return -1;
    return value.value;
}

std::optional<NewGameReply> read_new_game(std::string_view reply) {
    if (too_long(reply)) return std::nullopt;
    Reader r{reply};
    NewGameReply out;
    out.error = r.integer("error");
    out.game_code = r.text("game_code", max_name_bytes);
    out.game_id = r.integer("game_id");
    return result(r, out);
}

std::optional<JoinReply> read_join(std::string_view reply) {
    if (too_long(reply)) return std::nullopt;
    Reader r{reply};
    JoinReply out;
    out.error = r.integer("error");
    out.player_id = r.integer("player_id");
    out.game_id = r.integer("game_id");
    out.host = r.text("host", max_name_bytes);
    return result(r, out);
}

std::optional<WaitingReply> read_waiting(std::string_view reply) {
    if (too_long(reply)) return std::nullopt;
    Reader r{reply};
    WaitingReply out;
    out.status = r.text("status", max_name_bytes);
    const std::string players = r.text("players");
    std::size_t start = 0;
    while (start <= players.size()) {
        std::size_t bar = players.find('|', start);
        if (bar == std::string::npos) bar = players.size();
        const std::string record = players.substr(start, bar - start);
        start = bar + 1;
        // Short pieces, such as the empty one after a closing bar, and pieces without a player id
        // are skipped; they do not refuse the reply.
        if (record.size() <= 10 || Common::get_xml_data(record, "player_id").empty()) continue;
        // A Reader of its own keeps the tag search inside this record. Its flag is separate from
        // r's, so it must be tested before the player is added.
        Reader fields{record};
        PlayerRecord player;
        player.player_id = fields.integer("player_id");
        player.name = fields.text("player_name", max_name_bytes);
        player.avatar = fields.integer("avatar_id");
        if (!fields.sound) return std::nullopt;
        out.players.push_back(player);
    }
    return result(r, out);
}

std::optional<GameReply> read_game(std::string_view reply) {
    if (too_long(reply)) return std::nullopt;
    Reader r{reply};
    GameReply out;
    out.error = r.text("error", max_name_bytes);
    out.pickup_on = r.text("pickup_on", max_name_bytes) == "1";
    out.sevens_on = r.text("sevens_on", max_name_bytes) == "1";
    out.deck_text = r.text("deck");
    // Goes round r.cards() on purpose of the result: a bad deck leaves `deck` at nullopt while the
    // rest of the reply is still delivered, with the raw text beside it.
    out.deck = read_cards(out.deck_text);
    return result(r, out);
}

std::optional<CheckInReply> read_check_in(std::string_view reply) {
    if (too_long(reply)) return std::nullopt;
    Reader r{reply};
    CheckInReply out;
    out.error = r.text("error", max_name_bytes);
    out.discard = r.cards("discard");
    out.next_turn = r.text("next_turn", max_name_bytes);
    // Any non-empty text counts as a pickup, "0" included.
    out.pickup = !r.text("pickup", max_name_bytes).empty();
    out.pickup_fd = r.integer("pickup_fd");
    // A card id or -1 for none; the upper bound keeps it usable as an index into 52 cards.
    if (out.pickup_fd < -1 || out.pickup_fd > 51) r.sound = false;
    out.status = r.text("status", max_name_bytes);
    out.turn_id = r.integer("turn_id");
    out.away = r.integer("away");
    out.leave_after = r.integer("leave_after");
    return result(r, out);
}

std::optional<TurnReply> read_turn(std::string_view reply) {
    if (too_long(reply)) return std::nullopt;
    Reader r{reply};
    TurnReply out;
    out.error = r.integer("error");
    out.turn_matches = r.integer("turn_matches");
    out.parity_matches = r.integer("parity_matches");
    out.turn_id = r.integer("turn_id");
    out.turn = r.seat("turn");
    return result(r, out);
}

std::optional<SetTurnReply> read_set_turn(std::string_view reply) {
    if (too_long(reply)) return std::nullopt;
    Reader r{reply};
    SetTurnReply out;
    out.turn_id = r.integer("turn_id");
    out.turn = r.seat("turn");
    return result(r, out);
}

std::optional<RearrangeReply> read_rearrange(std::string_view reply) {
    if (too_long(reply)) return std::nullopt;
    Reader r{reply};
    RearrangeReply out;
    out.error = r.text("error", max_name_bytes);
    out.players_ready = r.integer("players_ready");
    out.hand = r.cards("opponent_hand");
    out.fu = r.cards("opponent_fu");
    out.fd = r.cards("opponent_fd");
    out.first_turn = r.seat("first_turn");
    out.turn_id = r.integer("turn_id");
    return result(r, out);
}

std::optional<SyncReply> read_sync(std::string_view reply) {
    if (too_long(reply)) return std::nullopt;
    // The order must match the zone order of SyncReply, because the position here becomes the
    // index into `zones`.
    static const char* const tags[9] = {"deck",       "pile",       "cleared",    "player0_hand", "player0_fu",
                                        "player0_fd", "player1_hand", "player1_fu", "player1_fd"};
    Reader r{reply};
    SyncReply out;
    out.error = r.text("error", max_name_bytes);
    // read_cards() catches a repeat within one list; this array catches a card that lies in two
    // zones.
    bool seen[52] = {};
    int count = 0;
    for (std::size_t z = 0; z < 9; ++z) {
        out.zones[z] = r.cards(tags[z]);
        for (int id : out.zones[z]) {
            if (seen[id]) r.sound = false;
            seen[id] = true;
            ++count;
        }
    }
    // With repeats already ruled out, a count of 52 means that every id from 0 to 51 is there. A
    // reply with another error value may come without a full table.
    if (out.error == "0" && count != 52) r.sound = false;
    return result(r, out);
}

std::optional<RejoinReply> read_rejoin(std::string_view reply) {
    if (too_long(reply)) return std::nullopt;
    Reader r{reply};
    RejoinReply out;
    out.error = r.text("error", max_name_bytes);
    out.status = r.text("status", max_name_bytes);
    out.pickup_on = r.text("pickup_on", max_name_bytes) == "1";
    out.sevens_on = r.text("sevens_on", max_name_bytes) == "1";
    out.deck = r.cards("game_deck");
    out.rearranged = r.integer("rearranged");
    out.own_hand = r.cards("own_hand");
    out.own_fu = r.cards("own_fu");
    out.own_fd = r.cards("own_fd");
    out.opponent_hand = r.cards("opponent_hand");
    out.opponent_fu = r.cards("opponent_fu");
    out.opponent_fd = r.cards("opponent_fd");
    out.first_turn = r.seat("first_turn");
    out.turn = r.seat("turn");
    out.turn_id = r.integer("turn_id");
    out.last_ender = r.seat("last_ender");
    // A missing age reads as -1 and becomes 0, so the clock never starts with a negative age.
    out.clock_age = std::max(0, r.integer("clock_age"));
    out.has_table = r.integer("has_table") == 1;
    out.ending = r.integer("ending") == 1;
    // r.cards() has already refused repeats and ids above 51, so the size alone proves a full
    // deck.
    if (out.error == "0" && out.deck.size() != 52) r.sound = false;
    if (out.has_table) {
        // The table's tags are those of a download; the error is the reply's own.
        const std::optional<SyncReply> table = read_sync(reply);
        if (!table) return std::nullopt;
        out.table = *table;
    }
    const std::string moves = r.text("moves");
    std::size_t start = 0;
    // Empty text gives no pass, and a closing bar ends the loop. An empty piece between two bars
    // is still read, finds no kind and refuses the reply, so a move cannot silently drop out of
    // the replay.
    while (start < moves.size()) {
        std::size_t bar = moves.find('|', start);
        if (bar == std::string::npos) bar = moves.size();
        Reader fields{std::string_view(moves).substr(start, bar - start)};
        start = bar + 1;
        ReportedMove move;
        move.seat = fields.seat("seat");
        const int kind = fields.integer("kind");
        // Checked before the cast, so `kind` holds one of the enum's three values. A missing seat
        // or kind is -1 and fails here.
        if (kind < 1 || kind > 3 || move.seat < 0) return std::nullopt;
        move.kind = static_cast<ReportedMove::Kind>(kind);
        if (move.kind != ReportedMove::Pickup) move.cards = fields.cards("data");
        // Both other kinds need at least one card; a pickup carries none and its data tag is not
        // read.
        if (!fields.sound || (move.kind != ReportedMove::Pickup && move.cards.empty())) return std::nullopt;
        out.moves.push_back(move);
    }
    return result(r, out);
}

}  // namespace valcor::online
