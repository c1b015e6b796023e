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
#include <charconv>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/address_limits.h"
#include "server/request_head.h"
#include "server/request_log.h"
#include "server/thread_placement.h"
#include "server/web_files.h"

namespace valcor::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using reuse_port = asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;
// Sockets bound to their loop's own executor type: no type-erased executor on every operation.
using tcp_socket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;

namespace {

// A plain connection's socket, read by `ReadSome` below.
class PlainSocket : public tcp_socket {
public:
    using tcp_socket::tcp_socket;
    asio::detail::epoll_reactor::per_descriptor_data& reactor_data() { return impl_.get_implementation().reactor_data_; }
};

// One read of a plain connection, done by the loop's reactor. Asio tries a read before every wait,
// and after each reply that read finds nothing (the client has not sent its next request yet): a
// failed recv per request. A read that got less than it had room for has emptied the socket, and
// readiness is edge-triggered, so this one tells the reactor so and the next read waits at once.
// The reactor marks the socket worth reading again at every readiness it sees, under its own lock,
// so data that arrives at any moment after this read is not missed.
class ReadSome : public asio::detail::reactor_op {
public:
    using Done = void (*)(void* session, beast::error_code error, size_t bytes);
    ReadSome() : reactor_op(beast::error_code(), &ReadSome::perform, &ReadSome::complete) {}

    // `keep` holds the session until the read is done; its memory holds this read.
    void start(PlainSocket& socket, char* data, size_t size, std::shared_ptr<void> keep, void* session, Done done) {
        fd_ = socket.native_handle();
        data_ = data;
        size_ = size;
        keep_ = std::move(keep);
        session_ = session;
        done_ = done;
        ec_ = beast::error_code();
        bytes_transferred_ = 0;
        auto& context = static_cast<asio::io_context&>(socket.get_executor().context());
        asio::use_service<asio::detail::epoll_reactor>(context).start_op(
            asio::detail::epoll_reactor::read_op, fd_, socket.reactor_data(), this, true, true);
    }

private:
    static status perform(reactor_op* base) {
        auto* read = static_cast<ReadSome*>(base);
        for (;;) {
            ssize_t got = ::recv(read->fd_, read->data_, read->size_, 0);
            if (got > 0) {
                read->bytes_transferred_ = static_cast<size_t>(got);
                return read->bytes_transferred_ < read->size_ ? done_and_exhausted : done;
            }
            if (got == 0) {
                read->ec_ = asio::error::eof;
                return done_and_exhausted;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return not_done;
            read->ec_ = beast::error_code(errno, asio::error::get_system_category());
            return done;
        }
    }
    // Called by the loop when the read is done or cancelled, or without an owner when the loop is
    // destroyed with the read pending: then the session is only let go.
    static void complete(void* owner, asio::detail::operation* base, const beast::error_code&, size_t) {
        auto* read = static_cast<ReadSome*>(base);
        std::shared_ptr<void> keep = std::move(read->keep_);
        if (owner) read->done_(read->session_, read->ec_, read->bytes_transferred_);
    }

    int fd_ = -1;
    char* data_ = nullptr;
    size_t size_ = 0;
    std::shared_ptr<void> keep_;
    void* session_ = nullptr;
    Done done_ = nullptr;
};

constexpr size_t header_limit = 16 * 1024;
constexpr std::string_view upload_path = "/Valcor/image_upload.php";

// Open connections, overall and per address, shared by every event loop. A slot is held by one
// connection for its whole life.
class ConnectionCounts {
public:
    enum class Taken { yes, over_cap, over_address_cap };
    static constexpr size_t over_cap_while_letting_go = 16;
    ConnectionCounts(size_t cap, size_t per_address) : cap_(cap), per_address_(per_address) {}

