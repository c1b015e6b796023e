// The yardstick for valcor-server: a bare Boost.Beast HTTP/1.1 keep-alive server built the same way
// (one io_context per thread, each with its own listening socket on the port, every waiting
// connection taken on each wake-up) that answers every request at once with a fixed check-in reply
// of 116 bytes, touching no game, store or log. What valcor-server reaches of its rate on the same
// cores is the figure to watch.
//   bare_server [--port P] [--threads N]
#include <utility>  // Boost 1.74's asio needs std::exchange declared first

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using reuse_port = asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;

namespace {

// The size of an ordinary game_check_in.php reply.
const std::string reply_body = "<error>0</error><discard></discard><next_turn></next_turn><pickup></pickup>"
                               "<pickup_fd></pickup_fd><status>1</status>";

class Session : public std::enable_shared_from_this<Session> {
public:
    explicit Session(tcp::socket socket) : stream_(std::move(socket)) {}
    void read() {
        request_ = {};
        http::async_read(stream_, buffer_, request_, [self = shared_from_this()](beast::error_code error, size_t) {
            if (error) return;
            self->answer();
        });
    }

private:
    void answer() {
        response_ = {};
        response_.version(11);
        response_.result(http::status::ok);
        response_.set(http::field::content_type, "text/plain; charset=utf-8");
        response_.keep_alive(request_.keep_alive());
        response_.body() = reply_body;
        response_.prepare_payload();
        http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code error, size_t) {
            if (error || !self->response_.keep_alive()) return;
            self->read();
        });
    }
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    http::response<http::string_body> response_;
};

class Listener {
public:
    Listener(asio::io_context& context, unsigned short port) : context_(context), acceptor_(context) {
        tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
        acceptor_.open(endpoint.protocol());
        acceptor_.set_option(asio::socket_base::reuse_address(true));
        acceptor_.set_option(reuse_port(true));
        acceptor_.bind(endpoint);
        acceptor_.listen(asio::socket_base::max_listen_connections);
        acceptor_.non_blocking(true);
        wait();
    }

private:
    void wait() {
        acceptor_.async_wait(tcp::acceptor::wait_read, [this](beast::error_code error) {
            if (error) return;
            for (;;) {
                beast::error_code accept_error;
                tcp::socket socket(context_);
                acceptor_.accept(socket, accept_error);
                if (accept_error) break;
                socket.set_option(tcp::no_delay(true), accept_error);
                std::make_shared<Session>(std::move(socket))->read();
            }
            wait();
        });
    }
    asio::io_context& context_;
    tcp::acceptor acceptor_;
};

}  // namespace

int main(int argc, char** argv) {
    int port = 18490, threads = 2;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        if (key == "--port") port = std::atoi(argv[i + 1]);
        else if (key == "--threads") threads = std::atoi(argv[i + 1]);
        else {
            std::fprintf(stderr, "usage: bare_server [--port P] [--threads N]\n");
            return 2;
        }
    }
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::vector<std::unique_ptr<Listener>> listeners;
    for (int i = 0; i < threads; ++i) {
        contexts.push_back(std::make_unique<asio::io_context>(1));
        listeners.push_back(std::make_unique<Listener>(*contexts.back(), static_cast<unsigned short>(port)));
    }
    std::fprintf(stderr, "bare_server listening on 127.0.0.1:%d with %d threads\n", port, threads);
    std::vector<std::thread> running;
    for (auto& context : contexts) running.emplace_back([&context] { context->run(); });
    for (auto& thread : running) thread.join();
    return 0;
}
