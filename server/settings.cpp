/*
 * Turns the server's command-line arguments into a Settings value and holds the help text. Parsing
 * starts from the defaults in the struct, lays the environment and build values over them, then
 * walks the arguments once from left to right, so the last use of a repeated option wins. Rules
 * that involve more than one option are checked after that walk, because options may come in any
 * order. When no settings come back, the message and exit code have been filled in; on success
 * both are left untouched.
 */
#include "server/settings.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

#include "build_settings.h"

namespace valcor::server {

// The defaults named here are typed by hand, not taken from Settings, so a changed default has to
// be changed in both places. For example, the 4194304 pixels below are the 2048 * 2048 of
// picture_max_pixels.
std::string usage() {
    // A raw string: line breaks and indentation are printed exactly as they stand, and the text
    // starts right after the opening parenthesis so that no blank line comes first.
    return R"(Usage: valcor-server [options]

  --listen HOST:PORT        address to listen on (default 127.0.0.1:8470; [::1]:PORT for IPv6)
  --db DB                   SQLite file (default valcor.db, relative to --data-dir)
                            or postgresql://user@host:port/dbname to share one database
  --data-dir DIR            folder for the SQLite file (default .)
  --web-dir DIR             the browser game's files, served at / (default: the build's web folder)
  --threads N               event loops, one per thread (default: cores, at most 8)
  --tls-cert FILE           PEM certificate chain; with --tls-key serves https
  --tls-key FILE            PEM private key
  --log FILE                request log (default - for standard error; none to disable)
  --player-timeout S        seconds without a request after which a player has left (default 30)
  --idle-hours H            games without requests for this long are removed (default 24)
  --maintenance             answer new games with the maintenance error
  --seat-rate N             requests per second per game and seat (default 20)
  --seat-burst N            burst of requests per game and seat (default 60)
  --new-game-rate N         new games per minute per address (default 20)
  --upload-rate N           picture uploads per minute per address (default 10)
  --max-games N             live games held at most (default 200000)
  --max-connections N       open connections at most (default 20000, and below the descriptor limit)
  --max-connections-per-address N
                            open connections from one address at most (default 256)
  --request-head-ms N       time from a request's first byte to the end of its head (default 5000)
  --near-cap-keep-alive-ms N
                            idle keep-alive once three quarters of the connections are open (default 3000)
  --upload-body-s N         time for a picture upload's whole body (default 30)
  --upload-memory-mb N      memory for the bodies of all uploads in flight (default 32)
  --uploads-per-address N   uploads in flight from one address at most (default 4)
  --picture-queue N         uploads waiting to be decoded at most (default 8)
  --picture-queue-per-address N
                            of those, from one address at most, being decoded included (default 2)
  --picture-threads N       threads that decode pictures (default 1)
  --picture-decode-ms N     longest decoding of one picture (default 2000)
  --picture-max-pixels N    pictures of more pixels are refused before decoding (default 4194304)
  --picture-max-scans N     progressive pictures of more scans are refused before decoding (default 64)
  --join-rate N             joins per minute per address (default 30)
  --failed-join-rate N      joins per minute per address once they named no open game (default 3,
                            after a burst of --failed-join-burst, default 5)
  --failed-join-burst N
  --rematch-hold-s N        how long a rematch keeps its seats for the two devices that played (default 600)
  --picture-keep-days N     uploaded pictures no player named for this long are removed (default 60)
  --store-connections N     PostgreSQL shards, games spread over them by id, each with a connection
                            that reads and one that writes (default 4)
  --presence-flush-ms N     how often a seat's last request is shared with the other server processes
                            on the same PostgreSQL database (default 1000)
  --store-batch-us N        PostgreSQL: a connection reads its games at most every N microseconds, so
                            the requests that come meanwhile share one statement (default 2000)
  --help                    this text

The check prefix is read from VALCOR_CHECK_PREFIX, else the value the build was configured with.
)";
}

