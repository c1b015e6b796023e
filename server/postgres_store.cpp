#include <libpq-fe.h>

#include <memory>
#include <stdexcept>

#include "server/game_store.h"

namespace valcor::server {

namespace {

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

class PostgresStore final : public GameStore {
public:
    explicit PostgresStore(const std::string& url) : url_(url) {
        connection_ = PQconnectdb(url.c_str());
        if (PQstatus(connection_) != CONNECTION_OK) {
            std::string error = PQerrorMessage(connection_);
            PQfinish(connection_);
            throw std::runtime_error("cannot connect to PostgreSQL: " + error);
        }
        exec("SET client_min_messages TO warning");
        // Processes starting together would race on creating the same tables.
        exec("SELECT pg_advisory_lock(74700)");
        exec("CREATE TABLE IF NOT EXISTS games (id INTEGER PRIMARY KEY, code TEXT NOT NULL, "
             "updated_ms BIGINT NOT NULL, state TEXT NOT NULL)");
        exec("CREATE SEQUENCE IF NOT EXISTS picture_numbers START 100 MINVALUE 100");
        exec("CREATE TABLE IF NOT EXISTS pictures (id INTEGER PRIMARY KEY, device_id TEXT NOT NULL, "
             "data BYTEA NOT NULL)");
        exec("SELECT pg_advisory_unlock(74700)");
        prepare("put_game",
                "INSERT INTO games (id, code, updated_ms, state) VALUES ($1::integer, $2, $3::bigint, $4) "
                "ON CONFLICT (id) DO UPDATE SET code = EXCLUDED.code, updated_ms = EXCLUDED.updated_ms, "
                "state = EXCLUDED.state");
        prepare("delete_game", "DELETE FROM games WHERE id = $1::integer");
        prepare("add_picture",
                "INSERT INTO pictures (id, device_id, data) VALUES (nextval('picture_numbers'), $1, $2::bytea) "
                "RETURNING id");
        prepare("get_picture", "SELECT data FROM pictures WHERE id = $1::integer");
        prepare("load_games", "SELECT id, code, updated_ms, state FROM games");
    }
    ~PostgresStore() override { PQfinish(connection_); }
    std::string shared_url() const override { return url_; }

    std::vector<StoredGame> load_games() override {
        Result result = run("load_games", {}, {}, PGRES_TUPLES_OK);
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
    void begin() override { exec("BEGIN"); }
    void commit() override { exec("COMMIT"); }
    void rollback() override { Result(PQexec(connection_, "ROLLBACK")); }

    void put_game(const StoredGame& game) override {
        std::string id = std::to_string(game.id), updated = std::to_string(game.updated_ms);
        run("put_game", {id, game.code, updated, game.state}, {0, 0, 0, 0}, PGRES_COMMAND_OK);
    }
    void delete_game(int id) override { run("delete_game", {std::to_string(id)}, {0}, PGRES_COMMAND_OK); }
    int add_picture(const std::string& jpeg, const std::string& device_id) override {
        Result result = run("add_picture", {device_id, jpeg}, {0, 1}, PGRES_TUPLES_OK);
        return std::stoi(PQgetvalue(result.get(), 0, 0));
    }
    std::optional<std::string> get_picture(int number) override {
        Result result = run("get_picture", {std::to_string(number)}, {0}, PGRES_TUPLES_OK, 1);
        if (PQntuples(result.get()) == 0) return std::nullopt;
        return std::string(PQgetvalue(result.get(), 0, 0), static_cast<size_t>(PQgetlength(result.get(), 0, 0)));
    }

private:
    void exec(const char* sql) {
        Result result(PQexec(connection_, sql));
        ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw std::runtime_error(std::string("PostgreSQL: ") + PQerrorMessage(connection_));
    }
    void prepare(const char* name, const char* sql) {
        Result result(PQprepare(connection_, name, sql, 0, nullptr));
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
            throw std::runtime_error(std::string("PostgreSQL prepare: ") + PQerrorMessage(connection_));
    }
    Result run(const char* name, const std::vector<std::string>& values, const std::vector<int>& binary,
               ExecStatusType expected, int result_format = 0) {
        std::vector<const char*> pointers;
        std::vector<int> lengths;
        for (const std::string& value : values) {
            pointers.push_back(value.c_str());
            lengths.push_back(static_cast<int>(value.size()));
        }
        Result result(PQexecPrepared(connection_, name, static_cast<int>(values.size()), pointers.data(),
                                     lengths.data(), binary.data(), result_format));
        if (PQresultStatus(result.get()) != expected)
            throw std::runtime_error(std::string("PostgreSQL ") + name + ": " + PQerrorMessage(connection_));
        return result;
    }

    std::string url_;
    PGconn* connection_ = nullptr;
};

}  // namespace

std::unique_ptr<GameStore> open_postgres_store(const std::string& url) {
    return std::make_unique<PostgresStore>(url);
}

}  // namespace valcor::server
