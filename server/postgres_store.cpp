#include <memory>

#include "server/game_store.h"
#include "server/pg_connection.h"

namespace valcor::server {

namespace {

class PostgresStore final : public GameStore {
public:
    explicit PostgresStore(const std::string& url) : url_(url), connection_(url) {
        // Processes starting together would race on creating the same tables.
        connection_.exec("SELECT pg_advisory_lock(74700)");
        connection_.exec("CREATE TABLE IF NOT EXISTS games (id INTEGER PRIMARY KEY, code TEXT NOT NULL, "
             "updated_ms BIGINT NOT NULL, state TEXT NOT NULL)");
        connection_.exec("CREATE SEQUENCE IF NOT EXISTS picture_numbers START 100 MINVALUE 100");
        connection_.exec("CREATE TABLE IF NOT EXISTS pictures (id INTEGER PRIMARY KEY, device_id TEXT NOT NULL, "
             "data BYTEA NOT NULL)");
        connection_.exec("SELECT pg_advisory_unlock(74700)");
        connection_.prepare("put_game",
                "INSERT INTO games (id, code, updated_ms, state) VALUES ($1::integer, $2, $3::bigint, $4) "
                "ON CONFLICT (id) DO UPDATE SET code = EXCLUDED.code, updated_ms = EXCLUDED.updated_ms, "
                "state = EXCLUDED.state");
        connection_.prepare("delete_game", "DELETE FROM games WHERE id = $1::integer");
        connection_.prepare("add_picture",
                "INSERT INTO pictures (id, device_id, data) VALUES (nextval('picture_numbers'), $1, $2::bytea) "
                "RETURNING id");
        connection_.prepare("get_picture", "SELECT data FROM pictures WHERE id = $1::integer");
        connection_.prepare("load_games", "SELECT id, code, updated_ms, state FROM games");
    }
    std::string shared_url() const override { return url_; }

    std::vector<StoredGame> load_games() override {
        PgResult result = connection_.run("load_games", {});
        std::vector<StoredGame> games;
        for (int row = 0; row < PQntuples(result.get()); ++row) {
            StoredGame game;
            game.id = std::stoi(PQgetvalue(result.get(), row, 0));
            game.code = PQgetvalue(result.get(), row, 1);
            game.updated_ms = std::stoll(PQgetvalue(result.get(), row, 2));
            game.state = PQgetvalue(result.get(), row, 3);
            games.push_back(std::move(game));
        }
        return games;
    }
    void begin() override { connection_.exec("BEGIN"); }
    void commit() override { connection_.exec("COMMIT"); }
    void rollback() override { connection_.exec_ignoring_errors("ROLLBACK"); }

    void put_game(const StoredGame& game) override {
        std::string id = std::to_string(game.id), updated = std::to_string(game.updated_ms);
        connection_.run("put_game", {id, game.code, updated, game.state});
    }
    void delete_game(int id) override { connection_.run("delete_game", {std::to_string(id)}); }
    int add_picture(const std::string& jpeg, const std::string& device_id) override {
        PgResult result = connection_.run("add_picture", {device_id, jpeg}, {0, 1});
        return std::stoi(PQgetvalue(result.get(), 0, 0));
    }
    std::optional<std::string> get_picture(int number) override {
        PgResult result = connection_.run("get_picture", {std::to_string(number)}, {0}, 1);
        if (PQntuples(result.get()) == 0) return std::nullopt;
        return std::string(PQgetvalue(result.get(), 0, 0), static_cast<size_t>(PQgetlength(result.get(), 0, 0)));
    }

private:
    std::string url_;
    PgConnection connection_;
};

}  // namespace

std::unique_ptr<GameStore> open_postgres_store(const std::string& url) {
    return std::make_unique<PostgresStore>(url);
}

}  // namespace valcor::server
