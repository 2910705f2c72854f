#include "http/server.hpp"

#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>
#include <optional>
#include <random>

namespace nox::service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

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
    const std::string request_id_prefix;
    std::atomic<std::uint64_t> next_request{1};

    std::string new_request_id() {
        return fmt::format("{}-{:012x}", request_id_prefix,
                           next_request.fetch_add(1, std::memory_order_relaxed));
    }
};

namespace {

using Response = http::response<http::span_body<const char>>;

bool acceptable_request_id(std::string_view id) {
    if (id.empty() || id.size() > 128)
        return false;
    return std::ranges::all_of(id, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
               c == ':';
    });
}

bool accepts_gzip(std::string_view accept_encoding) {
    // "gzip" listed without a zero quality.
    const auto at = accept_encoding.find("gzip");
    if (at == std::string_view::npos)
        return false;
    const auto rest = accept_encoding.substr(at + 4, accept_encoding.find(',', at) - at - 4);
    return rest.find("q=0") == std::string_view::npos ||
           rest.find("q=0.") != std::string_view::npos;
}

class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(tcp::socket socket, Server::Shared& shared)
        : stream_(std::move(socket)), shared_(shared) {
        beast::error_code ignored;
        const auto peer = stream_.socket().remote_endpoint(ignored);
        client_ = ignored ? std::string("unknown") : peer.address().to_string();
        stream_.socket().set_option(tcp::no_delay(true), ignored);
    }

    void start() {
        asio::dispatch(stream_.get_executor(),
                       beast::bind_front_handler(&Session::read, shared_from_this()));
    }

  private:
    void read() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(shared_.limits.header_bytes));
        parser_->body_limit(shared_.limits.body_bytes);
        stream_.expires_after(shared_.limits.request_timeout);
        http::async_read(stream_, buffer_, *parser_,
                         beast::bind_front_handler(&Session::on_read, shared_from_this()));
    }

    void on_read(beast::error_code error, std::size_t) {
        if (error == http::error::end_of_stream || error == beast::error::timeout ||
            error == asio::error::eof || error == asio::error::connection_reset ||
            error == asio::error::operation_aborted)
            return close();
        started_ = std::chrono::steady_clock::now();
        if (error == http::error::body_limit)
            return refuse(413, "request body is too large");
        if (error == http::error::header_limit)
            return refuse(431, "request headers are too large");
        if (error)
            return refuse(400, "malformed request");
        answer(parser_->release());
    }

    // A request that cannot be read on: answer, then close.
    void refuse(unsigned status, std::string_view message) {
        request_id_ = shared_.new_request_id();
        method_ = "-";
        target_ = "-";
        send(status,
             make_payload("application/json", error_body(status, message, request_id_), false), {},
             false, false);
    }

    void answer(http::request<http::string_body> raw) {
        Request request;
        request.method = raw.method();
        const std::string_view target = raw.target();
        const auto question = target.find('?');
        request.path = std::string(target.substr(0, question));
        if (question != std::string_view::npos)
            request.query = parse_query(target.substr(question + 1));
        const std::string_view sent_id = raw["X-Request-ID"];
        request.request_id =
            acceptable_request_id(sent_id) ? std::string(sent_id) : shared_.new_request_id();
        request.client = client_;
        request.authorization = std::string(raw[http::field::authorization]);
        request.body = std::move(raw.body());
        request_id_ = request.request_id;
        method_ = std::string(raw.method_string());
        target_ = std::string(target.substr(0, 512));

        const std::string_view origin = raw[http::field::origin];
        const bool keep_alive = raw.keep_alive();
        const bool gzip_ok = accepts_gzip(raw[http::field::accept_encoding]);
        auto match = shared_.router.find(request.method, request.path);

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
        if (!shared_.rate_limiter.allow(client_, started_))
            return fail(429, "too many requests, slow down", origin, keep_alive,
                        {{"Retry-After", "1"}});
        if (!match.route)
            return match.path_known ? fail(405, "method not allowed", origin, keep_alive)
                                    : fail(404, "no such path", origin, keep_alive);
        const Route& route = *match.route;
        request.parameters = std::move(match.parameters);
        if (route.access != Access::anyone) {
            if (!shared_.authenticator)
                return fail(401, "sign-in required", origin, keep_alive);
            auto principal = shared_.authenticator(request, route.access);
            if (!principal)
                return fail(principal.error().status, principal.error().message, origin,
                            keep_alive);
            request.principal = std::move(*principal);
        }
        std::expected<Answer, HttpError> result;
        try {
            result = route.handler(request);
        } catch (const std::exception&) {
            result = std::unexpected(HttpError{500, "internal error"});
        }
        if (!result)
            return fail(result.error().status, result.error().message, origin, keep_alive);
        auto headers = shared_.cors.answer_headers(origin, route.open_to_every_origin);
        for (auto& header : result->headers)
            headers.push_back(std::move(header));
        send(result->status, std::move(result->payload), std::move(headers), keep_alive, gzip_ok);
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

    void send(unsigned status, SharedPayload payload, HeaderList headers, bool keep_alive,
              bool gzip_ok) {
        payload_ = std::move(payload);
        const bool compressed = gzip_ok && !payload_->gzip.empty();
        const std::string& bytes = compressed ? payload_->gzip : payload_->plain;
        response_.emplace();
        response_->result(status);
        response_->version(11);
        response_->set(http::field::server, "nox-service");
        response_->set("X-Request-ID", request_id_);
        if (!payload_->content_type.empty())
            response_->set(http::field::content_type, payload_->content_type);
        if (compressed)
            response_->set(http::field::content_encoding, "gzip");
        if (!payload_->gzip.empty())
            response_->insert(http::field::vary, "Accept-Encoding");
        for (const auto& [name, value] : headers)
            response_->insert(name, value);
        response_->body() = http::span_body<const char>::value_type(bytes.data(), bytes.size());
        response_->keep_alive(keep_alive);
        response_->prepare_payload();
        shared_.log.record({request_id_, client_, method_, target_, status, bytes.size(),
                            std::chrono::steady_clock::now() - started_});
        http::async_write(
            stream_, *response_,
            beast::bind_front_handler(&Session::on_write, shared_from_this(), keep_alive));
    }

    void on_write(bool keep_alive, beast::error_code error, std::size_t) {
        response_.reset();
        payload_.reset();
        if (error || !keep_alive)
            return close();
        read();
    }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    Server::Shared& shared_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<Response> response_;
    SharedPayload payload_;
    std::string client_;
    std::string request_id_;
    std::string method_;
    std::string target_;
    std::chrono::steady_clock::time_point started_;
};