    Taken take(const std::string& peer) {
        std::lock_guard lock(mutex_);
        auto found = by_address_.find(peer);
        if (found != by_address_.end() && found->second >= per_address_) return Taken::over_address_cap;
        if (open_.load(std::memory_order_relaxed) >= cap_) return Taken::over_cap;
        ++by_address_[peer];
        ++open_;
        return Taken::yes;
    }
    // The slot of an idle connection let go for this one, whose own giving back is still to come: a
    // few such may be over the cap at once, well within the descriptors kept spare.
    bool take_over(const std::string& peer) {
        std::lock_guard lock(mutex_);
        if (open_.load(std::memory_order_relaxed) >= cap_ + over_cap_while_letting_go) return false;
        ++by_address_[peer];
        ++open_;
        return true;
    }
    void give_back(const std::string& peer) {
        std::lock_guard lock(mutex_);
        --open_;
        auto found = by_address_.find(peer);
        if (found != by_address_.end() && --found->second == 0) by_address_.erase(found);
    }
    // Three quarters of the cap are open: idle connections are let go sooner. Asked after every
    // reply, so it reads the count without the lock.
    bool near_cap() const { return open_.load(std::memory_order_relaxed) * 4 >= cap_ * 3; }
    size_t over_near_cap_mark() const {
        const size_t open = open_.load(std::memory_order_relaxed), mark = cap_ * 3 / 4;
        return open > mark ? open - mark : 0;
    }

private:
    const size_t cap_, per_address_;
    std::mutex mutex_;
    std::atomic<size_t> open_{0};
    std::unordered_map<std::string, size_t> by_address_;
};

// The bodies of the uploads in flight, reserved by their length: all of them within one memory
// budget, and only a few from each address, so that one machine's half-sent bodies cannot hold the
// budget and shut everyone else's uploads out.
class UploadsInFlight {
public:
    UploadsInFlight(size_t budget, size_t per_address) : budget_(budget), per_address_(per_address) {}

    bool take(const std::string& peer, size_t bytes) {
        std::lock_guard lock(mutex_);
        if (bytes_ + bytes > budget_) return false;
        size_t& mine = by_address_[peer];
        if (mine >= per_address_) return false;
        ++mine;
        bytes_ += bytes;
        return true;
    }
    void give_back(const std::string& peer, size_t bytes) {
        std::lock_guard lock(mutex_);
        bytes_ -= bytes;
        auto found = by_address_.find(peer);
        if (found != by_address_.end() && --found->second == 0) by_address_.erase(found);
    }

private:
    const size_t budget_, per_address_;
    std::mutex mutex_;
    size_t bytes_ = 0;
    std::unordered_map<std::string, size_t> by_address_;
};

// The overall cap stays below the descriptor limit, with room for the store's own files and sockets
// (the database, its journal files, the log), each loop's own (a listening socket, a spare, the
// reactor's three) and the few connections let in over the cap while idle ones are let go.
size_t cap_for(const Settings& settings, int threads) {
    rlimit limit{};
    size_t cap = settings.max_connections;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        size_t descriptors = static_cast<size_t>(limit.rlim_cur);
        size_t reserve = 48 + ConnectionCounts::over_cap_while_letting_go + 6 * static_cast<size_t>(threads) +
                         2 * static_cast<size_t>(settings.store_connections);
        cap = std::min(cap, descriptors > 2 * reserve ? descriptors - reserve : descriptors / 4);
    }
    return std::max<size_t>(cap, 1);
}

// The connections of one event loop and their deadlines. Setting a deadline is a store of a time;
// the loop's listener sweeps ten times a second and closes the sockets past theirs, so no read or
// write arms a timer of its own. Sessions are linked in and out under the lock, as the last owner
// of one may be a store thread while the loops shut down; the list outlives the loop for that.
class Deadlines {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds sweep_interval{100};
    struct Watched {
        // Atomic, as another loop may bring the deadline of an idle connection forward (relaxed
        // stores, which cost what plain ones do).
        std::atomic<Clock::time_point> deadline{Clock::time_point::max()};
        tcp_socket* socket = nullptr;
        const std::string* peer = nullptr;
        // Since when it waits for the first byte of a request (max: it does not): nothing is lost by
        // closing it then.
        std::atomic<Clock::time_point> idle_since{Clock::time_point::max()};
        bool idle() const { return idle_since.load(std::memory_order_relaxed) != Clock::time_point::max(); }
        std::atomic<bool> in_head{false};  // a request's head is arriving
        Watched* previous = nullptr;
        Watched* next = nullptr;
    };

