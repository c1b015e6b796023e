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
        create_pg_schema(connection_);
        connection_.prepare("add_picture",
                "INSERT INTO pictures (id, device_id, data) VALUES (nextval('picture_numbers'), $1, $2::bytea) "
                "RETURNING id");
        connection_.prepare("get_picture", "SELECT data FROM pictures WHERE id = $1::integer");
    }
    std::string shared_url() const override { return url_; }

    void begin() override { connection_.exec("BEGIN"); }
    void commit() override { connection_.exec("COMMIT"); }
    void rollback() override { connection_.exec_ignoring_errors("ROLLBACK"); }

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
