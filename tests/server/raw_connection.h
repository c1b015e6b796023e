#pragma once
// A plain socket from a chosen loopback address, so that tests can speak as several machines and
// send requests that no well-behaved client would.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>

namespace valcor::test {

class RawConnection {
public:
    RawConnection(int port, const char* from = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &source.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(static_cast<uint16_t>(port));
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0;
    }
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    bool send(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // What arrives within the time, until the server closes or a reply head and body are in.
    std::string receive(std::chrono::milliseconds within) {
        std::string got;
        std::chrono::steady_clock::time_point end = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < end) {
            pollfd wait{fd_, POLLIN, 0};
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            if (::poll(&wait, 1, std::max(left, 1)) <= 0) continue;
            char chunk[4096];
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            got.append(chunk, static_cast<size_t>(n));
            if (complete(got)) break;
        }
        return got;
    }
    // True once the server has closed its side (checked within the time).
    bool closed_by_server(std::chrono::milliseconds within) {
        receive(within);
        return closed_;
    }

private:
    static bool complete(const std::string& reply) {
        size_t head = reply.find("\r\n\r\n");
        if (head == std::string::npos) return false;
        size_t length_at = reply.find("Content-Length: ");
        if (length_at == std::string::npos || length_at > head) return true;
        return reply.size() >= head + 4 + std::stoul(reply.substr(length_at + 16));
    }
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
};

// The status and body of one GET sent from the given address on a connection of its own.
inline std::pair<int, std::string> get_from(int port, const char* from, const std::string& target) {
    RawConnection connection(port, from);
    if (!connection.connected() || !connection.send("GET " + target + " HTTP/1.1\r\nHost: t\r\n\r\n")) return {0, ""};
    std::string reply = connection.receive(std::chrono::seconds(5));
    size_t body = reply.find("\r\n\r\n");
    int status = reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0;
    return {status, body == std::string::npos ? std::string() : reply.substr(body + 4)};
}

}  // namespace valcor::test