    void add(Watched& watched) {
        std::lock_guard lock(mutex_);
        watched.next = first_;
        if (first_) first_->previous = &watched;
        else last_ = &watched;
        first_ = &watched;
    }
    void remove(Watched& watched) {
        std::lock_guard lock(mutex_);
        if (watched.previous) watched.previous->next = watched.next;
        else first_ = watched.next;
        if (watched.next) watched.next->previous = watched.previous;
        else last_ = watched.previous;
    }
    // Closing a socket ends the session's pending operation with an error, and with it the session.
    // Near the cap, up to `over_mark` connections idle for longer than `near_cap_idle` go too, the
    // oldest first, however long they were given when they went idle.
    void sweep(size_t over_mark, Clock::duration near_cap_idle) {
        const Clock::time_point now = Clock::now();
        const Clock::time_point idle_since_at_most = now - near_cap_idle;
        std::lock_guard lock(mutex_);
        for (Watched* watched = last_; watched; watched = watched->previous) {
            if (watched->deadline.load(std::memory_order_relaxed) <= now) {
                close(*watched);
            } else if (over_mark > 0 && watched->idle_since.load(std::memory_order_relaxed) <= idle_since_at_most) {
                close(*watched);
                --over_mark;
            }
        }
    }
    // Lets the oldest idle connection (of `peer`, unless null) go to make room for a new one, or
    // failing that the oldest whose head is still arriving with a deadline before `slow_head_due`;
    // false when there is neither. Newer connections are linked in front, so the oldest are found
    // first. On its own loop's thread it is closed at once; from another loop, its deadline is
    // brought forward and that loop's next sweep closes it.
    bool let_one_go(const std::string* peer, Clock::time_point slow_head_due, bool own_loop) {
        std::lock_guard lock(mutex_);
        Watched* slow = nullptr;
        Watched* chosen = nullptr;
        for (Watched* watched = last_; watched && !chosen; watched = watched->previous) {
            if (peer && *watched->peer != *peer) continue;
            if (watched->idle()) chosen = watched;
            else if (!slow && watched->in_head.load(std::memory_order_relaxed) &&
                     watched->deadline.load(std::memory_order_relaxed) < slow_head_due)
                slow = watched;
        }
        if (!chosen) chosen = slow;
        if (!chosen) return false;
        chosen->idle_since.store(Clock::time_point::max(), std::memory_order_relaxed);
        chosen->in_head.store(false, std::memory_order_relaxed);
        if (own_loop) close(*chosen);
        else chosen->deadline.store(Clock::time_point::min(), std::memory_order_relaxed);
        return true;
    }

private:
    static void close(Watched& watched) {
        watched.deadline.store(Clock::time_point::max(), std::memory_order_relaxed);
        watched.idle_since.store(Clock::time_point::max(), std::memory_order_relaxed);
        beast::error_code ignored;
        watched.socket->close(ignored);
    }

