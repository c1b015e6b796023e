#pragma once
#include <optional>
#include <string>
#include <vector>

namespace valcor::server {

struct Settings {
    std::string listen_host = "127.0.0.1";
    int listen_port = 8470;
    std::string db = "valcor.db";  // a file name (SQLite) or postgresql://... (PostgreSQL)
    std::string data_dir = ".";
    std::string web_dir;  // the browser game's files, served at /; the build's own web folder by default
    std::string check_prefix;
    std::string tls_cert;
    std::string tls_key;
    int threads = 0;  // 0: one per core, at most 8
    std::string log_file = "-";  // "-" is standard error, "none" disables request lines

    int player_timeout_s = 30;  // a seat that has not been heard of for this long has left
    int idle_game_hours = 24;
    bool maintenance = false;

    // Limits a real game never reaches; the load benchmark raises them.
    double seat_requests_per_s = 20;
    double seat_burst = 60;
    double new_games_per_min = 20;
    double uploads_per_min = 10;
    size_t max_games = 200000;
    size_t max_query_bytes = 8192;
    size_t max_upload_bytes = 2 * 1024 * 1024;
    int keep_alive_s = 120;
    // PostgreSQL: shards that batch the games' requests (each reads on one connection and writes on
    // another), and how often a seat's "last seen" is shared with the other processes (a new fingerprint
    // or turn is shared at once).
    int store_connections = 4;
    int presence_flush_ms = 1000;
    // A connection reads its games at most once in this many microseconds: the requests that arrive
    // meanwhile share one statement, which spares the database far more than it delays them.
    int store_batch_us = 2000;
};

// Parses the command line; on --help or an error fills `message` and returns nullopt
// (`exit_code` 0 for help, 2 for an error).
std::optional<Settings> parse_settings(const std::vector<std::string>& args, std::string& message, int& exit_code);
std::string usage();

}  // namespace valcor::server
