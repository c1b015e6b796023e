#include "server/pg_schema.h"

#include "server/pg_connection.h"

namespace valcor::server {

namespace {
// Any number of ours: processes starting together take it in turn to create the same tables.
constexpr const char* lock_schema = "SELECT pg_advisory_lock(74700)";
constexpr const char* unlock_schema = "SELECT pg_advisory_unlock(74700)";
}  // namespace

void create_pg_schema(PgConnection& connection) {
    connection.exec(lock_schema);
    connection.exec("CREATE TABLE IF NOT EXISTS games (id INTEGER PRIMARY KEY, code TEXT NOT NULL, "
                    "updated_ms BIGINT NOT NULL, state TEXT NOT NULL)");
    connection.exec("ALTER TABLE games ADD COLUMN IF NOT EXISTS generation INTEGER NOT NULL DEFAULT 0, "
                    "ADD COLUMN IF NOT EXISTS host_device TEXT NOT NULL DEFAULT '', "
                    "ADD COLUMN IF NOT EXISTS created_ms BIGINT NOT NULL DEFAULT 0, "
                    "ADD COLUMN IF NOT EXISTS version BIGINT NOT NULL DEFAULT 1");
    // One game per code and generation: two processes starting the same rematch cannot both win.
    connection.exec("CREATE UNIQUE INDEX IF NOT EXISTS games_code_generation ON games (code, generation)");
    connection.exec("CREATE INDEX IF NOT EXISTS games_host_device ON games (host_device, created_ms)");
    connection.exec("CREATE TABLE IF NOT EXISTS presence (game_id INTEGER NOT NULL, seat INTEGER NOT NULL, "
                    "last_seen_ms BIGINT NOT NULL, parity TEXT NOT NULL, parity_ms BIGINT NOT NULL, "
                    "known_turn INTEGER NOT NULL, PRIMARY KEY (game_id, seat))");
    connection.exec("CREATE SEQUENCE IF NOT EXISTS picture_numbers START 100 MINVALUE 100");
    connection.exec("CREATE TABLE IF NOT EXISTS pictures (id INTEGER PRIMARY KEY, device_id TEXT NOT NULL, "
                    "data BYTEA NOT NULL)");
    connection.exec(unlock_schema);
}

}  // namespace valcor::server
