#include "http/server.hpp"

#include "support/ascii.hpp"

#include <atomic>
#include <boost/asio/error.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <fmt/format.h>
#include <optional>
#include <random>
#include <sys/socket.h>

namespace nox::service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {
class Session;
}

struct Server::Shared {
    Shared(const ServerConfig& config, const Router& router_, AccessLog& log_,
           Authenticator authenticator_, std::string prefix)
        : limits(config.limits), router(router_), log(log_),
          authenticator(std::move(authenticator_)), cors(config.allowed_origins),
          rate_limiter(config.limits.requests_per_second), request_id_prefix(std::move(prefix)) {}

    const ServerLimits limits;
    const Router& router;
    AccessLog& log;
    const Authenticator authenticator;
    const CorsPolicy cors;
    RateLimiter rate_limiter;
    WebSocketSessions websockets;
    OpenConnections<Session> sessions;
    const std::string request_id_prefix;
    std::atomic<std::uint64_t> next_request{1};
    // Set when the server stops: answers in progress end their connection.
    std::atomic<bool> stopping{false};
    std::atomic<std::uint64_t> internal_errors{0};

    // "<prefix>-<12 hexadecimal digits>"
    void new_request_id(std::string& id) {
        static constexpr char digits[] = "0123456789abcdef";
        auto number = next_request.fetch_add(1, std::memory_order_relaxed);
        id.assign(request_id_prefix);
        id.append(13, '-');
        for (std::size_t i = id.size() - 1; i > request_id_prefix.size(); --i, number >>= 4)
            id[i] = digits[number & 15];
    }
};

namespace {

bool acceptable_request_id(std::string_view id) {
    if (id.empty() || id.size() > 128)
        return false;
    return std::ranges::all_of(id, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
               c == ':';
    });
}

// A quality value of zero ("q=0", "q=0.0", "q=0.000") refuses the coding.
bool zero_quality(std::string_view parameters) {
    for (std::size_t at = 0; at < parameters.size();) {
        const auto end = std::min(parameters.find(';', at), parameters.size());
        const auto parameter = trim_ascii_space(parameters.substr(at, end - at));
        at = end + 1;
        if (parameter.size() < 2 || (parameter[0] != 'q' && parameter[0] != 'Q') ||
            parameter[1] != '=')
            continue;
        const auto value = parameter.substr(2);
        return !value.empty() && value[0] == '0' &&
               value.find_first_not_of("0.", 1) == std::string_view::npos;
    }
    return false;
}

// "gzip" (or "*") listed with a quality above zero.
bool accepts_gzip(std::string_view accept_encoding) {
    for (std::size_t at = 0; at < accept_encoding.size();) {
        const auto end = std::min(accept_encoding.find(',', at), accept_encoding.size());
        const auto entry = accept_encoding.substr(at, end - at);
        at = end + 1;
        const auto semicolon = std::min(entry.find(';'), entry.size());
        const auto coding = trim_ascii_space(entry.substr(0, semicolon));
        if (beast::iequals(coding, "gzip") || coding == "*")
            return !zero_quality(entry.substr(semicolon));
    }
    return false;
}

// Only "chunked" is understood: a body in any other coding (or a list of codings) has no
// length this server can know, so the request must be refused rather than its body read as the
// next request.
bool supported_transfer_encoding(const http::fields& fields) {
    const auto count = fields.count(http::field::transfer_encoding);
    return count == 0 ||
           (count == 1 && beast::iequals(fields[http::field::transfer_encoding], "chunked"));
}

// The target as the access log keeps it: the value of a `token` query parameter (a room's join
// token travels there, since a browser's WebSocket cannot send headers) is left out, and bytes
// outside printable ASCII are percent-encoded so that every line stays valid UTF-8.
void loggable_target(std::string_view target, std::string& out) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out.clear();
    for (const char c : target) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7f) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 15]);
        }
    }
    const auto question = out.find('?');
    if (question == std::string::npos)
        return;
    for (auto at = question; at < out.size();) {
        const auto end = std::min(out.find('&', at + 1), out.size());
        if (out.compare(at + 1, 6, "token=") == 0)
            out.replace(at + 7, end - at - 7, "-");
        at = out.find('&', at + 1);
    }
}

