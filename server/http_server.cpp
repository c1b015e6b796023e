#include <utility>  // Boost 1.74's asio awaitable support needs std::exchange declared first

#include "server/http_server.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <chrono>
#include <condition_variable>
#include <thread>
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

struct Shared {
    const Settings& settings;
    GameService& service;
    RequestLog& log;
    const WebFiles& web;
};

template <typename Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
public:
    Session(Stream stream, Shared& shared, std::string peer)
        : stream_(std::move(stream)), shared_(shared), peer_(std::move(peer)) {}

    void start() {
        if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
            beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(15));
            stream_.async_handshake(ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code error) {
                                        if (!error) self->read();
                                    });
        } else {
            read();
        }
    }

private:
    void read() {
        parser_.emplace();
        parser_->header_limit(header_limit);
        parser_->body_limit(shared_.settings.max_upload_bytes + 64 * 1024);
        beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(shared_.settings.keep_alive_s));
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code error, size_t) { self->on_read(error); });
    }

    void on_read(beast::error_code error) {
        if (error == http::error::header_limit || error == http::error::body_limit) {
            Reply reply;
            reply.status = error == http::error::header_limit ? 431 : 413;
            reply.body = "<error>1</error><message>request too large</message>";
            reply.endpoint = "-";
            reply.outcome = "request too large";
            keep_alive_ = false;
            started_ = std::chrono::steady_clock::now();
            method_ = "-";
            return send(std::move(reply));
        }
        if (error) return close();
        auto& request = parser_->get();
        keep_alive_ = request.keep_alive();
        method_ = std::string(request.method_string());
        started_ = std::chrono::steady_clock::now();
        if (WebFiles::serves(request.target())) {
            return send(shared_.web.serve({request.method_string(), request.target(),
                                           request[http::field::accept_encoding], request[http::field::if_none_match]}));
        }
        HttpRequestView view{request.method_string(), request.target(), request[http::field::content_type],
                             request.body(), peer_};
        // The reply may come from the store's writer thread; dispatch brings it back to this
        // connection's own thread.
        auto executor = stream_.get_executor();
        shared_.service.handle(view, [self = this->shared_from_this(), executor](Reply reply) {
            asio::dispatch(executor, [self, reply = std::move(reply)]() mutable { self->send(std::move(reply)); });
        });
    }

    void send(Reply reply) {
        double micros =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started_).count();
        shared_.log.write(peer_, method_, reply, micros);
        response_.emplace();
        response_->version(11);
        response_->result(static_cast<http::status>(reply.status));
        response_->set(http::field::content_type, reply.content_type);
        response_->set(http::field::cache_control, reply.content_type == "image/jpeg" ? "max-age=86400" : "no-store");
        response_->set("X-Content-Type-Options", "nosniff");
        for (const auto& [name, value] : reply.headers) response_->set(name, value);
        response_->keep_alive(keep_alive_);
        if (method_ != "HEAD") response_->body() = std::move(reply.body);
        response_->prepare_payload();
        http::async_write(stream_, *response_,
                          [self = this->shared_from_this()](beast::error_code error, size_t) {
                              if (error || !self->keep_alive_) return self->close();
                              self->read();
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
    std::optional<http::response<http::string_body>> response_;
    bool keep_alive_ = true;
    std::string method_;
    std::chrono::steady_clock::time_point started_;
};

class Listener {
public:
    Listener(asio::io_context& context, const tcp::endpoint& endpoint, Shared& shared, ssl::context* tls)
        : context_(context), acceptor_(context), shared_(shared), tls_(tls) {
        acceptor_.open(endpoint.protocol());
        acceptor_.set_option(asio::socket_base::reuse_address(true));
        acceptor_.set_option(reuse_port(true));
        acceptor_.bind(endpoint);
        acceptor_.listen(asio::socket_base::max_listen_connections);
        acceptor_.non_blocking(true);
    }
    int port() const { return acceptor_.local_endpoint().port(); }
    void start() { wait(); }
    void stop() {
        beast::error_code ignored;
        acceptor_.close(ignored);
    }

private:
    void wait() {
        acceptor_.async_wait(tcp::acceptor::wait_read, [this](beast::error_code error) {
            if (error) return;
            // Take every connection that is waiting: accepting one per wake-up starves under load.
            for (;;) {
                beast::error_code accept_error;
                tcp::socket socket(context_);
                acceptor_.accept(socket, accept_error);
                if (accept_error) break;
                socket.set_option(tcp::no_delay(true), accept_error);
                beast::error_code peer_error;
                auto remote = socket.remote_endpoint(peer_error);
                std::string peer = peer_error ? "?" : remote.address().to_string();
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

    asio::io_context& context_;
    tcp::acceptor acceptor_;
    Shared& shared_;
    ssl::context* tls_;
};

}  // namespace

struct HttpServer::Impl {
    Impl(const Settings& settings, GameService& service, RequestLog& log)
        : settings(settings), web(settings.web_dir), shared{settings, service, log, web} {}
    const Settings& settings;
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

HttpServer::HttpServer(const Settings& settings, GameService& service, RequestLog& log)
    : impl_(std::make_unique<Impl>(settings, service, log)) {}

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
    int threads = impl.settings.threads;
    if (threads <= 0) threads = static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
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
