#include "server/move_checks.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <sstream>

#include "online/common/common.h"
#include "server/game.h"

namespace valcor::server {

namespace {

// A turn's moves are few; this bounds the work a crafted upload can cause.
constexpr int search_budget = 20000;

CardList& zone(Table& t, size_t i) {
    CardList* zones[9] = {&t.Deck,        &t.Pile,        &t.Cleared,     &t.hand[0],    &t.faceup[0],
                          &t.facedown[0], &t.hand[1], &t.faceup[1], &t.facedown[1]};
    return *zones[i];
}
const CardList& zone(const Table& t, size_t i) { return zone(const_cast<Table&>(t), i); }

// The same cards, in any order (neither list repeats a card).
template <typename List>
bool same_cards(const CardList& a, const List& b) {
    return a.size() == b.size() && std::all_of(b.begin(), b.end(), [&](int id) { return a.contains(id); });
}

// The rules read the deck's order and the values on the pile; the other zones are sets, whose order
// each phone keeps as it likes.
bool matches(const Table& t, const TableLists& up) {
    if (!(t.Deck == up[0])) return false;
    if (!same_cards(t.Pile, up[1])) return false;
    for (size_t i = 0; i < up[1].size(); ++i)
        if (card_value_of(t.Pile[i]) != card_value_of(up[1][i])) return false;
    for (size_t i = 2; i < 9; ++i)
        if (!same_cards(zone(t, i), up[i])) return false;
    return true;
}

// The tables that a phone cannot tell from this one. The fingerprint with which the phones compare
// their tables joins the lists (deck, pile, then each seat's hand, face-up and face-down cards)
// without separators, so a card at the end of one list reads the same at the start of the next
// (across lists that are empty). A phone whose report of a move was lost can so begin its turn with
// such a card in the wrong place, and both phones then go on from that table. `may_move` says which
// zones a card may leave and enter.
template <typename MayMove>
std::vector<Table> fingerprint_twins(const Table& t, int seat, MayMove may_move) {
    constexpr size_t order[8] = {0, 1, 3, 4, 5, 6, 7, 8};
    std::vector<Table> twins;
    // Both phones open on the arrangements they exchanged, so nothing can differ yet.
    if (t.state == State::UserOpens || t.state == State::OpponentOpens) return twins;
    for (size_t a = 0; a < 8; ++a)
        for (size_t b = a + 1; b < 8; ++b) {
            for (int k = 1; k <= 2; ++k) {
                const CardList &from = zone(t, order[a]), &to = zone(t, order[b]);
                if (from.size() >= size_t(k) && may_move(order[a], order[b])) {
                    Table twin = t;
                    CardList moved;
                    for (size_t i = from.size() - size_t(k); i < from.size(); ++i) moved.push_back(from[i]);
                    for (int i = 0; i < k; ++i) zone(twin, order[a]).pop_back();
                    moved.append(to);
                    zone(twin, order[b]) = moved;
                    twins.push_back(twin);
                }
                if (to.size() >= size_t(k) && may_move(order[b], order[a])) {
                    Table twin = t;
                    CardList rest;
                    for (size_t i = size_t(k); i < to.size(); ++i) rest.push_back(to[i]);
                    for (int i = 0; i < k; ++i) zone(twin, order[a]).push_back(to[size_t(i)]);
                    zone(twin, order[b]) = rest;
                    twins.push_back(twin);
                }
            }
            if (!zone(t, order[b]).empty()) break;  // a card crosses only lists that are empty
        }
    for (Table& twin : twins) twin.waiting_for_pickup = twin.seat_to_move() == seat && twin.seat_must_pick_up(seat);
    return twins;
}

bool plays_now(const Table& t, int seat) {
    return t.state == (seat == 0 ? State::UserTurn : State::OpponentTurn);
}

// A phone whose clock runs out with no card the lowest-card rule picks takes the pile, whether or
// not voluntary pick-ups are on (a 7 under the sevens rule can be playable and still not picked).
bool clock_takes_pile(const Table& t, int seat) {
    const CardList& row = t.playing_row(seat);
    return plays_now(t, seat) && !t.just_this_card() && !t.Pile.empty() && !row.empty() &&
           get_lowest_greater_than_or_equal_to(row, top_value(t.Pile), t.Pile, t.sevens_on) < 0;
}

bool allowed(const Table& t, int seat, const Move& move) {
    return legal(t, seat, move) || (move.kind == MoveKind::PickUp && clock_takes_pile(t, seat));
}

void play(Table& t, int seat, const Move& move) {
    if (move.kind == MoveKind::PickUp && !legal(t, seat, move)) t.waiting_for_pickup = true;
    apply(t, seat, move);
}

// The moves of `seat` that can lie between its table and the upload (any, without one).
std::vector<Move> candidates(const Table& t, int seat, const TableLists* upload) {
    std::vector<Move> moves;
    if (t.just_this_card()) {
        moves.push_back(Move::accept());
        moves.push_back(Move::decline());
        return moves;
    }
    // A thrown card leaves the deck and the seat's own rows, unless it came back into the hand with
    // a pick-up, which leaves the pile empty.
    const size_t own_hand = seat == 0 ? 3 : 6, own_facedown = own_hand + 2;
    const auto may_be_thrown = [&](int id) {
        if (!upload) return true;
        const TableLists& up = *upload;
        if (up[0].contains(id) || up[own_hand + 1].contains(id) || up[own_facedown].contains(id)) return false;
        return !up[own_hand].contains(id) || up[1].empty();
    };
    const CardList& row = t.playing_row(seat);
    for (int value = 2; value <= 14; ++value) {
        std::vector<int> same;
        for (int id : row)
            if (card_value_of(id) == value && may_be_thrown(id)) same.push_back(id);
        for (unsigned mask = 1; mask < (1u << same.size()); ++mask) {
            CardList cards;
            for (size_t i = 0; i < same.size(); ++i)
                if (mask & (1u << i)) cards.push_back(same[i]);
            moves.push_back(Move::throw_cards(cards));
        }
    }
    moves.push_back(Move::pick_up());
    for (int id : t.facedown[seat])
        if (!upload || !(*upload)[own_facedown].contains(id)) moves.push_back(Move::turn_over(id));
    return moves;
}

// A search for the table an upload shows, through the moves of one seat.
struct Search {
    const TableLists& up;
    int seat;
    int budget = search_budget;