// The Date header's value, formatted again only when the second changes.
class HttpDate {
  public:
    std::string_view now() {
        const auto second = std::time(nullptr);
        if (second != second_) {
            std::tm parts{};
            gmtime_r(&second, &parts);
            length_ =
                std::strftime(text_.data(), text_.size(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
            second_ = second;
        }
        return {text_.data(), length_};
    }

  private:
    std::array<char, 40> text_{};
    std::size_t length_ = 0;
    std::time_t second_ = -1;
};

class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(tcp::socket socket, asio::io_context& loop, Server::Shared& shared)
        : socket_(std::move(socket)), loop_(loop), timer_(socket_.get_executor()), shared_(shared),
          // Beast does not count a chunked body's trailer against the header limit; bounding
          // what is buffered ahead of the parser does.
          buffer_(shared.limits.header_bytes) {
        beast::error_code ignored;
        const auto peer = socket_.remote_endpoint(ignored);
        client_ = ignored ? std::string("unknown") : peer.address().to_string();
        socket_.set_option(tcp::no_delay(true), ignored);
    }

    ~Session() { shared_.sessions.remove(this); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    asio::any_io_executor executor() { return socket_.get_executor(); }

    void start() {
        shared_.sessions.add(shared_from_this());
        // Accepted just as the server began to stop: it was not among those told to finish.
        if (shared_.stopping)
            return close();
        deadline_ = std::chrono::steady_clock::now() + shared_.limits.request_timeout;
        watch();
        read();
    }

    // The server stops: a connection waiting for a request closes now; one reading or
    // answering a request finishes it and then closes.
    void finish_and_close() {
        asio::post(socket_.get_executor(), [self = shared_from_this()] {
            if (!self->answering_ && !(self->parser_ && self->parser_->got_some()))
                self->close();
        });
    }

  private:
    // One timer per connection instead of one per operation: it wakes at the deadline, and
    // closes the connection unless a later request or answer has moved the deadline on.
    void watch() {
        timer_.expires_at(deadline_);
        timer_.async_wait([self = shared_from_this()](beast::error_code error) {
            if (error || self->closed_)
                return;
            if (std::chrono::steady_clock::now() >= self->deadline_)
                return self->close();
            self->watch();
        });
    }

    void read() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(shared_.limits.header_bytes));
        // The body's limit is the route's, known once the head is read.
        parser_->body_limit(boost::none);
        // A request must arrive whole within the timeout; so must the next one on a kept-alive
        // connection.
        deadline_ = std::chrono::steady_clock::now() + shared_.limits.request_timeout;
        http::async_read_header(
            socket_, buffer_, *parser_,
            beast::bind_front_handler(&Session::on_read_header, shared_from_this()));
    }

    // A body longer than its route takes is refused from the announced length, before it is
    // read; a chunked one as soon as it grows past the limit.
    void on_read_header(beast::error_code error, std::size_t) {
        if (error || parser_->is_done())
            return on_read(error, 0);
        const auto limit = body_limit(parser_->get());
        if (const auto length = parser_->content_length(); length && *length > limit)
            return on_read(http::error::body_limit, 0);
        parser_->body_limit(limit);
        http::async_read(socket_, buffer_, *parser_,
                         beast::bind_front_handler(&Session::on_read, shared_from_this()));
    }

    std::size_t body_limit(const http::request_header<>& head) const {
        const std::string_view target = head.target();
        const auto match = shared_.router.find(head.method(), target.substr(0, target.find('?')));
        return match.route && match.route->body_bytes != 0 ? match.route->body_bytes
                                                           : shared_.limits.body_bytes;
    }

