#include <utility>  // Boost 1.74's asio awaitable support needs std::exchange declared first

#include "server/http_server.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/request_log.h"
#include "server/web_files.h"

namespace valcor::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using reuse_port = asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;

namespace {

constexpr size_t header_limit = 16 * 1024;
constexpr std::string_view upload_path = "/Valcor/image_upload.php";

// Open connections, overall and per address, shared by every event loop. A slot is held by one
// connection for its whole life.
class ConnectionCounts {
public:
    ConnectionCounts(size_t cap, size_t per_address) : cap_(cap), per_address_(per_address) {}

    bool take(const std::string& peer) {
        std::lock_guard lock(mutex_);
        if (open_ >= cap_) return false;
        size_t& mine = by_address_[peer];
        if (mine >= per_address_) {
            if (mine == 0) by_address_.erase(peer);
            return false;
        }
        ++mine;
        ++open_;
        return true;
    }
    void give_back(const std::string& peer) {
        std::lock_guard lock(mutex_);
        --open_;
        auto found = by_address_.find(peer);
        if (found != by_address_.end() && --found->second == 0) by_address_.erase(found);
    }
    // Three quarters of the cap are open: idle connections are let go sooner.
    bool near_cap() const {
        std::lock_guard lock(mutex_);
        return open_ * 4 >= cap_ * 3;
    }

private:
    const size_t cap_, per_address_;
    mutable std::mutex mutex_;
    size_t open_ = 0;
    std::unordered_map<std::string, size_t> by_address_;
};

// The overall cap stays below the descriptor limit, with room for the store's own files and sockets.
size_t cap_for(const Settings& settings, int threads) {
    rlimit limit{};
    size_t cap = settings.max_connections;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        size_t descriptors = static_cast<size_t>(limit.rlim_cur);
        size_t reserve = 32 + 2 * static_cast<size_t>(threads) + 2 * static_cast<size_t>(settings.store_connections);
        cap = std::min(cap, descriptors > 2 * reserve ? descriptors - reserve : descriptors / 2);
    }
    return std::max<size_t>(cap, 1);
}

struct Shared {
    const Settings& settings;
    GameService& service;
    RequestLog& log;
    ConnectionCounts& connections;
    std::atomic<size_t>& upload_bytes;  // bodies of the uploads in flight, reserved by their length
    const WebFiles& web;
};

// The reply as it goes on the wire: status line, the default headers (each replaced by one of the
// reply's own of the same name), the length and the body (none for HEAD, whose length is 0 as the
// body is left out).
std::string reply_text(Reply reply, bool keep_alive, bool head) {
    auto own = [&](std::string_view name) {
        return std::any_of(reply.headers.begin(), reply.headers.end(),
                           [&](const auto& header) { return beast::iequals(header.first, name); });
    };
    std::string text;
    text.reserve(256 + reply.body.size());
    text += "HTTP/1.1 ";
    text += std::to_string(reply.status);
    text += ' ';
    text += std::string_view(http::obsolete_reason(static_cast<http::status>(reply.status)));
    text += "\r\n";
    auto header = [&](std::string_view name, std::string_view value) {
        text += name;
        text += ": ";
        text += value;
        text += "\r\n";
    };
    if (!own("Content-Type")) header("Content-Type", reply.content_type);
    if (!own("Cache-Control")) header("Cache-Control", reply.content_type == "image/jpeg" ? "max-age=86400" : "no-store");
    if (!own("X-Content-Type-Options")) header("X-Content-Type-Options", "nosniff");
    for (const auto& [name, value] : reply.headers) header(name, value);
    if (!keep_alive) header("Connection", "close");
    if (head) reply.body.clear();
    header("Content-Length", std::to_string(reply.body.size()));
    text += "\r\n";
    text += reply.body;
    return text;
}

template <typename Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
public:
    Session(Stream stream, Shared& shared, std::string peer)
        : stream_(std::move(stream)), shared_(shared), peer_(std::move(peer)) {}
    ~Session() {
        release_upload();
        shared_.connections.give_back(peer_);
    }

    void start() {
        // A new connection must begin its request at once: one that sends nothing is dropped as
        // soon as a slow head would be.
        if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
            beast::get_lowest_layer(stream_).expires_after(head_time());
            stream_.async_handshake(ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code error) {
                                        if (!error) self->wait_for_request(self->head_time());
                                    });
        } else {
            wait_for_request(head_time());
        }
    }

