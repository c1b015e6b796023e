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
    connection.exec("CREATE TABLE IF NOT EXISTS pictures (id INTEGER PRIMARY KEY, device_id TEXT NOT NULL, "
                    "data BYTEA NOT NULL, used_ms BIGINT NOT NULL DEFAULT 0)");
    // Pictures stored before their use was recorded count as used now.
    connection.exec("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM information_schema.columns WHERE "
                    "table_schema = current_schema() AND table_name = 'pictures' AND column_name = 'used_ms') "
                    "THEN ALTER TABLE pictures ADD COLUMN used_ms BIGINT NOT NULL DEFAULT 0; "
                    "UPDATE pictures SET used_ms = (extract(epoch from now()) * 1000)::bigint; END IF; END $$");
    connection.exec("CREATE INDEX IF NOT EXISTS pictures_by_use ON pictures (used_ms)");
    // Per-address limits that hold for every process on the database (token buckets).
    connection.exec("CREATE TABLE IF NOT EXISTS address_limits (address TEXT NOT NULL, kind TEXT NOT NULL, "
                    "tokens DOUBLE PRECISION NOT NULL, updated_ms BIGINT NOT NULL, taken BOOLEAN NOT NULL, "
                    "PRIMARY KEY (address, kind))");
    connection.exec(unlock_schema);
}

}  // namespace valcor::server
