// What the table shows besides the places of the cards, refreshed from the zones in each frame where
// something it follows changed:
// which cards can be played, the selection, the counts, the player to move, the other player's
// last move, copies of cards that show a burn or a pick-up on its way, and the end of the game.
#include <algorithm>
#include <cmath>
#include <charconv>
#include <string_view>

#include "core/play_rules.h"
#include "platform/http.h"
#include "platform/user_pictures.h"
#include "platform/widgets.h"
#include "table/card_table.h"

namespace valcor {

namespace {
constexpr Color dimmed{140, 140, 140, 255};
constexpr Color refused{255, 150, 150, 255};
constexpr Color selected_outline{120, 205, 255, 255};
constexpr Color highlight_outline{255, 214, 64, 255};
constexpr Color active_panel{92, 66, 18, 235};

std::string count_words(int count, int value) {
    static const char* const numbers[] = {"", "a", "two", "three", "four", "five", "six", "seven", "eight"};
    const std::string name = get_display_value(value);
    std::string article = count < 9 ? numbers[count] : std::to_string(count);
    if (count == 1 && (value == 8 || value == 14)) article = "an";
    return article + " " + name + (count > 1 ? "s" : "");
}
}  // namespace

void CardTable::find_look_objects() {
    DeckCount = Middle->find("DeckCount");
    PileCount = Middle->find("PileCount");
    lastMove = Middle->find("lastMove");
    Ghosts = Table->find("Ghosts");
    Celebration = scene().root().find("Celebration");
    deck_count_text_ = DeckCount->find("Count");
    pile_count_text_ = PileCount->find("Count");
    discard_lit_ = discardButton->find("Lit");
    panel_avatars_ = {PlayerPanel->find("Avatar"), OpponentPanel->find("Avatar")};
}

CardTable::LooksInput CardTable::looks_input() const {
    LooksInput in;
    in.pile = Pile.changes();
    in.sides = Playerhand.changes() + PlayerFU.changes() + PlayerFD.changes() + Opponenthand.changes() +
               OpponentFU.changes() + OpponentFD.changes();
    in.deck = Deck.changes();
    in.selected = selected_card.changes();
    in.moving = cards_moving.changes();
    in.highlight_changes = highlight_changes();
    in.state = state;
    in.flash_blinks = flash ? flash->t : -1;
    in.discarding = discarding;
    in.dealing = dealing;
    in.just_this_card = just_this_card;
    in.sevens_on = sevens_on;
    in.refusing = !selected_card.empty() && directions().starts_with("Card must be");
    in.discard_shown = discardButton->visible;
    in.play_again_shown = PlayAgain->visible;
    for (int seat = 0; seat < 2; ++seat) in.avatar_rings[seat] = panel_avatars_[seat]->picture.get();
    in.card_scale = card_scale;
    return in;
}

void CardTable::refresh_looks() {
    const LooksInput input = looks_input();
    const LooksInput* last = looks_input_ ? &*looks_input_ : nullptr;
    if (last && *last == input && last_move_opponent_ == opponent) return;
    // Who moved which cards where is read from the pile and the sides alone.
    if (!last || last->pile != input.pile || last->sides != input.sides) observe_moves();
    // A pick-up empties the pile without a layout; its fanned copies follow it at once.
    if (!last || last->pile != input.pile || last->moving != input.moving || last->card_scale != input.card_scale)
        sort_pile_fan();
    looks_input_ = input;
    const bool choosing = user_moving() && !discarding && !dealing;
    const Zone& playable = !Playerhand.empty() ? Playerhand : PlayerFU;
    const bool refusing = input.refusing;
    // The cards are tinted and outlined again only when what decides it changed.
    const CardLooksInput* tinted = card_looks_input_ ? &*card_looks_input_ : nullptr;
    const bool unchanged =
        tinted && tinted->choosing == choosing && tinted->highlight_changes == input.highlight_changes &&
        (!choosing || (tinted->refusing == refusing && tinted->just_this_card == just_this_card &&
                       tinted->sevens_on == sevens_on && tinted->selected == selected_card &&
                       tinted->playable == playable && tinted->pile == Pile));
    if (!unchanged) {
        const CardList pile = card_ids(Pile);
        const std::uint64_t selected_cards = choosing ? card_bits(selected_card) : 0;
        const std::uint64_t playable_cards = choosing ? card_bits(playable) : 0;
        for (Card& card : Cards) {
            Node& node = *card.node;
            const bool selected = selected_cards >> card.id & 1;
            Color tint{255, 255, 255, 255};
            if (selected && refusing)
                tint = refused;
            else if (!selected && (playable_cards >> card.id & 1) && (just_this_card || !legal_move_of(card, pile)))
                tint = dimmed;  // while the game offers matching cards, only those may go
            node.tint = tint;
            node.outline = card.highlighted || selected;
            node.outline_color = card.highlighted ? highlight_outline : selected_outline;
        }
        // Assigned member by member, so the lists keep their room.
        CardLooksInput& seen = card_looks_input_ ? *card_looks_input_ : card_looks_input_.emplace(CardLooksInput{});
        seen.choosing = choosing;
        seen.highlight_changes = input.highlight_changes;
        if (choosing) {
            seen.refusing = refusing;
            seen.just_this_card = just_this_card;
            seen.sevens_on = sevens_on;
            seen.selected = selected_card;
            seen.playable = playable;
            seen.pile = Pile;
        }
    }

    const auto show_count = [](Node& badge, Node& count, const Zone& zone) {
        badge.visible = !zone.empty();
        std::string& text = count.text->text;
        char digits[8];
        const auto end = std::to_chars(digits, digits + sizeof digits, zone.size()).ptr;
        const std::string_view count_text(digits, static_cast<std::size_t>(end - digits));
        if (text != count_text) text.assign(count_text);
    };
    show_count(*DeckCount, *deck_count_text_, Deck);
    show_count(*PileCount, *pile_count_text_, Pile);

    // The player to move: a gold ring, and a lit panel.
    for (int seat = 0; seat < 2; ++seat) {
        Node* panel = seat == 0 ? PlayerPanel : OpponentPanel;
        const bool active = panel_avatars_[seat]->picture == GoldRing && state > 0 && state < 7;
        panel->fill = active ? active_panel : theme::panel;
        panel->outline = active;
        panel->outline_color = theme::gold;
    }

    discard_lit_->visible = discardButton->visible && flash && flash->t >= 5;
    if (last_move_stale_ || last_move_opponent_ != opponent) {
        lastMove->text->text = last_move_text();
        last_move_stale_ = false;
        last_move_opponent_ = opponent;
    }

    if (PlayAgain->visible && !end_shown_) {
        end_shown_ = true;
        PlayAgain->find("Result")->text->text = state == 7 ? "You won!" : state == 8 ? opponent + " won" : "";
        PlayAgain->find("Record")->text->text = record_against_opponent();
    }
    if (state == 7 && !celebrated_) {
        celebrated_ = true;
        celebrate();
    }
}

bool CardTable::looks_start_something() const {
    if (state == 7 && !celebrated_) return true;
    // An unchanged count means the pile is still the one last seen.
    return Pile.changes() != seen_pile_changes_ && (card_bits(seen_pile_) & ~card_bits(Pile)) != 0;
}

bool CardTable::legal_move_of(const Card& card, const CardList& pile) const {
    if (pile.empty()) return true;
    CardList one;
    one.push_back(card.id);
    return valcor::legal_move(one, pile, sevens_on);
}

std::string CardTable::last_move_text() const {
    if (opponent_throws_.empty() && !opponent_picked_up_) return {};
    if (opponent_picked_up_) return opponent + " picked up the pile";
    std::string text = opponent + " threw ";
    // The last two throws of the turn are enough to read.
    const std::size_t first = opponent_throws_.size() > 2 ? opponent_throws_.size() - 2 : 0;
    for (std::size_t i = first; i < opponent_throws_.size(); ++i) {
        const ThrowSeen& t = opponent_throws_[i];
        if (i > first) text += ", then ";
        text += count_words(t.count, t.value);
        if (t.burnt) text += ", burnt";
    }
    return text;
}

void CardTable::observe_moves() {
    if (Pile != seen_pile_) {
        last_move_stale_ = true;
        // One bit a card: a look-up per card rather than a search of the other list.
        const std::uint64_t seen_bits = card_bits(seen_pile_), pile_bits = card_bits(Pile);
        Zone added, removed;
        for (Card* card : Pile)
            if (!(seen_bits >> card->id & 1)) added.push_back(card);
        for (Card* card : seen_pile_)
            if (!(pile_bits >> card->id & 1)) removed.push_back(card);
        const std::uint64_t removed_bits = seen_bits & ~pile_bits;
        for (Card* card : added) {
            if (seen_opponent_ >> card->id & 1) {
                opponent_picked_up_ = false;
                if (!opponent_throws_.empty() && opponent_throws_.back().value == card->value && !opponent_throws_.back().burnt)
                    ++opponent_throws_.back().count;
                else
                    opponent_throws_.push_back({card->value, 1, false});
            } else if (seen_user_ >> card->id & 1) {
                // The user acts: the other player's move has been read.
                opponent_throws_.clear();
                opponent_picked_up_ = false;
            }
        }
        if (!removed.empty()) {
            const auto all_in = [&](const Zone& zone) { return (card_bits(zone) & removed_bits) == removed_bits; };
            const Vec2 pile_at = PileArea->world_position();
            if (all_in(Cleared)) {
                // The user's own throws clear the other player's, so any left were the last onto the pile.
                if (!opponent_throws_.empty()) opponent_throws_.back().burnt = true;
                const Vec2 away{pile_at.x + 0.45f * scene().root().size.x, pile_at.y};
                ghost_flight(removed, pile_at, away, GhostFlight::End::Fading);
            } else if (all_in(Opponenthand)) {
                opponent_throws_.clear();
                opponent_picked_up_ = true;
                ghost_flight(removed, pile_at, OpponentCardsArea->world_position(), GhostFlight::End::IntoSmallHand);
            } else if (all_in(Playerhand)) {
                opponent_throws_.clear();
                opponent_picked_up_ = false;
                ghost_flight(removed, pile_at, PlayerCardsArea->world_position(), GhostFlight::End::IntoHand);
            }
        }
        seen_pile_ = Pile;
    }
    seen_pile_changes_ = Pile.changes();
    // One bit a card rather than copies of the zones.
    seen_opponent_ = opponent_bits_[0].get() | opponent_bits_[1].get() | opponent_bits_[2].get();
    seen_user_ = user_bits_[0].get() | user_bits_[1].get() | user_bits_[2].get();
}

void CardTable::ghost_flight(const Zone& cards, Vec2 from, Vec2 to, GhostFlight::End end) {
    // Copies fly in the same twelve steps as the cards; the cards themselves are already in place.
    const float s = Table->world_scale();
    const Vec2 origin = Table->world_position();
    const auto local = [&](Vec2 world) { return Vec2{(world.x - origin.x) / s, (world.y - origin.y) / s}; };
    // The pile's top cards, the top one drawn last.
    const std::size_t shown = std::min<std::size_t>(cards.size(), 8);
    std::vector<GhostFlight::Copy> copies;
    for (const auto& ghost : Ghosts->children()) {
        if (copies.size() == shown) break;
        if (ghost->visible) continue;
        const Card* card = cards[cards.size() - shown + copies.size()];
        ghost->picture = card->face_image;
        ghost->scale = card_scale;
        ghost->tint = {255, 255, 255, 255};
        ghost->visible = true;
        copies.push_back({ghost.get(), card});
    }
    scene().scheduler().add_steps(std::make_unique<GhostFlight>(*this, std::move(copies), local(from), local(to), end));
}

Task CardTable::show_user_photo(int avatar_index) {
    HttpCallPtr call = platform().http.get(server_avatar_url(platform().server_url, avatar_index));
    co_await until_done(*call);
    if (!call->response.ok) {
        log("user photo " + std::to_string(avatar_index) + " not downloaded: " + call->response.error);
        co_return;
    }
    const PicturePtr photo = Picture::encoded(std::move(call->response.body));
    if (!platform().pictures.natural_size(*photo)) co_return;
    const PicturePtr round = round_picture(platform().pictures, *photo);
    PlayerPanel->find_path("Avatar/Button/MaskImage/Avatar")->picture = round ? round : photo;
}

namespace {
// Confetti falls over the table until the end panel has stood for two seconds, each bit on its own
// lane, speed and sway, coming back in at the top; a step a tick, at most twelve seconds.
class Confetti final : public Steps {
public:
    Confetti(Node& confetti, const Node& panel, const Node& root)
        : Steps(1 / Scheduler::grid_rate), confetti_(confetti), panel_(panel), root_(root) {
        fall(false);
    }
    Taken step(bool overtaken) override {
        ++tick_;
        if (ends_now()) {
            for (const auto& bit : confetti_.children()) bit->visible = false;
            return {false, false};
        }
        fall(overtaken);
        return {true, false};
    }
    int steps_to_wake() const override { return -1; }

private:
    bool ends_now() const { return panel_ticks_ >= 120 || tick_ >= 60 * 12; }
    // Where the bits lie follows from the tick alone, so a step overtaken by the next, which shows
    // them, only counts the panel's time.
    void fall(bool overtaken) {
        if (panel_.visible) ++panel_ticks_;
        ++tick_;
        const bool shown_by_next = !ends_now();
        --tick_;
        if (overtaken && shown_by_next) return;
        confetti_.set_as_last_sibling();
        const auto& bits = confetti_.children();
        const Vec2 screen = root_.size;
        const float drop = screen.y + 40;
        for (std::size_t k = 0; k < bits.size(); ++k) {
            const float lane = (static_cast<float>((k * 37) % bits.size()) / bits.size() - 0.5f) * screen.x;
            const float speed = 3.0f + static_cast<float>((k * 13) % 7) * 0.6f;
            const float start = static_cast<float>((k * 53) % 97) / 97 * drop;
            const float sway = 18 * std::sin(tick_ * 0.08f + static_cast<float>(k));
            const float dropped = std::fmod(start + tick_ * speed, drop);
            const Vec2 at{lane + sway, screen.y / 2 + 20 - dropped};
            bits[k]->set_local_position(at.x, at.y, 0);
            // Around the end panel, never over its words.
            bits[k]->visible = !(panel_.visible && panel_.contains_world_point(at));
        }
    }
    Node& confetti_;
    const Node& panel_;
    const Node& root_;
    int tick_ = 0, panel_ticks_ = 0;
};
}  // namespace

void CardTable::celebrate() {
    // The second step falls in this frame, as the next frame of a task started now would.
    scene().scheduler().add_steps(std::make_unique<Confetti>(*Celebration, *PlayAgain, scene().root()), 0);
}

}  // namespace valcor