    void on_read(beast::error_code error, std::size_t) {
        if (closed_ || error == http::error::end_of_stream || error == asio::error::eof ||
            error == asio::error::connection_reset || error == asio::error::operation_aborted)
            return close();
        started_ = std::chrono::steady_clock::now();
        if (error == http::error::body_limit)
            return refuse(413, "request body is too large");
        if (error == http::error::header_limit || error == http::error::buffer_overflow)
            return refuse(431, "request headers are too large");
        if (error)
            return refuse(400, "malformed request");
        if (!supported_transfer_encoding(parser_->get()))
            return refuse(400, "unsupported transfer encoding");
        answer(parser_->release());
    }

    // A request that cannot be read on: answer, then close.
    void refuse(unsigned status, std::string_view message) {
        answering_ = true;
        head_only_ = false;
        shared_.new_request_id(request_id_);
        method_ = "-";
        target_ = "-";
        send(status,
             make_payload("application/json", error_body(status, message, request_id_), false), {},
             false, false);
    }

    void answer(http::request<http::string_body> raw) {
        answering_ = true;
        Request request;
        request.method = raw.method();
        // HEAD is answered as GET without the body.
        head_only_ = request.method == http::verb::head;
        const std::string_view target = raw.target();
        const auto question = target.find('?');
        request.path = std::string(target.substr(0, question));
        if (question != std::string_view::npos)
            request.query = parse_query(target.substr(question + 1));
        const std::string_view sent_id = raw["X-Request-ID"];
        if (acceptable_request_id(sent_id))
            request_id_.assign(sent_id);
        else
            shared_.new_request_id(request_id_);
        request.request_id = request_id_;
        request.client = client_;
        request.authorization = std::string(raw[http::field::authorization]);
        request.body = std::move(raw.body());
        method_.assign(raw.method_string());
        loggable_target(target.substr(0, 512), target_);
        version_ = raw.version();

        const std::string_view origin = raw[http::field::origin];
        const bool keep_alive = raw.keep_alive();
        const bool gzip_ok = accepts_gzip(raw[http::field::accept_encoding]);

        if (!shared_.rate_limiter.allow(client_, started_))
            return fail(429, "too many requests, slow down", origin, keep_alive,
                        {{"Retry-After", "1"}});
        if (request.method == http::verb::options) {
            const auto preflight_method = shared_.router.find(
                http::string_to_verb(raw[http::field::access_control_request_method]),
                request.path);
            auto headers = shared_.cors.preflight_headers(
                origin, raw[http::field::access_control_request_method],
                raw[http::field::access_control_request_headers],
                preflight_method.route && preflight_method.route->open_to_every_origin);
            if (headers.empty())
                return fail(403, "cross-origin request not permitted", origin, keep_alive);
            return send(204, make_payload("", "", false), std::move(headers), keep_alive, false);
        }
        if (beast::websocket::is_upgrade(raw))
            return upgrade(std::move(raw), std::move(request));
        auto match =
            shared_.router.find(head_only_ ? http::verb::get : request.method, request.path);
        if (!match.route) {
            if (match.path_known)
                return fail(405, "method not allowed", origin, keep_alive);
            if (shared_.router.find_websocket(request.path).route)
                return fail(426, "this path takes WebSocket connections only", origin, keep_alive,
                            {{"Upgrade", "websocket"}});
            return fail(404, "no such path", origin, keep_alive);
        }
        const Route& route = *match.route;
        request.parameters = std::move(match.parameters);
        if (auto refused = authenticate(request, route.access))
            return fail(refused->status, refused->message, origin, keep_alive);
        if (route.deferred_handler)
            return answer_later(route, std::move(request), origin, keep_alive, gzip_ok);
        std::expected<Answer, HttpError> result;
        try {
            result = route.handler(request);
        } catch (...) {
            ++shared_.internal_errors;
            result = std::unexpected(HttpError{500, "internal error"});
        }
        deliver(std::move(result), origin, route.open_to_every_origin, keep_alive, gzip_ok);
    }