    std::mutex mutex_;
    Watched* first_ = nullptr;
    Watched* last_ = nullptr;
};

struct Shared {
    const Settings& settings;
    GameService& service;
    RequestLog& log;
    ConnectionCounts& connections;
    UploadsInFlight& uploads;
    const WebFiles& web;
    std::vector<Deadlines*> every_loop;  // the connections of each loop, for making room at a cap
};

// The reply as it goes on the wire: status line, the default headers (each replaced by one of the
// reply's own of the same name), the length and the body (none for HEAD, whose length is 0 as the
// body is left out).
void append_reply(std::string& text, const Reply& reply, bool keep_alive, bool head) {
    auto own = [&](std::string_view name) {
        return std::any_of(reply.headers.begin(), reply.headers.end(),
                           [&](const auto& header) { return beast::iequals(header.first, name); });
    };
    auto number = [&](size_t value) {
        char digits[24];
        auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
        text.append(digits, end);
    };
    text += "HTTP/1.1 ";
    number(static_cast<size_t>(reply.status));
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
    text += "Content-Length: ";
    number(head ? 0 : reply.body.size());
    text += "\r\n\r\n";
    if (!head) text += reply.body;
}

// A picture upload's body is read by Beast's parser, which takes the request again from its head.
struct UploadReading {
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
};

template <typename Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
public:
    Session(Stream stream, Shared& shared, Deadlines& deadlines, asio::io_context& context, std::string peer)
        : stream_(std::move(stream)), shared_(shared), deadlines_(deadlines), context_(context), peer_(std::move(peer)) {
        watched_.socket = &beast::get_lowest_layer(stream_);
        watched_.peer = &peer_;
        deadlines_.add(watched_);
    }
    ~Session() {
        deadlines_.remove(watched_);
        release_upload();
        shared_.connections.give_back(peer_);
    }

    void start() {
        // A new connection must begin its request at once: one that sends nothing is dropped as
        // soon as a slow head would be.
        if constexpr (tls) {
            expire_after(head_time());
            stream_.async_handshake(ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code error) {
                                        if (!error) self->wait_for_request(self->head_time());
                                    });
        } else {
            wait_for_request(head_time());
        }
    }