    bool from(const Table& t, Table& found) {
        if (matches(t, up)) {
            found = t;
            return true;
        }
        if (t.seat_to_move() != seat || --budget <= 0) return false;
        for (const Move& move : candidates(t, seat, &up)) {
            if (!allowed(t, seat, move)) continue;
            Table next = t;
            play(next, seat, move);
            if (from(next, found)) return true;
            if (budget <= 0) return false;
        }
        return false;
    }
};

bool holds(const Table& t, int seat, const Move& move) {
    return std::all_of(move.cards.begin(), move.cards.end(), [&](int id) {
        return move.kind == MoveKind::TurnOver ? t.facedown[seat].contains(id)
                                               : t.hand[seat].contains(id) || t.faceup[seat].contains(id);
    });
}

// Moves of `seat` whose reports were lost, or never sent (a phone's clock plays without reporting),
// after which the reported move is allowed: the fewest of them. Their cards leave the seat's rows on
// this table as they would have; the upload at the end of the turn shows what was really played.
struct Gap {
    int seat;
    const Move& reported;
    int budget = search_budget / 4;

    bool from(const Table& t, int depth, Table& found) {
        if (t.seat_to_move() != seat || --budget <= 0) return false;
        if (holds(t, seat, reported) && allowed(t, seat, reported)) {
            found = t;
            return true;
        }
        if (depth == 0) return false;
        for (const Move& move : candidates(t, seat, nullptr)) {
            if (!allowed(t, seat, move)) continue;
            Table next = t;
            play(next, seat, move);
            if (from(next, depth - 1, found)) return true;
            if (budget <= 0) return false;
        }
        return false;
    }
};

CardList all_of_seat(const Table& t, int seat) {
    CardList cards = t.hand[seat];
    cards.append(t.faceup[seat]);
    cards.append(t.facedown[seat]);
    return cards;
}

bool partition(const TableLists& lists) {
    std::array<int, card_count> seen{};
    for (const CardList& list : lists)
        for (int id : list)
            if (id < 0 || id >= card_count || seen[static_cast<size_t>(id)]++) return false;
    return std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; });
}

}  // namespace

