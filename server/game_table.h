#pragma once
// A process's games by id, for the lookup every request makes: an open-addressed table probed in a
// line, whose slots hold the id and the game's address side by side, so that finding a game reads one
// slot (usually one cache line) before the game itself, where a node-based map reads a bucket, the
// node before and the node. The games' owners are kept in a second array of the same shape, read
// only when a game is added, removed or handed out to be kept.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "server/game.h"

namespace valcor::server {

class GameTable {
public:
    GameTable() { resize(initial_capacity); }

    Game* find(int id) const {
        for (size_t i = home(id);; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (!slot.game || slot.id == id) return slot.game;
        }
    }
    // The game's owner, to keep it beyond the caller's lock; empty when there is none.
    std::shared_ptr<Game> shared(int id) const;
    bool contains(int id) const { return find(id) != nullptr; }
    // Adds the game under its id, replacing a game of the same id.
    void put(std::shared_ptr<Game> game);
    // False when there was no such game.
    bool erase(int id);
    size_t size() const { return size_; }

    template <typename Visit>
    void for_each(Visit visit) const {
        for (size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].game) visit(owners_[i]);
    }

private:
    static constexpr size_t initial_capacity = 64;
    struct Slot {
        int id = 0;
        Game* game = nullptr;  // nullptr: the slot is free
    };
    // Ids are random, but a multiplicative hash keeps a table of counted ids (an older store's) spread too.
    size_t home(int id) const {
        return static_cast<size_t>((uint64_t{static_cast<uint32_t>(id)} * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    void resize(size_t capacity);
    // Where the id is, or the free slot that ends its line.
    size_t place(int id) const;

    std::vector<Slot> slots_;
    std::vector<std::shared_ptr<Game>> owners_;
    size_t mask_ = 0;
    unsigned shift_ = 64;
    size_t size_ = 0;
};

}  // namespace valcor::server
