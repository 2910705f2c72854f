#pragma once

#include "http/access_log.hpp"
#include "http/cors.hpp"
#include "http/rate_limiter.hpp"
#include "http/router.hpp"
#include "http/websocket_session.hpp"
#include "support/files.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nox::service {

struct ServerLimits {
    std::size_t header_bytes = 16 * 1024;
    std::size_t body_bytes = 1024 * 1024;
    // A request must arrive whole within this time, and an idle connection closes after it.
    std::chrono::milliseconds request_timeout{15000};
    double requests_per_second = 0; // per client address; 0 means no limit
    // How long a stopping server lets requests already read finish their answers.
    std::chrono::milliseconds stop_grace{10000};
    WebSocketLimits websocket;
};

struct ServerConfig {
    std::string address = "127.0.0.1";
    unsigned short port = 0; // 0 picks a free port
    unsigned threads = 2;
    ServerLimits limits;
    std::vector<std::string> allowed_origins;
};

// HTTP/1.1 with keep-alive and WebSocket upgrades on Boost.Beast. Each I/O thread runs its own
// event loop; accepted connections are dealt to them in turn and stay on theirs, so a connection
// needs no locking and the threads share nothing on the hot path.
class Server {
  public:
    Server(ServerConfig config, const Router& router, AccessLog& log,
           Authenticator authenticator = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds the listening socket; afterwards port() is known.
    std::expected<void, std::string> listen();
    // Starts the I/O threads.
    void run();
    // Both.
    std::expected<void, std::string> start() {
        auto bound = listen();
        if (bound)
            run();
        return bound;
    }
    unsigned short port() const { return port_; }

    // Stops accepting, closes idle connections, lets requests already read finish their answers
    // and closes the WebSocket connections with "going away", all within the stop grace; then
    // ends the threads and waits for them.
    void stop();

    // Failures that escaped a connection's handling (the connection was dropped, the server
    // went on). Zero unless something is wrong.
    std::uint64_t internal_errors() const;

    struct Shared; // what every connection reads

  private:
    void accept();
    void pause_accepting();

    ServerConfig config_;
    // Outlives the event loops: connections left in them when they end still reach it.
    std::unique_ptr<Shared> shared_;
    std::vector<std::unique_ptr<boost::asio::io_context>> contexts_; // one per thread
    std::size_t next_context_ = 0;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer accept_pause_;
    // Held so that, out of descriptors, one can be freed to accept and close a waiting client.
    std::optional<FileDescriptor> reserve_descriptor_;
    std::vector<std::thread> threads_;
    unsigned short port_ = 0;
};

} // namespace nox::service