std::string take_arrangement(Game& game, int seat, const std::array<std::vector<int>, 4>& lists) {
    if (!game.follows_moves) return {};
    Table& t = game.model;
    if (t.state == State::Dealing) {
        t = new_table(game.sevens_on, game.pickup_on);
        t.computer = {false, false};
        t.Deck = CardList(game.deck);
        deal(t, 0);
    }
    if (t.state != State::Rearranging) return "not rearranging";
    const auto& [deck, fu, fd, hand] = lists;
    if (t.Deck.to_vector() != deck) return "not the game's deck";
    // Cards change places only between the hand and the face-up row.
    CardList held = t.hand[seat];
    held.append(t.faceup[seat]);
    std::vector<int> sent = hand;
    sent.insert(sent.end(), fu.begin(), fu.end());
    if (!same_cards(t.facedown[seat], fd) || !same_cards(held, sent) || fu.size() != t.faceup[seat].size())
        return "cards not held";
    t.faceup[seat] = CardList(fu);
    t.facedown[seat] = CardList(fd);
    t.hand[seat] = CardList(hand);
    return {};
}

int open_play(Game& game) {
    if (!game.follows_moves)
        return opening_seat(CardList(Common::read_card_list(game.seats[0].hand)),
                            CardList(Common::read_card_list(game.seats[1].hand)));
    start_play(game.model);
    game.turn_start = game.model;
    return game.model.seat_to_move();
}

std::string play_reported(Game& game, int seat, const Move& move) {
    if (!game.follows_moves) return {};
    Table& t = game.model;
    if (game.turn != seat || game.turn_start.seat_to_move() != seat) return "not your turn";
    // From this table; else from the turn's start, since moves filled in for lost reports may not
    // be the ones played (a lost 10 before a reported card, say); else from a table the seat's phone
    // cannot tell from either (fingerprint_twins) where the phone's hand holds more: a card of its
    // other rows or of the pile.
    const size_t own = seat == 0 ? 3 : 6;
    const auto may_move = [own](size_t from, size_t to) { return to == own && (from == 1 || from == own + 1 || from == own + 2); };
    Gap gap{seat, move};
    const auto taken_from = [&](const Table& start, int most) {
        for (int depth = 0; depth <= most && gap.budget > 0; ++depth) {
            Table found;
            if (gap.from(start, depth, found)) {
                t = found;
                play(t, seat, move);
                return true;
            }
        }
        return false;
    };
    // The twins are made only when needed: nearly every report follows from the table itself.
    if (taken_from(t, 3) || taken_from(game.turn_start, 5)) return {};
    for (const Table& twin : fingerprint_twins(t, seat, may_move))
        if (taken_from(twin, 2)) return {};
    for (const Table& twin : fingerprint_twins(game.turn_start, seat, may_move))
        if (taken_from(twin, 4)) return {};
    if (t.seat_to_move() != seat) return "not your turn";
    return holds(t, seat, move) ? "against the rules" : "cards not held";
}

