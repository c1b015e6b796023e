#include "server/local_games.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

namespace valcor::server {

LocalGames::LocalGames(GameRows& rows, StoreWriter& writer, size_t max_games, int64_t rematch_hold_ms, int64_t now)
    : rows_(rows), writer_(writer), max_games_(max_games), rematch_hold_ms_(rematch_hold_ms) {
    // The journal first: it writes the changes a killed process left into the rows loaded below.
    if (std::optional<std::string> journal = rows_.journal_path())
        journal_ = std::make_unique<GameJournal>(*journal, rows_, writer_, std::chrono::milliseconds(5000));
    std::vector<StoredGame> stored = writer_.read([this](GameStore&) { return rows_.load_games(); });
    std::unique_lock lock(games_mutex_);
    for (const StoredGame& row : stored) {
        auto game = std::make_shared<Game>();
        if (!Game::restore(*game, row.state)) continue;
        game->id = row.id;
        game->last_active_ms = row.updated_ms;
        for (Seat& seat : game->seats) seat.last_seen_ms = now;
        // Only the seat that ended the last turn is known to hold the current turn_id.
        if (game->last_ender >= 0) game->seats[static_cast<size_t>(game->last_ender)].known_turn = game->turn_id;
        auto current = codes_.find(game->code);
        if (current == codes_.end() || games_.find(current->second)->generation < game->generation)
            codes_[game->code] = game->id;
        if (!game->seats[0].device.empty()) hosted_[game->seats[0].device] = game->code;
        games_.put(std::move(game));
    }
}

void LocalGames::drain() {
    if (journal_) journal_->write_behind();
    writer_.drain();
}

size_t LocalGames::live_games() const {
    std::shared_lock lock(games_mutex_);
    return games_.size();
}

void LocalGames::run(Game* game, const Work& work) {
    Outcome outcome = work(game);
    if (!outcome.changed || !game) return outcome.answer(true);
    StoredGame row{game->id, game->code, game->last_active_ms, game->snapshot()};
    if (journal_) return outcome.answer(journal_->put(std::move(row)));
    const int id = game->id;
    writer_.submit([this, row = std::move(row)](GameStore&) { rows_.put_game(row); }, std::move(outcome.answer), id);
}

void LocalGames::with_game(int id, Work work) {
    // The game is locked before the table is let go: a game is removed only under the table's
    // exclusive lock and its own (sweep), so it stays while this holds it, without being counted.
    Game* game = nullptr;
    std::unique_lock<std::mutex> game_lock;
    {
        std::shared_lock lock(games_mutex_);
        game = games_.find(id);
        if (game) game_lock = std::unique_lock(game->mutex);
    }
    run(game, work);
}

std::shared_ptr<Game> LocalGames::create_game(const std::string& code_to_reuse, const Game* previous, int64_t now) {
    std::shared_ptr<Game> game;
    do {
        game = fresh_game(code_to_reuse, previous, now);
    } while (games_.contains(game->id) || (code_to_reuse.empty() && codes_.count(game->code)));
    games_.put(game);
    codes_[game->code] = game->id;
    return game;
}

void LocalGames::host_game(const std::string& device, int64_t now, Work work) {
    std::shared_ptr<Game> game;
    {
        std::unique_lock lock(games_mutex_);
        // The host of a finished game asking again gets a rematch under the same code.
        Game* previous = nullptr;
        auto hosted = hosted_.find(device);
        if (hosted != hosted_.end()) {
            auto code = codes_.find(hosted->second);
            if (code != codes_.end()) {
                Game* found = games_.find(code->second);
                if (found && found->seats[0].device == device) {
                    std::lock_guard game_lock(found->mutex);
                    if (found->finished()) previous = found;
                }
            }
        }
        if (!previous && games_.size() >= max_games_) {
            lock.unlock();
            return run(nullptr, work);
        }
        if (previous) {
            std::lock_guard game_lock(previous->mutex);
            game = create_game(previous->code, previous, now);
            game->held_until_ms = now + rematch_hold_ms_;
        } else {
            game = create_game("", nullptr, now);
        }
        hosted_[device] = game->code;
    }
    std::lock_guard lock(game->mutex);
    run(game.get(), work);
}

void LocalGames::game_for_code(const std::string& code, const std::string& device, int64_t now, Work work) {
    std::shared_ptr<Game> game;
    {
        std::unique_lock lock(games_mutex_);
        auto found = codes_.find(code);
        if (found == codes_.end()) {
            lock.unlock();
            return run(nullptr, work);
        }
        game = games_.shared(found->second);
        std::unique_lock game_lock(game->mutex);
        if (game->finished() && (played_in(*game, device) || !seats_held(*game, now, rematch_hold_ms_))) {
            // A finished game's code starts a rematch: fresh game and deck, the same seats.
            std::shared_ptr<Game> previous = game;
            const bool player = played_in(*previous, device);
            game = create_game(previous->code, previous.get(), now);
            if (player) game->held_until_ms = now + rematch_hold_ms_;
        }
    }
    std::lock_guard lock(game->mutex);
    run(game.get(), work);
}

void LocalGames::sweep(int64_t now, int64_t idle_ms) {
    // The idle games are found under the shared lock, beside the requests; only their removal takes
    // the exclusive one, a few games at a time, so that no new game or join waits for every game.
    // Lock order is always games, then one game, so waiting for a game here cannot deadlock.
    std::vector<std::shared_ptr<Game>> idle;
    {
        std::shared_lock lock(games_mutex_);
        games_.for_each([&](const std::shared_ptr<Game>& game) {
            std::lock_guard game_lock(game->mutex);
            if (now - game->last_active_ms > idle_ms) idle.push_back(game);
        });
    }
    constexpr size_t removed_at_once = 64;
    std::vector<int> removed;
    for (size_t from = 0; from < idle.size(); from += removed_at_once) {
        std::unique_lock lock(games_mutex_);
        for (size_t i = from; i < std::min(idle.size(), from + removed_at_once); ++i) {
            Game& game = *idle[i];
            if (games_.find(game.id) != idle[i].get()) continue;
            std::unique_lock game_lock(game.mutex);
            if (now - game.last_active_ms <= idle_ms) continue;  // played again meanwhile
            auto code = codes_.find(game.code);
            if (code != codes_.end() && code->second == game.id) codes_.erase(code);
            auto hosted = hosted_.find(game.seats[0].device);
            if (hosted != hosted_.end() && hosted->second == game.code && !codes_.count(game.code)) hosted_.erase(hosted);
            removed.push_back(game.id);
            game_lock.unlock();
            games_.erase(game.id);
        }
    }
    if (journal_) {
        journal_->remove(removed);
    } else if (!removed.empty()) {
        writer_.submit([this, removed](GameStore&) { for (int id : removed) rows_.delete_game(id); }, nullptr);
    }
}

}  // namespace valcor::server