    // The reply comes back to this connection's thread; until then the connection only waits.
    void answer_later(const Route& route, Request request, std::string_view origin, bool keep_alive,
                      bool gzip_ok) {
        auto replied = std::make_shared<std::atomic<bool>>(false);
        Reply reply = [self = shared_from_this(), replied, origin = std::string(origin),
                       open = route.open_to_every_origin, keep_alive,
                       gzip_ok](std::expected<Answer, HttpError> result) {
            if (replied->exchange(true))
                return;
            asio::post(self->socket_.get_executor(), [self, result = std::move(result), origin,
                                                      open, keep_alive, gzip_ok]() mutable {
                if (self->closed_)
                    return;
                self->deliver(std::move(result), origin, open, keep_alive, gzip_ok);
            });
        };
        try {
            route.deferred_handler(std::move(request), reply);
        } catch (...) {
            ++shared_.internal_errors;
            reply(std::unexpected(HttpError{500, "internal error"}));
        }
    }

    void deliver(std::expected<Answer, HttpError> result, std::string_view origin,
                 bool open_to_every_origin, bool keep_alive, bool gzip_ok) {
        if (!result)
            return fail(result.error().status, result.error().message, origin, keep_alive);
        auto headers = shared_.cors.answer_headers(origin, open_to_every_origin);
        for (auto& header : result->headers)
            headers.push_back(std::move(header));
        send(result->status, std::move(result->payload), std::move(headers), keep_alive, gzip_ok);
    }

    // The refusal, if the route's access is not granted; fills in the principal otherwise.
    std::optional<HttpError> authenticate(Request& request, Access access) {
        if (access == Access::anyone)
            return std::nullopt;
        if (!shared_.authenticator)
            return HttpError{401, "sign-in required"};
        auto principal = shared_.authenticator(request, access);
        if (!principal)
            return principal.error();
        request.principal = std::move(*principal);
        return std::nullopt;
    }

    // A WebSocket handshake: the route's origin and access rules first, then its handler, which
    // may still refuse with an HTTP error; a failed upgrade closes the connection.
    void upgrade(http::request<http::string_body> raw, Request request) {
        const std::string origin(raw[http::field::origin]);
        auto match = shared_.router.find_websocket(request.path);
        if (!match.route) {
            if (shared_.router.find(http::verb::get, request.path).path_known)
                return fail(400, "this path does not take WebSocket connections", origin, false);
            return fail(404, "no such path", origin, false);
        }
        // Browsers always name the page's origin here, and a WebSocket has no preflight: a
        // page of another site must not reach the socket with the user's credentials.
        if (!origin.empty() && !shared_.cors.allows(origin))
            return fail(403, "cross-origin request not permitted", origin, false);
        const WebSocketRoute& route = *match.route;
        request.parameters = std::move(match.parameters);
        if (auto refused = authenticate(request, route.access))
            return fail(refused->status, refused->message, origin, false);
        auto connection = std::make_shared<WebSocketSession>(
            loop_.get_executor(), shared_.websockets, shared_.limits.websocket,
            shared_.limits.request_timeout);
        std::expected<WebSocketListener, HttpError> listener;
        try {
            listener = route.handler(request, connection);
        } catch (...) {
            ++shared_.internal_errors;
            listener = std::unexpected(HttpError{500, "internal error"});
        }
        if (!listener)
            return fail(listener.error().status, listener.error().message, origin, false);
        shared_.log.record({request_id_, client_, method_, target_, 101, 0,
                            std::chrono::steady_clock::now() - started_});
        closed_ = true;
        timer_.cancel();
        beast::error_code error;
        const auto protocol = socket_.local_endpoint(error).protocol();
        const auto descriptor = socket_.release(error);
        if (error) {
            if (listener->on_close)
                listener->on_close();
            return;
        }
        connection->open(WebSocketSession::Socket(loop_, protocol, descriptor), std::move(raw),
                         std::move(*listener));
    }

    void fail(unsigned status, std::string_view message, std::string_view origin, bool keep_alive,
              HeaderList extra = {}) {
        auto headers = shared_.cors.answer_headers(origin, false);
        for (auto& header : extra)
            headers.push_back(std::move(header));
        send(status,
             make_payload("application/json", error_body(status, message, request_id_), false),
             std::move(headers), keep_alive, false);
    }

