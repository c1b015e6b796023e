#pragma once
// Card ids and the fixed-size lists of them that make up a table: no allocation, so the model can
// play whole games quickly and be copied freely.
#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace valcor {

inline constexpr int card_count = 52;
// The art numbers its faces so that each run of 13 ids is one suit, 2 to Ace.
inline constexpr int card_value_of(int id) { return 2 + id % 13; }

// An ordered list of card ids; it can hold every card of the table.
class CardList {
public:
    CardList() = default;
    CardList(std::initializer_list<int> ids) {
        for (int id : ids) push_back(id);
    }
    explicit CardList(const std::vector<int>& ids) {
        for (int id : ids) push_back(id);
    }
    // The first `count` ids of an array, as many as the list holds.
    CardList(const std::int8_t* ids, std::size_t count) : size_(static_cast<std::uint8_t>(std::min(count, ids_.size()))) {
        std::copy_n(ids, size_, ids_.begin());
    }

    const std::int8_t* begin() const { return ids_.data(); }
    const std::int8_t* end() const { return ids_.data() + size_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    int operator[](std::size_t i) const { return ids_[i]; }
    int front() const { return ids_[0]; }
    int back() const { return ids_[size_ - 1]; }

    void push_back(int id) {
        if (size_ < ids_.size()) ids_[size_++] = static_cast<std::int8_t>(id);
    }
    void pop_back() { --size_; }
    void clear() { size_ = 0; }
    void swap_at(std::size_t i, std::size_t j) { std::swap(ids_[i], ids_[j]); }
    void append(const CardList& other) {
        const std::size_t n = std::min(other.size_ + std::size_t{size_}, ids_.size()) - size_;
        std::copy_n(other.ids_.begin(), n, ids_.begin() + size_);
        size_ = static_cast<std::uint8_t>(size_ + n);
    }
    bool contains(int id) const { return std::find(begin(), end(), id) != end(); }
    // One bit per card id held.
    std::uint64_t bits() const {
        std::uint64_t out = 0;
        for (int id : *this) out |= std::uint64_t{1} << id;
        return out;
    }
    // Removes every occurrence.
    void remove(int id) { size_ = static_cast<std::uint8_t>(std::remove(ids_.begin(), ids_.begin() + size_, id) - ids_.begin()); }
    // Removes every card that is in `other`, in one pass.
    void remove_all(const CardList& other) {
        const std::uint64_t gone = other.bits();
        const auto kept = std::remove_if(ids_.begin(), ids_.begin() + size_, [gone](std::int8_t id) { return gone >> id & 1; });
        size_ = static_cast<std::uint8_t>(kept - ids_.begin());
    }
    int take_front() {
        const int id = ids_[0];
        std::copy(ids_.begin() + 1, ids_.begin() + size_, ids_.begin());
        --size_;
        return id;
    }
    int count_value(int value) const {
        return static_cast<int>(std::count_if(begin(), end(), [value](int id) { return card_value_of(id) == value; }));
    }
    std::vector<int> to_vector() const { return {begin(), end()}; }

    friend bool operator==(const CardList& a, const CardList& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

private:
    // Left uninitialised past size_: lists are made and copied by the thousand in every game.
    std::array<std::int8_t, card_count> ids_;
    std::uint8_t size_ = 0;
};

}  // namespace valcor