private:
    static constexpr bool tls = std::is_same_v<Stream, beast::ssl_stream<PlainSocket>>;

    std::chrono::milliseconds head_time() const { return std::chrono::milliseconds(shared_.settings.request_head_ms); }
    std::chrono::milliseconds idle_time() const {
        if (shared_.connections.near_cap()) return std::chrono::milliseconds(shared_.settings.near_cap_keep_alive_ms);
        return std::chrono::seconds(shared_.settings.keep_alive_s);
    }
    void expire_after(std::chrono::steady_clock::duration time) {
        watched_.deadline.store(std::chrono::steady_clock::now() + time, std::memory_order_relaxed);
    }
    std::string_view received() const { return std::string_view(buffer_.data(), received_); }

    // Idle until the first byte of the next request; from then on its head has a short deadline.
    void wait_for_request(std::chrono::milliseconds idle) {
        if (received_ > 0) {
            watched_.in_head.store(true, std::memory_order_relaxed);
            expire_after(head_time());
            return read_head();
        }
        const auto now = std::chrono::steady_clock::now();
        watched_.deadline.store(now + idle, std::memory_order_relaxed);
        watched_.idle_since.store(now, std::memory_order_relaxed);
        read_more([](Session& self) {
            self.watched_.idle_since.store(Deadlines::Clock::time_point::max(), std::memory_order_relaxed);
            self.watched_.in_head.store(true, std::memory_order_relaxed);
            self.expire_after(self.head_time());
            self.read_head();
        });
    }

    // More of the head, never past its limit.
    template <typename Then>
    void read_more(Then then) {
        if (buffer_.size() == received_) buffer_.resize(std::min(header_limit, std::max<size_t>(4096, 2 * buffer_.size())));
        if constexpr (tls) {
            stream_.async_read_some(asio::buffer(buffer_.data() + received_, buffer_.size() - received_),
                                    [self = this->shared_from_this(), then](beast::error_code error, size_t bytes) {
                                        if (error) return self->close();
                                        self->received_ += bytes;
                                        then(*self);
                                    });
        } else {
            static_assert(std::is_empty_v<Then>, "the next step is a plain function of the session");
            reading_.start(stream_, buffer_.data() + received_, buffer_.size() - received_, this->shared_from_this(),
                           this, [](void* session, beast::error_code error, size_t bytes) {
                               Session& self = *static_cast<Session*>(session);
                               if (error) return self.close();
                               self.received_ += bytes;
                               Then()(self);
                           });
        }
    }

    void read_head() {
        size_t size = request_head_size(received(), searched_);
        if (size == std::string_view::npos) {
            searched_ = received_;
            if (received_ >= header_limit) return refuse(431, "request head too large");
            return read_more([](Session& self) { self.read_head(); });
        }
        searched_ = 0;
        watched_.in_head.store(false, std::memory_order_relaxed);
        if (size > header_limit) return refuse(431, "request head too large");
        if (!read_request_head(received().substr(0, size), head_)) return close();
        on_head();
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

    void on_head() {
        std::string_view path = head_.target.substr(0, head_.target.find('?'));
        if (!head_.chunked && head_.content_length == 0) return on_request({});
        // Only the picture upload takes a body; anything else sent with one is refused before it is read.
        if (path != upload_path || head_.method != "POST") return refuse(413, "no body taken here");
        size_t limit = shared_.settings.max_upload_bytes + 64 * 1024;
        size_t length = head_.chunked ? limit : head_.content_length;
        if (length > limit) return refuse(413, "upload too large");
        if (!shared_.uploads.take(peer_, length)) return refuse(503, "too many uploads in flight");
        reserved_ = length;
        expire_after(std::chrono::seconds(shared_.settings.upload_body_s));
        upload_ = std::make_unique<UploadReading>();
        upload_->parser.header_limit(header_limit);
        upload_->parser.body_limit(limit);
        auto arrived = upload_->buffer.prepare(received_);
        std::memcpy(arrived.data(), buffer_.data(), received_);
        upload_->buffer.commit(received_);
        http::async_read(stream_, upload_->buffer, upload_->parser,
                         [self = this->shared_from_this()](beast::error_code error, size_t) {
                             if (error == http::error::body_limit) return self->refuse(413, "upload too large");
                             if (error) return self->close();
                             self->on_request(self->upload_->parser.get().body());
                         });
    }

    void on_request(std::string_view body) {
        keep_alive_ = head_.keep_alive;
        method_ = head_.method;
        started_ = std::chrono::steady_clock::now();
        // Answering and writing the reply have one deadline of their own.
        expire_after(std::chrono::seconds(60));
        if (WebFiles::serves(head_.target))
            return send(shared_.web.serve({head_.method, head_.target, head_.accept_encoding, head_.if_none_match}));
        HttpRequestView view{head_.method, head_.target, head_.content_type, body, peer_};
        // The session is kept by `answering_` until the reply comes, perhaps from another thread;
        // dispatch brings it back to this connection's own.
        answering_ = this->shared_from_this();
        shared_.service.handle(view, [this](Reply reply) {
            asio::dispatch(context_.get_executor(), [self = std::move(answering_), reply = std::move(reply)]() mutable {
                self->send(std::move(reply));
            });
        });
    }

    void release_upload() {
        if (reserved_ == 0) return;
        shared_.uploads.give_back(peer_, reserved_);
        reserved_ = 0;
    }

    // The bytes after the request answered are the start of the next one.
    void drop_request() {
        if (upload_) {
            auto rest = upload_->buffer.data();
            if (rest.size() > buffer_.size()) buffer_.resize(rest.size());
            std::memcpy(buffer_.data(), rest.data(), rest.size());
            received_ = rest.size();
            upload_.reset();
        } else {
            size_t used = std::min(head_.size, received_);
            std::memmove(buffer_.data(), buffer_.data() + used, received_ - used);
            received_ -= used;
        }
        head_ = RequestHead{};
    }

    void send(Reply reply) {
        double micros =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started_).count();
        shared_.log.write(peer_, method_, reply, micros);
        wire_.clear();
        append_reply(wire_, reply, keep_alive_, method_ == "HEAD");
        size_t sent = 0;
        if constexpr (!tls) {
            // A reply nearly always fits in the socket's buffer: it is sent at once, without an
            // operation of the loop; only what the socket did not take is left to one.
            ssize_t wrote = ::send(stream_.native_handle(), wire_.data(), wire_.size(), MSG_NOSIGNAL);
            if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return replied(beast::error_code(errno, asio::error::get_system_category()), true);
            if (wrote > 0) sent = static_cast<size_t>(wrote);
            if (sent == wire_.size()) return replied({}, true);
        }
        asio::async_write(stream_, asio::buffer(wire_.data() + sent, wire_.size() - sent),
                          [self = this->shared_from_this()](beast::error_code error, size_t) { self->replied(error, false); });
    }

    // `at_once`: the reply was sent within the request's own handling, which goes on in this call.
    void replied(beast::error_code error, bool at_once) {
        // The request, an upload's body included, is let go before the connection idles.
        drop_request();
        release_upload();
        if (error || !keep_alive_) return close();
        // A request already received after this one is answered from the loop, so that a client's
        // pipelined requests do not nest one call within the last.
        if (at_once && received_ > 0) {
            return asio::post(context_.get_executor(),
                              [self = this->shared_from_this()] { self->wait_for_request(self->idle_time()); });
        }
        wait_for_request(idle_time());
    }

    void close() {
        beast::error_code ignored;
        if constexpr (tls) {
            expire_after(std::chrono::seconds(2));
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {
                beast::error_code ignored_too;
                beast::get_lowest_layer(self->stream_).shutdown(tcp::socket::shutdown_both, ignored_too);
            });
        } else {
            stream_.shutdown(tcp::socket::shutdown_send, ignored);
        }
    }

    Stream stream_;
    ReadSome reading_;  // a plain connection's read; unused with TLS
    Shared& shared_;
    Deadlines& deadlines_;
    asio::io_context& context_;
    Deadlines::Watched watched_;
    std::string peer_;
    std::vector<char> buffer_;  // received bytes: the request's head and what follows it
    size_t received_ = 0;
    size_t searched_ = 0;  // bytes already searched for the end of the head
    RequestHead head_;
    std::unique_ptr<UploadReading> upload_;
    std::shared_ptr<Session> answering_;
    std::string wire_;  // the reply being written; its memory is kept for the next
    bool keep_alive_ = true;
    size_t reserved_ = 0;
    std::string_view method_;  // in the received bytes, or "-"
    std::chrono::steady_clock::time_point started_;
};

