#pragma once
// The card lists of a table. The first nine partition the 52 cards; the last three are
// auxiliary lists whose members also lie in one of the nine.
#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "table/card.h"

namespace valcor {

// A list of cards that counts its edits, so that what follows it (the looks, the layout, the saved
// game) can tell in one comparison whether it changed. Only whole-list reads are offered: every
// edit goes through a member below and is counted.
class Zone {
public:
    using value_type = Card*;
    using const_iterator = std::vector<Card*>::const_iterator;
    using iterator = const_iterator;
    using size_type = std::size_t;

    Zone() = default;
    Zone(std::initializer_list<Card*> cards) : cards_(cards) {}
    template <class It>
    Zone(It first, It last) : cards_(first, last) {}
    explicit Zone(std::vector<Card*> cards) : cards_(std::move(cards)) {}
    // A copy starts its own count; a zone moved from counts the move.
    Zone(const Zone& other) : cards_(other.cards_) {}
    Zone(Zone&& other) noexcept : cards_(std::move(other.cards_)) { ++other.changes_; }
    Zone& operator=(const Zone& other) {
        cards_ = other.cards_;
        ++changes_;
        return *this;
    }
    Zone& operator=(Zone&& other) noexcept {
        cards_ = std::move(other.cards_);
        ++changes_;
        ++other.changes_;
        return *this;
    }

    const_iterator begin() const { return cards_.begin(); }
    const_iterator end() const { return cards_.end(); }
    auto rbegin() const { return cards_.rbegin(); }
    auto rend() const { return cards_.rend(); }
    std::size_t size() const { return cards_.size(); }
    bool empty() const { return cards_.empty(); }
    Card* front() const { return cards_.front(); }
    Card* back() const { return cards_.back(); }
    Card* operator[](std::size_t i) const { return cards_[i]; }
    friend bool operator==(const Zone& a, const Zone& b) { return a.cards_ == b.cards_; }

    void push_back(Card* card) {
        cards_.push_back(card);
        ++changes_;
    }
    void pop_back() {
        cards_.pop_back();
        ++changes_;
    }
    void clear() {
        cards_.clear();
        ++changes_;
    }
    template <class It>
    void insert(const_iterator at, It first, It last) {
        cards_.insert(at, first, last);
        ++changes_;
    }
    void insert(const_iterator at, Card* card) {
        cards_.insert(at, card);
        ++changes_;
    }
    void assign(std::size_t count, Card* card) {
        cards_.assign(count, card);
        ++changes_;
    }
    void erase(const_iterator at) {
        cards_.erase(at);
        ++changes_;
    }
    void erase(const_iterator first, const_iterator last) {
        cards_.erase(first, last);
        ++changes_;
    }
    void swap_at(std::size_t i, std::size_t j) {
        std::swap(cards_[i], cards_[j]);
        ++changes_;
    }
    // Removes every occurrence.
    void remove(const Card* card) {
        const auto kept_end = std::remove(cards_.begin(), cards_.end(), card);
        if (kept_end == cards_.end()) return;
        cards_.erase(kept_end, cards_.end());
        ++changes_;
    }
    void reserve(std::size_t n) { cards_.reserve(n); }
    // Orders the cards in place and drops repeats of a card; one edit, and none when they already
    // stand in order without repeats, as a laid-out hand mostly does.
    template <class Less>
    void sort_unique(Less less) {
        const auto out_of_order = [&](const Card* a, const Card* b) { return !less(a, b); };
        if (std::adjacent_find(cards_.begin(), cards_.end(), out_of_order) == cards_.end()) return;
        std::sort(cards_.begin(), cards_.end(), less);
        cards_.erase(std::unique(cards_.begin(), cards_.end()), cards_.end());
        ++changes_;
    }

    // Rises with every edit, and never falls.
    std::uint64_t changes() const { return changes_; }

private:
    std::vector<Card*> cards_;
    std::uint64_t changes_ = 0;
};

// Inline: the layouts ask it of every card, mostly of an empty list of cards in flight.
// One bit a card id.
std::uint64_t card_bits(const Zone& zone);

// What `gather` makes of one zone, made again only after the zone was edited.
template <typename Value, Value (*gather)(const Zone&)>
class ZoneCache {
public:
    explicit ZoneCache(const Zone& zone) : zone_(&zone) {}
    const Value& get() const {
        if (zone_->changes() != seen_changes_) {
            value_ = gather(*zone_);
            seen_changes_ = zone_->changes();
        }
        return value_;
    }

private:
    const Zone* zone_;
    // A count the zone has never shown: the first read gathers.
    mutable std::uint64_t seen_changes_ = ~std::uint64_t{0};
    mutable Value value_{};
};

// The looks read both sides' cards after every move, while most of their zones stay as they were.
using ZoneBits = ZoneCache<std::uint64_t, card_bits>;

inline bool contains(const Zone& zone, const Card* card) { return std::find(zone.begin(), zone.end(), card) != zone.end(); }
// Removes every occurrence.
void remove_card(Zone& zone, const Card* card);
std::vector<int> ids(const Zone& zone);
int top_value(const Zone& pile);  // 0 for an empty pile

struct TableZones {
    std::array<Card, card_count> Cards;
    Zone Deck, Pile, Cleared, Playerhand, PlayerFU, PlayerFD, Opponenthand, OpponentFU, OpponentFD;
    Zone selected_card, lastdealt, cards_moving;

    TableZones();
    TableZones(const TableZones&) = delete;
    TableZones& operator=(const TableZones&) = delete;

    void clear_zones();
    // Rises with every highlight set or taken off a card.
    std::uint64_t highlight_changes() const { return highlight_changes_; }
    std::array<Zone*, 9> play_zones();
    std::array<const Zone*, 9> play_zones() const;
    static const std::array<const char*, 9>& play_zone_names();

private:
    std::uint64_t highlight_changes_ = 0;
};

// Empty when every card lies in exactly one of the nine zones, or in none while it flies;
// otherwise a description of the first fault.
std::string partition_fault(const TableZones& table);

}  // namespace valcor