std::string random_prefix() {
    std::random_device device;
    return fmt::format("{:08x}", device());
}

} // namespace

Server::Server(ServerConfig config, const Router& router, AccessLog& log,
               Authenticator authenticator)
    : config_(std::move(config)), context_(static_cast<int>(std::max(1u, config_.threads))),
      acceptor_(asio::make_strand(context_)),
      shared_(std::make_unique<Shared>(config_, router, log, std::move(authenticator),
                                       random_prefix())) {}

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
    if (error)
        return std::unexpected(fmt::format("cannot listen on {}:{}: {}", config_.address,
                                           config_.port, error.message()));
    port_ = acceptor_.local_endpoint().port();
    return {};
}

void Server::run() {
    accept();
    for (unsigned i = 0; i < std::max(1u, config_.threads); ++i)
        threads_.emplace_back([this] { context_.run(); });
}

void Server::accept() {
    acceptor_.async_accept(asio::make_strand(context_),
                           [this](beast::error_code error, tcp::socket socket) {
                               if (error == asio::error::operation_aborted || !acceptor_.is_open())
                                   return;
                               if (!error)
                                   std::make_shared<Session>(std::move(socket), *shared_)->start();
                               accept();
                           });
}

void Server::stop() {
    if (threads_.empty())
        return;
    asio::dispatch(acceptor_.get_executor(), [this] {
        beast::error_code ignored;
        acceptor_.close(ignored);
    });
    context_.stop();
    for (auto& thread : threads_)
        thread.join();
    threads_.clear();
}

} // namespace nox::service
