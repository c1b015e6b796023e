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

    // Connections. The overall cap is also kept below the process's descriptor limit. Phones behind one
    // carrier address share the per-address figures.
    size_t max_connections = 20000;
    size_t max_connections_per_address = 256;
    int request_head_ms = 5000;     // from the first byte of a request to the end of its head
    int near_cap_keep_alive_ms = 3000;  // idle keep-alive once three quarters of the cap are open
    int upload_body_s = 30;         // the whole picture upload's body
    size_t upload_memory_bytes = 32 * 1024 * 1024;  // bodies of all uploads in flight together
    size_t uploads_per_address = 4;  // uploads in flight from one address, so one cannot take the budget
    size_t picture_queue = 8;       // uploads waiting to be decoded; more are refused at once
    size_t picture_queue_per_address = 2;  // of those, from one address (being decoded included)
    int picture_threads = 1;        // threads that decode pictures, apart from the network threads
    int picture_decode_ms = 2000;   // a picture that takes longer to decode is refused
    unsigned long picture_max_pixels = 2048UL * 2048UL;  // refused before decoding
    int picture_max_scans = 64;     // progressive scans; refused before decoding

    // Joining by code: every join, and the joins that named no open game, per address.
    double joins_per_min = 30;
    double failed_joins_per_min = 3;
    double failed_join_burst = 5;
    // After a game ends, its rematch keeps both seats for the two devices that played for this long.
    int rematch_hold_s = 600;
    // Uploaded pictures that no player has named for this long are removed.
    int picture_keep_days = 60;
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