bool arrived_late(const Game& game, int seat, int reported_turn_id, const Move& move) {
    if (!game.follows_moves) return false;
    const bool handed_over = reported_turn_id == game.turn_id - 1 && game.last_ender == seat;
    const bool after_upload = reported_turn_id == game.turn_id && game.turn == seat && game.has_table &&
                              game.table_seat == seat && game.table_turn_id == game.turn_id;
    if (!handed_over && !after_upload) return false;
    const Table& t = game.model;
    const auto gone = [&](int id) {
        return t.Pile.contains(id) || t.Cleared.contains(id) || (handed_over && all_of_seat(t, 1 - seat).contains(id));
    };
    switch (move.kind) {
        case MoveKind::Throw: return std::all_of(move.cards.begin(), move.cards.end(), gone);
        case MoveKind::TurnOver: return !t.facedown[seat].contains(move.cards[0]);
        case MoveKind::PickUp: return true;
        default: return false;
    }
}

std::string follow_upload(Game& game, int seat, const TableLists& upload, const std::function<bool()>& agreed) {
    if (!game.follows_moves) return {};
    if (game.turn != seat) return "not your turn";
    Table found;
    // Moves filled in for lost reports may not be the ones played: then the turn is followed again
    // from its start, and failing that from a start the phone could not tell from it.
    Search search{upload, seat};
    bool follows = search.from(game.model, found) || search.from(game.turn_start, found);
    // A card stays out of the uploader's rows, or goes from them into its hand; the deck, which its
    // draws read, keeps its own.
    const size_t own = seat == 0 ? 3 : 6;
    const auto own_row = [own](size_t z) { return z >= own && z < own + 3; };
    const auto may_move = [own, own_row](size_t from, size_t to) {
        return from != 0 && to != 0 && (own_row(from) ? to == own : !own_row(to));
    };
    for (const Table& twin : follows ? std::vector<Table>() : fingerprint_twins(game.turn_start, seat, may_move)) {
        if (search.budget <= 0) break;
        if ((follows = search.from(twin, found))) break;
    }
    if (!follows) {
        // Both phones may have come to the same table by a way this one did not see (a phone that
        // was restarted and took up its game again, say). A table the other phone shows too is
        // the game from now on, as it stands at the end of the uploader's turn; one that only the
        // uploader shows is refused.
        if (!partition(upload) || !agreed()) return "the table does not follow from the moves";
        found = game.model;
        for (size_t i = 0; i < 9; ++i) zone(found, i) = upload[i];
        found.offer.clear();
        found.lastdealt.clear();
        const bool won = found.hand[seat].empty() && found.faceup[seat].empty() && found.facedown[seat].empty();
        found.state = won ? (seat == 0 ? State::UserWon : State::OpponentWon) : (seat == 0 ? State::OpponentTurn : State::UserTurn);
        found.waiting_for_pickup = !won && found.seat_must_pick_up(1 - seat);
    }
    // The phones' own order of every zone is kept from now on.
    for (size_t i = 0; i < 9; ++i) zone(found, i) = upload[i];
    game.model = game.turn_start = found;
    return {};
}

std::string hand_over(Game& game, int seat, int to) {
    if (!game.follows_moves) return {};
    Table& t = game.model;
    if (game.turn != seat) return "not your turn";
    if (to != 1 - seat) return "the turn passes to the other seat";
    if (t.over()) return "the game is over";
    // Handing over with an offer open declines it.
    if (t.seat_to_move() == seat && legal(t, seat, Move::decline())) apply(t, seat, Move::decline());
    if (t.seat_to_move() != 1 - seat) return "the turn is not over";
    game.turn_start = t;
    return {};
}

std::string check_game_over(const Game& game) {
    if (!game.follows_moves || game.model.over()) return {};
    return "nobody has won";
}