// Expects the arguments without the program's name, since the element at index 0 is already read
// as an option.
std::optional<Settings> parse_settings(const std::vector<std::string>& args, std::string& message, int& exit_code) {
    Settings settings;
    const char* env_prefix = std::getenv("VALCOR_CHECK_PREFIX");
    // A variable that is set but empty counts as unset and falls back to the build's value. The
    // null test has to come first, because getenv returns null for an unset variable.
    settings.check_prefix = env_prefix && *env_prefix ? env_prefix : build::check_prefix;
    // Assigned before the loop so that --web-dir can replace it.
    settings.web_dir = build::web_dir;

    // Returns the empty result itself, so an error path can report and leave in one statement. The
    // help text follows the error after a blank line.
    auto fail = [&](const std::string& text) -> std::optional<Settings> {
        message = text + "\n\n" + usage();
        exit_code = 2;
        return std::nullopt;
    };
    // Accepts a text only if strtod consumes it to the end: "30" and "1.5" pass, "30s" stops at
    // the s and is refused. Negative numbers fail, and so does NaN, which compares false with 0.
    auto number = [](const std::string& text, double& out) {
        char* end = nullptr;
        out = std::strtod(text.c_str(), &end);
        // The empty test is needed: for "" strtod leaves end on the terminator, which would
        // otherwise pass as 0.
        return !text.empty() && end && *end == '\0' && out >= 0;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help ends the parsing at once, so later arguments are not looked at, while an error in
        // an earlier one is reported first.
        if (arg == "--help" || arg == "-h") {
            message = usage();
            exit_code = 0;
            return std::nullopt;
        }
        // Options without a value must be handled above the fetch below, or they would swallow the
        // next argument.
        if (arg == "--maintenance") {
            settings.maintenance = true;
            continue;
        }
        if (i + 1 >= args.size()) return fail("missing value for " + arg);
        // Advancing i here makes the loop resume at the next option. The value is taken whatever
        // it looks like, which "--log -" relies on.
        const std::string& value = args[++i];
        double n = 0;
        if (arg == "--listen") {
            // The last colon splits host and port because an IPv6 host has colons of its own:
            // "[::1]:8470" gives "[::1]" and "8470".
            size_t colon = value.rfind(':');
            if (colon == std::string::npos) return fail("--listen needs HOST:PORT");
            std::string host = value.substr(0, colon);
            // "[::1]" becomes "::1". The size test also keeps front() and back() from being called
            // on an empty host.
            if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
            // Nothing after the colon gives an empty text, which number refuses. Port 0 is
            // accepted.
            if (!number(value.substr(colon + 1), n) || n > 65535) return fail("bad port in --listen");
            settings.listen_host = host;
            settings.listen_port = static_cast<int>(n);
        } else if (arg == "--db") {
            settings.db = value;
        } else if (arg == "--data-dir") {
            settings.data_dir = value;
        } else if (arg == "--web-dir") {
            settings.web_dir = value;
        } else if (arg == "--tls-cert") {
            settings.tls_cert = value;
        } else if (arg == "--tls-key") {
            settings.tls_key = value;
        } else if (arg == "--log") {
            settings.log_file = value;
        } else if (!number(value, n)) {
            // Options that take text are matched above this test and numeric ones below it, where
            // n is already filled in. A new option has to go on the matching side.
            return fail("bad value for " + arg);
        } else if (arg == "--threads") {
            // Whole-number settings drop the fraction, so 2.9 gives 2.
            settings.threads = static_cast<int>(n);
        } else if (arg == "--player-timeout") {
            settings.player_timeout_s = static_cast<int>(n);
        } else if (arg == "--idle-hours") {
            settings.idle_game_hours = static_cast<int>(n);
        } else if (arg == "--seat-rate") {
            // Rates stay fractional: 0.5 is one request every two seconds.
            settings.seat_requests_per_s = n;
        } else if (arg == "--seat-burst") {
            settings.seat_burst = n;
        } else if (arg == "--new-game-rate") {
            settings.new_games_per_min = n;
        } else if (arg == "--upload-rate") {
            settings.uploads_per_min = n;
        } else if (arg == "--max-games") {
            settings.max_games = static_cast<size_t>(n);
        } else if (arg == "--max-connections") {
            settings.max_connections = static_cast<size_t>(n);
        } else if (arg == "--max-connections-per-address") {
            settings.max_connections_per_address = static_cast<size_t>(n);
        } else if (arg == "--request-head-ms") {
            settings.request_head_ms = static_cast<int>(n);
        } else if (arg == "--near-cap-keep-alive-ms") {
            settings.near_cap_keep_alive_ms = static_cast<int>(n);
        } else if (arg == "--upload-body-s") {
            settings.upload_body_s = static_cast<int>(n);
        } else if (arg == "--upload-memory-mb") {
            // Multiplied before the conversion, so fractions of a megabyte count: 0.5 gives 524288
            // bytes.
            settings.upload_memory_bytes = static_cast<size_t>(n * 1024 * 1024);
        } else if (arg == "--uploads-per-address") {
            // Values below 1 are raised to 1 instead of being refused.
            settings.uploads_per_address = std::max<size_t>(1, static_cast<size_t>(n));
        } else if (arg == "--picture-queue") {
            settings.picture_queue = static_cast<size_t>(n);
        } else if (arg == "--picture-queue-per-address") {
            settings.picture_queue_per_address = std::max<size_t>(1, static_cast<size_t>(n));
        } else if (arg == "--picture-threads") {
            settings.picture_threads = std::max(1, static_cast<int>(n));
        } else if (arg == "--picture-max-pixels") {
            settings.picture_max_pixels = static_cast<unsigned long>(n);
        } else if (arg == "--picture-max-scans") {
            settings.picture_max_scans = static_cast<int>(n);
        } else if (arg == "--picture-decode-ms") {
            settings.picture_decode_ms = static_cast<int>(n);
        } else if (arg == "--join-rate") {
            settings.joins_per_min = n;
        } else if (arg == "--failed-join-rate") {
            settings.failed_joins_per_min = n;
        } else if (arg == "--failed-join-burst") {
            settings.failed_join_burst = n;
        } else if (arg == "--rematch-hold-s") {
            // Kept in seconds, whereas SharedGames takes its hold in milliseconds.
            settings.rematch_hold_s = static_cast<int>(n);
        } else if (arg == "--picture-keep-days") {
            settings.picture_keep_days = static_cast<int>(n);
        } else if (arg == "--store-connections") {
            // SharedGames applies the same floor to its connections, as it picks a shard by the
            // remainder of dividing by their number.
            settings.store_connections = std::max(1, static_cast<int>(n));
        } else if (arg == "--store-batch-us") {
            // In SharedGames::run an interval of 0 means that a batch is taken without waiting.
            settings.store_batch_us = static_cast<int>(n);
        } else if (arg == "--presence-flush-ms") {
            settings.presence_flush_ms = static_cast<int>(n);
        } else {
            return fail("unknown option " + arg);
        }
    }
    // Both or neither: the two emptiness tests differ exactly when one of the files is given
    // without the other.
    if (settings.tls_cert.empty() != settings.tls_key.empty()) return fail("--tls-cert and --tls-key go together");
    // Reached with an empty prefix only if neither the environment nor the build supplied one.
    if (settings.check_prefix.empty()) return fail("the check prefix is empty");
    return settings;
}

}  // namespace valcor::server
