#include "server/game_table.h"

#include <bit>
#include <utility>

namespace valcor::server {

size_t GameTable::place(int id) const {
    size_t i = home(id);
    while (slots_[i].game && slots_[i].id != id) i = (i + 1) & mask_;
    return i;
}

std::shared_ptr<Game> GameTable::shared(int id) const {
    const size_t i = place(id);
    return slots_[i].game ? owners_[i] : nullptr;
}

void GameTable::put(std::shared_ptr<Game> game) {
    // At most half full, so that lines stay short.
    if ((size_ + 1) * 2 > slots_.size()) resize(slots_.size() * 2);
    const size_t i = place(game->id);
    if (!slots_[i].game) ++size_;
    slots_[i] = Slot{game->id, game.get()};
    owners_[i] = std::move(game);
}

bool GameTable::erase(int id) {
    size_t i = place(id);
    if (!slots_[i].game) return false;
    owners_[i].reset();
    --size_;
    // The games after the freed slot in its line move back into it where their own line allows, so
    // that no lookup stops at a hole before the game it looks for.
    for (size_t j = (i + 1) & mask_; slots_[j].game; j = (j + 1) & mask_) {
        const size_t from_home = (j - home(slots_[j].id)) & mask_;
        if (from_home < ((j - i) & mask_)) continue;
        slots_[i] = slots_[j];
        owners_[i] = std::move(owners_[j]);
        i = j;
    }
    slots_[i] = Slot{};
    return true;
}

void GameTable::resize(size_t capacity) {
    std::vector<Slot> slots(capacity);
    std::vector<std::shared_ptr<Game>> owners(capacity);
    slots.swap(slots_);
    owners.swap(owners_);
    mask_ = capacity - 1;
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
    for (size_t from = 0; from < slots.size(); ++from) {
        if (!slots[from].game) continue;
        const size_t to = place(slots[from].id);
        slots_[to] = slots[from];
        owners_[to] = std::move(owners[from]);
    }
}

}  // namespace valcor::server