    void send(unsigned status, SharedPayload payload, const HeaderList& headers, bool keep_alive,
              bool gzip_ok) {
        payload_ = std::move(payload);
        keep_alive = keep_alive && !shared_.stopping;
        const bool compressed = gzip_ok && !payload_->gzip.empty();
        const std::string& bytes = compressed ? payload_->gzip : payload_->plain;
        write_head(status, headers, compressed, bytes.size(), keep_alive);
        const std::size_t sent = head_only_ ? 0 : bytes.size();
        shared_.log.record({request_id_, client_, method_, target_, status, sent,
                            std::chrono::steady_clock::now() - started_});
        deadline_ = std::chrono::steady_clock::now() + shared_.limits.request_timeout;
        const std::array<asio::const_buffer, 2> buffers{asio::buffer(head_),
                                                        asio::buffer(bytes.data(), sent)};
        asio::async_write(
            socket_, buffers,
            beast::bind_front_handler(&Session::on_write, shared_from_this(), keep_alive));
    }

    // The status line and headers, written straight into a buffer the connection reuses.
    void write_head(unsigned status, const HeaderList& headers, bool compressed, std::size_t length,
                    bool keep_alive) {
        const auto line = [this](std::string_view name, std::string_view value) {
            head_.append(name).append(": ").append(value).append("\r\n");
        };
        head_.assign("HTTP/1.1 ");
        head_.append(std::to_string(status)).append(" ");
        head_.append(http::obsolete_reason(static_cast<http::status>(status))).append("\r\n");
        line("Server", "nox-service");
        line("Date", date_.now());
        line("X-Request-ID", request_id_);
        if (!payload_->content_type.empty()) {
            line("Content-Type", payload_->content_type);
            line("X-Content-Type-Options", "nosniff");
        }
        if (compressed)
            line("Content-Encoding", "gzip");
        if (!payload_->gzip.empty())
            line("Vary", "Accept-Encoding");
        for (const auto& [name, value] : headers)
            line(name, value);
        if (!keep_alive)
            line("Connection", "close");
        else if (version_ < 11)
            line("Connection", "keep-alive");
        if (status != 204 && status != 304)
            line("Content-Length", std::to_string(length));
        head_.append("\r\n");
    }

    void on_write(bool keep_alive, beast::error_code error, std::size_t) {
        payload_.reset();
        answering_ = false;
        if (error || !keep_alive || closed_ || shared_.stopping)
            return close();
        read();
    }

    void close() {
        if (closed_ && !socket_.is_open())
            return;
        closed_ = true;
        timer_.cancel();
        beast::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        socket_.close(ignored);
    }

    tcp::socket socket_;
    asio::io_context& loop_; // the socket's
    asio::steady_timer timer_;
    Server::Shared& shared_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    SharedPayload payload_;
    std::string head_;
    HttpDate date_;
    std::string client_;
    std::string request_id_;
    std::string method_;
    std::string target_;
    unsigned version_ = 11;
    bool closed_ = false;
    bool answering_ = false; // from a request read whole until its answer is written
    bool head_only_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point deadline_;
};

std::string random_prefix() {
    std::random_device device;
    return fmt::format("{:08x}", device());
}

std::vector<std::unique_ptr<asio::io_context>> make_contexts(unsigned count) {
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    for (unsigned i = 0; i < count; ++i) {
        contexts.push_back(std::make_unique<asio::io_context>(1)); // run by one thread
        // A loop's reactor (and its descriptors) comes with its first timer or socket: made
        // lazily by the first connection, it would fail just when descriptors have run out.
        asio::steady_timer reactor_made_now(*contexts.back());
    }
    return contexts;
}

bool out_of_descriptors(const beast::error_code& error) {
    return error == asio::error::no_descriptors || error == asio::error::no_buffer_space ||
           error == asio::error::no_memory ||
           (error.category() == boost::system::system_category() && error.value() == ENFILE);
}

} // namespace

Server::Server(ServerConfig config, const Router& router, AccessLog& log,
               Authenticator authenticator)
    : config_(std::move(config)),
      shared_(std::make_unique<Shared>(config_, router, log, std::move(authenticator),
                                       random_prefix())),
      contexts_(make_contexts(std::max(1u, config_.threads))), acceptor_(*contexts_.front()),
      accept_pause_(*contexts_.front()) {}