private:
    std::chrono::milliseconds head_time() const { return std::chrono::milliseconds(shared_.settings.request_head_ms); }
    std::chrono::milliseconds idle_time() const {
        if (shared_.connections.near_cap()) return std::chrono::milliseconds(shared_.settings.near_cap_keep_alive_ms);
        return std::chrono::seconds(shared_.settings.keep_alive_s);
    }

    // Idle until the first byte of the next request; from then on its head has a short deadline.
    void wait_for_request(std::chrono::milliseconds idle) {
        if (buffer_.size() > 0) return read_head();
        beast::get_lowest_layer(stream_).expires_after(idle);
        stream_.async_read_some(buffer_.prepare(4096),
                                [self = this->shared_from_this()](beast::error_code error, size_t bytes) {
                                    if (error) return self->close();
                                    self->buffer_.commit(bytes);
                                    self->read_head();
                                });
    }

    void read_head() {
        parser_.emplace();
        parser_->header_limit(header_limit);
        parser_->body_limit(shared_.settings.max_upload_bytes + 64 * 1024);
        // A head that came whole in the first read is parsed at once; only one still arriving needs
        // its deadline.
        std::string_view arrived(static_cast<const char*>(buffer_.data().data()), buffer_.size());
        if (arrived.find("\r\n\r\n") == std::string_view::npos) beast::get_lowest_layer(stream_).expires_after(head_time());
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = this->shared_from_this()](beast::error_code error, size_t) {
                                    self->on_head(error);
                                });
    }

    void refuse(int status, std::string why) {
        Reply reply;
        reply.status = status;
        reply.body = "<error>1</error><message>" + why + "</message>";
        reply.endpoint = "-";
        reply.outcome = std::move(why);
        keep_alive_ = false;
        started_ = std::chrono::steady_clock::now();
        method_ = "-";
        send(std::move(reply));
    }

    void on_head(beast::error_code error) {
        if (error == http::error::header_limit) return refuse(431, "request head too large");
        if (error) return close();
        const auto& request = parser_->get();
        std::string_view target = request.target();
        std::string_view path = target.substr(0, target.find('?'));
        bool has_body = parser_->chunked() || parser_->content_length().value_or(0) > 0;
        if (parser_->is_done() || !has_body) return on_request();
        // Only the picture upload takes a body; anything else sent with one is refused before it is read.
        if (path != upload_path || request.method() != http::verb::post) return refuse(413, "no body taken here");
        size_t limit = shared_.settings.max_upload_bytes + 64 * 1024;
        size_t length = parser_->content_length().value_or(limit);
        if (length > limit) return refuse(413, "upload too large");
        // Every upload in flight counts against one budget, so half-sent bodies cannot fill the memory.
        size_t before = shared_.upload_bytes.fetch_add(length);
        if (before + length > shared_.settings.upload_memory_bytes) {
            shared_.upload_bytes.fetch_sub(length);
            return refuse(503, "too many uploads in flight");
        }
        reserved_ = length;
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(shared_.settings.upload_body_s));
        http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code error, size_t) {
            if (error == http::error::body_limit) return self->refuse(413, "upload too large");
            if (error) return self->close();
            self->on_request();
        });
    }

    void on_request() {
        auto& request = parser_->get();
        keep_alive_ = request.keep_alive();
        method_ = std::string(request.method_string());
        started_ = std::chrono::steady_clock::now();
        // Answering and writing the reply have one deadline of their own.
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(60));
        if (WebFiles::serves(request.target())) {
            return send(shared_.web.serve({request.method_string(), request.target(),
                                           request[http::field::accept_encoding], request[http::field::if_none_match]}));
        }
        HttpRequestView view{request.method_string(), request.target(), request[http::field::content_type],
                             request.body(), peer_};
        // The reply may come from another thread; dispatch brings it back to this connection's own.
        auto executor = stream_.get_executor();
        shared_.service.handle(view, [self = this->shared_from_this(), executor](Reply reply) {
            asio::dispatch(executor, [self, reply = std::move(reply)]() mutable { self->send(std::move(reply)); });
        });
    }

    void release_upload() {
        if (reserved_ == 0) return;
        shared_.upload_bytes.fetch_sub(reserved_);
        reserved_ = 0;
    }

    void send(Reply reply) {
        double micros =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started_).count();
        shared_.log.write(peer_, method_, reply, micros);
        wire_ = reply_text(std::move(reply), keep_alive_, method_ == "HEAD");
        asio::async_write(stream_, asio::buffer(wire_),
                          [self = this->shared_from_this()](beast::error_code error, size_t) {
                              // The request, an upload's body included, is let go before the connection idles.
                              self->parser_.reset();
                              self->wire_.clear();
                              self->release_upload();
                              if (error || !self->keep_alive_) return self->close();
                              self->wait_for_request(self->idle_time());
                          });
    }

    void close() {
        beast::error_code ignored;
        if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
            beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(2));
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {
                beast::error_code ignored_too;
                beast::get_lowest_layer(self->stream_).socket().shutdown(tcp::socket::shutdown_both, ignored_too);
            });
        } else {
            stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        }
    }

    Stream stream_;
    Shared& shared_;
    std::string peer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string wire_;  // the reply being written
    bool keep_alive_ = true;
    size_t reserved_ = 0;
    std::string method_;
    std::chrono::steady_clock::time_point started_;
};

