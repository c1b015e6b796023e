#pragma once
// The server's own copy of a game's table, kept by the rules of the game model: dealt from the game's
// deck as both phones deal it, arranged as each seat reports, and moved on by every reported move.
// A report that the rules do not allow is refused and relayed to nobody. Reports can be lost on the
// way, and a phone's automatic move is not reported at all, so the table a seat uploads at the end of
// its turn may be some of its moves ahead: it is taken when the seat's own legal moves lead to it.
//
// Seats are the protocol's: the model's seat 0 is the host. Every function answers why a report is
// refused, or the empty text when it is taken (and applied).
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_model.h"

namespace valcor::server {

struct Game;

// A table as the protocol lists it: deck, pile, cleared, then seat 0's and seat 1's hand, face-up and
// face-down cards.
using TableLists = std::array<CardList, 9>;

// The lists a seat reports with its arrangement: deck, face-up, face-down and hand.
std::string take_arrangement(Game& game, int seat, const std::array<std::vector<int>, 4>& lists);
// Once both seats have arranged: the seat that opens, by the opening rule.
int open_play(Game& game);

// A discard, pick-up or face-down card reported by `seat`.
std::string play_reported(Game& game, int seat, const Move& move);
// Whether a report reached the server after the table that already holds it (requests can
// overtake one another): one of the turn `seat` has handed over, or of its turn after its upload.
// Such a report is neither refused nor relayed.
bool arrived_late(const Game& game, int seat, int reported_turn_id, const Move& move);
// The table `seat` uploads; `agreed` tells whether the other seat's phone reports this table's
// fingerprint, asked only when the seat's moves do not lead to the upload.
std::string follow_upload(Game& game, int seat, const TableLists& upload, const std::function<bool()>& agreed);
// `seat` hands the turn to `to`.
std::string hand_over(Game& game, int seat, int to);
// Someone reports that the game is over.
std::string check_game_over(const Game& game);

// A card list as the protocol writes it ("3,17,50"), written at `at` (at most card_list_room
// characters), returning its end; and read, straight into a list of the table, nullopt unless every
// piece names a card and none twice (empty pieces are skipped).
constexpr size_t card_list_room = 3 * card_count + 1;  // the last id is stored with four bytes
char* put_card_list(char* at, const CardList& list);
char* put_card_list(char* at, const std::vector<int>& ids);
std::optional<CardList> read_card_list(std::string_view text);
// The model's table as a snapshot line of the stored game, written at `at` (at most
// model_text_room characters), returning its end; and back, false for a malformed line.
constexpr size_t model_text_room = 5 * 12 + 11 * (1 + card_list_room);
char* put_model_text(char* at, const Table& table);
bool read_model(Table& table, const std::string& text);

}  // namespace valcor::server
