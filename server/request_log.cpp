#include "server/request_log.h"

#include <ctime>
#include <stdexcept>

namespace valcor::server {

RequestLog::RequestLog(const std::string& destination) {
    if (destination == "none") return;
    if (destination == "-" || destination.empty()) {
        file_ = stderr;
        return;
    }
    file_ = std::fopen(destination.c_str(), "a");
    if (!file_) throw std::runtime_error("cannot open log " + destination);
    owned_ = true;
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
}

RequestLog::~RequestLog() {
    if (owned_) std::fclose(file_);
}

void RequestLog::write(const std::string& peer, const std::string& method, const Reply& reply, double micros) {
    if (!file_) return;
    std::time_t now = std::time(nullptr);
    std::tm utc;
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::string game = reply.game_id >= 0 ? std::to_string(reply.game_id) : "-";
    std::lock_guard lock(mutex_);
    std::fprintf(file_, "%s %s %s %s game=%s %d %s %.0fus\n", stamp, peer.c_str(), method.c_str(),
                 reply.endpoint.c_str(), game.c_str(), reply.status, reply.outcome.c_str(), micros);
}

void RequestLog::flush() {
    if (!file_) return;
    std::lock_guard lock(mutex_);
    std::fflush(file_);
}

}  // namespace valcor::server