class Listener {
public:
    Listener(asio::io_context& context, const tcp::endpoint& endpoint, Shared& shared, Deadlines& deadlines,
             ssl::context* tls)
        : context_(context), acceptor_(context), backoff_(context), sweep_timer_(context), shared_(shared),
          deadlines_(deadlines), tls_(tls) {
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
    void start() {
        wait();
        sweep();
    }

private:
    void sweep() {
        sweep_timer_.expires_after(Deadlines::sweep_interval);
        sweep_timer_.async_wait([this](beast::error_code error) {
            if (error) return;
            // Each loop lets go of its share of the connections over the mark.
            const size_t loops = shared_.every_loop.size();
            deadlines_.sweep((shared_.connections.over_near_cap_mark() + loops - 1) / loops,
                             std::chrono::milliseconds(shared_.settings.near_cap_keep_alive_ms));
            sweep();
        });
    }

    void wait() {
        acceptor_.async_wait(tcp::acceptor::wait_read, [this](beast::error_code error) {
            if (error) return;
            // Take every connection that is waiting: accepting one per wake-up starves under load.
            for (;;) {
                beast::error_code accept_error;
                PlainSocket socket(context_);
                acceptor_.accept(socket, accept_error);
                if (accept_error == asio::error::no_descriptors || accept_error.value() == ENFILE) return shed();
                if (accept_error == asio::error::would_block || accept_error == asio::error::try_again) break;
                if (accept_error) continue;  // that connection went away before it was taken
                beast::error_code peer_error;
                auto remote = socket.remote_endpoint(peer_error);
                std::string peer = peer_error ? "?" : address_key(remote.address().to_string());
                if (!admit(peer)) continue;
                socket.set_option(tcp::no_delay(true), accept_error);
                if (tls_) {
                    std::make_shared<Session<beast::ssl_stream<PlainSocket>>>(
                        beast::ssl_stream<PlainSocket>(std::move(socket), *tls_), shared_, deadlines_, context_,
                        std::move(peer))
                        ->start();
                } else {
                    // Reads are made on the descriptor itself (`ReadSome`).
                    socket.non_blocking(true, accept_error);
                    std::make_shared<Session<PlainSocket>>(std::move(socket), shared_, deadlines_, context_,
                                                           std::move(peer))
                        ->start();
                }
            }
            wait();
        });
    }

    // At a cap, the oldest idle connection (of the same address, at its cap) makes room: it loses
    // nothing, and a flood of idle sockets cannot shut newcomers out until it times out. Failing that,
    // the oldest whose head has been trickling in for over a second does. Otherwise the newcomer is
    // closed at once rather than left in the queue. A search that found
    // nothing is not repeated for a moment, so that a flood of busy connections costs no scan each.
    bool admit(const std::string& peer) {
        using Taken = ConnectionCounts::Taken;
        const Taken taken = shared_.connections.take(peer);
        if (taken == Taken::yes) return true;
        const bool own = taken == Taken::over_address_cap;
        auto& no_idle_until = own ? no_idle_of_address_until_ : no_idle_until_;
        const auto now = std::chrono::steady_clock::now();
        if (now < no_idle_until) return false;
        if (!shared_.connections.take_over(peer)) return false;
        const std::string* whose = own ? &peer : nullptr;
        // A head that has taken a second is far slower than any phone's, which sends it in one packet.
        const auto slow_head_due = now + std::chrono::milliseconds(shared_.settings.request_head_ms) - std::chrono::seconds(1);
        bool room = deadlines_.let_one_go(whose, slow_head_due, true);
        for (Deadlines* other : shared_.every_loop) {
            if (room) break;
            if (other != &deadlines_) room = other->let_one_go(whose, slow_head_due, false);
        }
        if (!room) {
            shared_.connections.give_back(peer);
            no_idle_until = now + std::chrono::milliseconds(10);
            return false;
        }
        return true;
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
    asio::steady_timer sweep_timer_;
    Shared& shared_;
    Deadlines& deadlines_;
    ssl::context* tls_;
    int spare_ = -1;
    std::chrono::steady_clock::time_point no_idle_until_, no_idle_of_address_until_;
};

}  // namespace

struct HttpServer::Impl {
    Impl(const Settings& settings, GameService& service, RequestLog& log, int threads)
        : settings(settings),
          connections(cap_for(settings, threads), settings.max_connections_per_address),
          uploads(settings.upload_memory_bytes, settings.uploads_per_address),
          web(settings.web_dir),
          shared{settings, service, log, connections, uploads, web, {}} {}
    const Settings& settings;
    ConnectionCounts connections;
    UploadsInFlight uploads;
    WebFiles web;
    Shared shared;
    std::unique_ptr<ssl::context> tls;
    // Before the loops: their sessions, let go as the loops are destroyed, still unlink themselves.
    std::vector<std::unique_ptr<Deadlines>> deadlines;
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
        impl.deadlines.push_back(std::make_unique<Deadlines>());
        impl.shared.every_loop.push_back(impl.deadlines.back().get());
        // The first socket picks the port when 0 was asked for; the others share it.
        impl.listeners.push_back(std::make_unique<Listener>(*impl.contexts.back(), tcp::endpoint(address, static_cast<unsigned short>(port)),
                                                            impl.shared, *impl.deadlines.back(), impl.tls.get()));
        port = impl.listeners.back()->port();
    }
    impl.port = port;
    impl.sweep_timer = std::make_unique<asio::steady_timer>(*impl.contexts.front());
    impl.schedule_sweep();
    const std::vector<int> cores = loop_cores(allowed_cores(), machine_cores(), threads);
    for (size_t i = 0; i < impl.contexts.size(); ++i) {
        impl.listeners[i]->start();
        impl.threads.emplace_back([context = impl.contexts[i].get(), i, core = cores.empty() ? -1 : cores[i]] {
            name_this_thread("valcor-loop-" + std::to_string(i));
            if (core >= 0) keep_this_thread_on(core);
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
    impl.deadlines.clear();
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