class Listener {
public:
    Listener(asio::io_context& context, const tcp::endpoint& endpoint, Shared& shared, ssl::context* tls)
        : context_(context), acceptor_(context), backoff_(context), shared_(shared), tls_(tls) {
        acceptor_.open(endpoint.protocol());
        acceptor_.set_option(asio::socket_base::reuse_address(true));
        acceptor_.set_option(reuse_port(true));
        acceptor_.bind(endpoint);
        acceptor_.listen(asio::socket_base::max_listen_connections);
        acceptor_.non_blocking(true);
        spare_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    ~Listener() {
        if (spare_ >= 0) ::close(spare_);
    }
    int port() const { return acceptor_.local_endpoint().port(); }
    void start() { wait(); }

private:
    void wait() {
        acceptor_.async_wait(tcp::acceptor::wait_read, [this](beast::error_code error) {
            if (error) return;
            // Take every connection that is waiting: accepting one per wake-up starves under load.
            for (;;) {
                beast::error_code accept_error;
                tcp::socket socket(context_);
                acceptor_.accept(socket, accept_error);
                if (accept_error == asio::error::no_descriptors || accept_error.value() == ENFILE) return shed();
                if (accept_error == asio::error::would_block || accept_error == asio::error::try_again) break;
                if (accept_error) continue;  // that connection went away before it was taken
                beast::error_code peer_error;
                auto remote = socket.remote_endpoint(peer_error);
                std::string peer = peer_error ? "?" : remote.address().to_string();
                // Over a cap the connection is closed at once rather than left in the queue.
                if (!shared_.connections.take(peer)) continue;
                socket.set_option(tcp::no_delay(true), accept_error);
                if (tls_) {
                    std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
                        beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), *tls_), shared_,
                        std::move(peer))
                        ->start();
                } else {
                    std::make_shared<Session<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)), shared_,
                                                                 std::move(peer))
                        ->start();
                }
            }
            wait();
        });
    }

    // Out of descriptors: the waiting connection would keep the socket readable and the loop spinning.
    // The spare descriptor makes room to take it and close it; then accepting pauses a moment.
    void shed() {
        if (spare_ >= 0) {
            ::close(spare_);
            int taken = ::accept4(acceptor_.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
            if (taken >= 0) ::close(taken);
            spare_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
        backoff_.expires_after(std::chrono::milliseconds(100));
        backoff_.async_wait([this](beast::error_code error) {
            if (!error) wait();
        });
    }

    asio::io_context& context_;
    tcp::acceptor acceptor_;
    asio::steady_timer backoff_;
    Shared& shared_;
    ssl::context* tls_;
    int spare_ = -1;
};

}  // namespace