Server::~Server() {
    stop();
}

std::expected<void, std::string> Server::listen() {
    beast::error_code error;
    const auto address = asio::ip::make_address(config_.address, error);
    if (error)
        return std::unexpected(fmt::format("invalid listen address {}", config_.address));
    const tcp::endpoint endpoint(address, config_.port);
    acceptor_.open(endpoint.protocol(), error);
    if (!error)
        acceptor_.set_option(asio::socket_base::reuse_address(true), error);
    if (!error)
        acceptor_.bind(endpoint, error);
    if (!error)
        acceptor_.listen(asio::socket_base::max_listen_connections, error);
    // Shedding a client with a plain accept must never block.
    if (!error)
        acceptor_.non_blocking(true, error);
    if (error)
        return std::unexpected(fmt::format("cannot listen on {}:{}: {}", config_.address,
                                           config_.port, error.message()));
    port_ = acceptor_.local_endpoint().port();
    reserve_descriptor_.emplace(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    return {};
}

void Server::run() {
    accept();
    for (auto& context : contexts_)
        threads_.emplace_back([&context = *context, &shared = *shared_] {
            // Kept running while waiting for its first connection; stop() ends it.
            const auto busy = asio::make_work_guard(context);
            // A failure escaping one connection's handler drops that connection (its handler
            // is gone with the unwinding); the loop goes on for the others.
            for (;;) {
                try {
                    context.run();
                    return;
                } catch (const std::exception& error) {
                    ++shared.internal_errors;
                    fmt::print(stderr, "nox-service: a connection failed: {}\n", error.what());
                } catch (...) {
                    ++shared.internal_errors;
                    fmt::print(stderr, "nox-service: a connection failed\n");
                }
            }
        });
}

void Server::accept() {
    // Each connection goes to the next thread's loop and stays there.
    auto& context = *contexts_[next_context_++ % contexts_.size()];
    acceptor_.async_accept(context, [this, &context](beast::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted || !acceptor_.is_open())
            return;
        if (out_of_descriptors(error))
            return pause_accepting();
        if (!error) {
            // From here on the connection is touched only by its own thread.
            auto session = std::make_shared<Session>(std::move(socket), context, *shared_);
            asio::post(session->executor(), [session] { session->start(); });
        }
        accept();
    });
}

// Out of descriptors, the waiting client would be offered again at once, over and over: the
// reserve descriptor makes room to accept it and close it at once (it sees a closed connection
// rather than a hang), and accepting rests a moment before trying again.
void Server::pause_accepting() {
    reserve_descriptor_.reset();
    const int shed = ::accept4(acceptor_.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
    if (shed >= 0)
        ::close(shed);
    reserve_descriptor_.emplace(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    accept_pause_.expires_after(std::chrono::milliseconds(100));
    accept_pause_.async_wait([this](beast::error_code error) {
        if (!error && acceptor_.is_open())
            accept();
    });
}

void Server::stop() {
    if (threads_.empty())
        return;
    shared_->stopping = true;
    asio::post(acceptor_.get_executor(), [this] {
        beast::error_code ignored;
        acceptor_.close(ignored);
        accept_pause_.cancel();
    });
    const auto deadline = std::chrono::steady_clock::now() + config_.limits.stop_grace;
    shared_->sessions.visit_and_wait([](Session& session) { session.finish_and_close(); },
                                     deadline);
    shared_->websockets.visit_and_wait(
        [](WebSocketSession& session) { session.go_away(); },
        std::min(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(2)));
    shared_->websockets.visit_and_wait([](WebSocketSession& session) { session.abandon(); },
                                       std::chrono::steady_clock::now() + std::chrono::seconds(1));
    for (auto& context : contexts_)
        context->stop();
    for (auto& thread : threads_)
        thread.join();
    threads_.clear();
}

std::uint64_t Server::internal_errors() const {
    return shared_->internal_errors;
}

} // namespace nox::service
