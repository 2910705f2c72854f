#pragma once

#include "http/access_log.hpp"
#include "http/cors.hpp"
#include "http/rate_limiter.hpp"
#include "http/router.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>
#include <expected>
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
};

struct ServerConfig {
    std::string address = "127.0.0.1";
    unsigned short port = 0; // 0 picks a free port
    unsigned threads = 2;
    ServerLimits limits;
    std::vector<std::string> allowed_origins;
};

// HTTP/1.1 with keep-alive on Boost.Beast: a few I/O threads, each connection on its strand.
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
    boost::asio::io_context& context() { return context_; }

    // Stops accepting, lets the threads end, and waits for them.
    void stop();

    struct Shared; // what every connection reads

  private:
    void accept();

    ServerConfig config_;
    boost::asio::io_context context_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::unique_ptr<Shared> shared_;
    std::vector<std::thread> threads_;
    unsigned short port_ = 0;
};

} // namespace nox::service