struct HttpServer::Impl {
    Impl(const Settings& settings, GameService& service, RequestLog& log, int threads)
        : settings(settings),
          connections(cap_for(settings, threads), settings.max_connections_per_address),
          web(settings.web_dir),
          shared{settings, service, log, connections, upload_bytes, web} {}
    const Settings& settings;
    ConnectionCounts connections;
    std::atomic<size_t> upload_bytes{0};
    WebFiles web;
    Shared shared;
    std::unique_ptr<ssl::context> tls;
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::vector<std::unique_ptr<Listener>> listeners;
    std::vector<std::thread> threads;
    std::unique_ptr<asio::steady_timer> sweep_timer;
    int port = 0;
    bool stopped = false;

    void schedule_sweep() {
        sweep_timer->expires_after(std::chrono::seconds(1));
        sweep_timer->async_wait([this](beast::error_code error) {
            if (error) return;
            shared.log.flush();
            if (++ticks % 60 == 0) shared.service.sweep();
            schedule_sweep();
        });
    }
    int ticks = 0;
};

namespace {
int thread_count(const Settings& settings) {
    if (settings.threads > 0) return settings.threads;
    return static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
}
}  // namespace

HttpServer::HttpServer(const Settings& settings, GameService& service, RequestLog& log)
    : impl_(std::make_unique<Impl>(settings, service, log, thread_count(settings))) {}

HttpServer::~HttpServer() { stop(); }

void HttpServer::start() {
    Impl& impl = *impl_;
    if (!impl.settings.tls_cert.empty()) {
        impl.tls = std::make_unique<ssl::context>(ssl::context::tls_server);
        impl.tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                              ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
        impl.tls->use_certificate_chain_file(impl.settings.tls_cert);
        impl.tls->use_private_key_file(impl.settings.tls_key, ssl::context::pem);
    }
    int threads = thread_count(impl.settings);
    auto address = asio::ip::make_address(impl.settings.listen_host == "localhost" ? "127.0.0.1" : impl.settings.listen_host);
    int port = impl.settings.listen_port;
    for (int i = 0; i < threads; ++i) {
        impl.contexts.push_back(std::make_unique<asio::io_context>(1));
        // The first socket picks the port when 0 was asked for; the others share it.
        impl.listeners.push_back(std::make_unique<Listener>(*impl.contexts.back(), tcp::endpoint(address, static_cast<unsigned short>(port)),
                                                            impl.shared, impl.tls.get()));
        port = impl.listeners.back()->port();
    }
    impl.port = port;
    impl.sweep_timer = std::make_unique<asio::steady_timer>(*impl.contexts.front());
    impl.schedule_sweep();
    for (size_t i = 0; i < impl.contexts.size(); ++i) {
        impl.listeners[i]->start();
        impl.threads.emplace_back([context = impl.contexts[i].get()] {
            auto guard = asio::make_work_guard(*context);
            context->run();
        });
    }
}

int HttpServer::port() const { return impl_->port; }

void HttpServer::stop() {
    Impl& impl = *impl_;
    if (impl.stopped) return;
    impl.stopped = true;
    for (auto& context : impl.contexts) context->stop();
    for (auto& thread : impl.threads) thread.join();
    impl.threads.clear();
    // Replies still coming from the store are posted into the stopped loops, which must outlive them.
    impl.shared.service.drain();
    impl.sweep_timer.reset();
    impl.listeners.clear();
    impl.contexts.clear();
    impl.shared.log.flush();
}

void HttpServer::wait_for_signal(const std::function<void()>& on_report) {
    asio::io_context signals_context;
    asio::signal_set signals(signals_context, SIGINT, SIGTERM, SIGUSR1);
    std::function<void()> wait = [&] {
        signals.async_wait([&](beast::error_code error, int number) {
            if (error || number != SIGUSR1) return;
            if (on_report) on_report();
            wait();
        });
    };
    wait();
    signals_context.run();
}

}  // namespace valcor::server
