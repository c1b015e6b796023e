/*
 * Stores numbered pictures in a PostgreSQL table over one connection that each store opens for
 * itself. The constructor creates the schema and prepares four named statements, which the picture
 * methods then run. begin, commit and rollback act on the same connection, so picture calls made
 * between them belong to one transaction.
 */
#include <memory>

#include "server/game_store.h"
#include "server/pg_connection.h"
#include "server/pg_schema.h"

namespace valcor::server {

namespace {

// The pictures of servers that share one PostgreSQL database; their games are SharedGames'.
class PostgresStore final : public GameStore {
public:
    explicit PostgresStore(const std::string& url) : url_(url), connection_(url) {
        // The schema comes first: PostgreSQL can prepare a statement only when the table it names
        // exists.
        create_pg_schema(connection_);
        connection_.prepare("add_picture",
                "INSERT INTO pictures (id, device_id, data, used_ms) VALUES ($1::integer, $2, $3::bytea, $4::bigint) "
                "ON CONFLICT (id) DO NOTHING RETURNING id");
        // GREATEST keeps the time from going back: a row at 500 marked with 300 stays at 500.
        connection_.prepare("use_pictures",
                "UPDATE pictures SET used_ms = GREATEST(used_ms, $2::bigint) WHERE id = ANY($1::integer[])");
        connection_.prepare("unused_pictures", "DELETE FROM pictures WHERE used_ms < $1::bigint RETURNING id");
        connection_.prepare("get_picture", "SELECT data FROM pictures WHERE id = $1::integer");
    }
    std::string shared_url() const override { return url_; }

    void begin() override { connection_.exec("BEGIN"); }
    void commit() override { connection_.exec("COMMIT"); }
    void rollback() override { connection_.exec_ignoring_errors("ROLLBACK"); }

    bool add_picture(int number, const std::string& jpeg, const std::string& device_id, int64_t now_ms) override {
        PgResult result =
            connection_.run("add_picture", {std::to_string(number), device_id, jpeg, std::to_string(now_ms)}, {0, 0, 1, 0});
        // RETURNING gives a row only for an insert, so a number already taken yields false and its
        // stored picture is left as it was.
        return PQntuples(result.get()) == 1;
    }
    void mark_pictures_used(const std::vector<int>& numbers, int64_t now_ms) override {
        std::string list;
        // Builds an array literal: 3 and 7 become {3,7}. No numbers give {}, which matches no row.
        for (int number : numbers) list += (list.empty() ? "{" : ",") + std::to_string(number);
        connection_.run("use_pictures", {list.empty() ? "{}" : list + "}", std::to_string(now_ms)});
    }
    std::vector<int> remove_pictures_unused_since(int64_t before_ms) override {
        PgResult result = connection_.run("unused_pictures", {std::to_string(before_ms)});
        std::vector<int> removed;
        for (int row = 0; row < PQntuples(result.get()); ++row) removed.push_back(std::stoi(PQgetvalue(result.get(), row, 0)));
        return removed;
    }
    std::optional<std::string> get_picture(int number) override {
        PgResult result = connection_.run("get_picture", {std::to_string(number)}, {0}, 1);
        if (PQntuples(result.get()) == 0) return std::nullopt;
        // The length is passed because JPEG data may hold zero bytes, where a plain C string would
        // end.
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