namespace {

// An id with its comma. Four bytes are stored at once, of which the length says how many count.
char* put_id(char* at, int id) {
    struct Text {
        char bytes[4];
        size_t size;
    };
    static constexpr auto texts = [] {
        std::array<Text, 100> all{};
        for (size_t n = 0; n < all.size(); ++n) {
            size_t size = 0;
            if (n >= 10) all[n].bytes[size++] = static_cast<char>('0' + n / 10);
            all[n].bytes[size++] = static_cast<char>('0' + n % 10);
            all[n].bytes[size++] = ',';
            all[n].size = size;
        }
        return all;
    }();
    if (id < 0 || id >= 100) {
        // Never a card; written as it always was.
        if (id >= 10) *at++ = static_cast<char>('0' + id / 10);
        *at++ = static_cast<char>('0' + id % 10);
        *at++ = ',';
        return at;
    }
    const Text& text = texts[static_cast<size_t>(id)];
    std::memcpy(at, text.bytes, 4);
    return at + text.size;
}

}  // namespace

char* put_card_list(char* at, const CardList& list) {
    const char* const start = at;
    for (int id : list) at = put_id(at, id);
    return at == start ? at : at - 1;
}

char* put_card_list(char* at, const std::vector<int>& ids) {
    const char* const start = at;
    // As a list of the table holds them: the first 52, each in a byte.
    for (size_t i = 0; i < std::min<size_t>(ids.size(), card_count); ++i) at = put_id(at, static_cast<std::int8_t>(ids[i]));
    return at == start ? at : at - 1;
}

std::optional<CardList> read_card_list(std::string_view text) {
    CardList cards;
    uint64_t seen = 0;
    for (size_t start = 0; start <= text.size();) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view piece = text.substr(start, comma - start);
        start = comma + 1;
        if (piece.empty()) continue;
        if (piece.size() > 9) return std::nullopt;
        int id = 0;
        for (char c : piece) {
            if (c < '0' || c > '9') return std::nullopt;
            id = id * 10 + (c - '0');
        }
        if (id >= card_count || (seen >> id & 1)) return std::nullopt;
        seen |= uint64_t{1} << id;
        cards.push_back(id);
    }
    return cards;
}

char* put_model_text(char* at, const Table& t) {
    const int flags[5] = {static_cast<int>(t.state), int{t.sevens_on}, int{t.pickup_on}, int{t.waiting_for_pickup},
                          static_cast<int>(t.offer_source)};
    for (int flag : flags) {
        at = std::to_chars(at, at + 11, flag).ptr;
        *at++ = ' ';
    }
    --at;
    for (size_t i = 0; i < 9; ++i) {
        *at++ = '|';
        at = put_card_list(at, zone(t, i));
    }
    *at++ = '|';
    at = put_card_list(at, t.offer);
    *at++ = '|';
    return put_card_list(at, t.lastdealt);
}

bool read_model(Table& t, const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, '|')) parts.push_back(part);
    if (!text.empty() && text.back() == '|') parts.push_back("");
    if (parts.size() != 12) return false;
    std::istringstream flags(parts[0]);
    int state = 0, source = 0;
    flags >> state >> t.sevens_on >> t.pickup_on >> t.waiting_for_pickup >> source;
    if (!flags) return false;
    t.state = static_cast<State>(state);
    t.offer_source = static_cast<OfferSource>(source);
    t.computer = {false, false};
    for (size_t i = 0; i < 9; ++i) {
        std::optional<std::vector<int>> ids = Common::read_card_list_strict(parts[i + 1]);
        if (!ids) return false;
        zone(t, i) = CardList(*ids);
    }
    std::optional<std::vector<int>> offer = Common::read_card_list_strict(parts[10]);
    std::optional<std::vector<int>> dealt = Common::read_card_list_strict(parts[11]);
    if (!offer || !dealt) return false;
    t.offer = CardList(*offer);
    t.lastdealt = CardList(*dealt);
    // Before the deal the table is empty.
    return t.state == State::Dealing || t.partitioned();
}

}  // namespace valcor::server
