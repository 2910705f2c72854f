#pragma once

#include "http/open_connections.hpp"
#include "http/websocket.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace nox::service {

struct WebSocketLimits {
    std::size_t message_bytes = 256 * 1024; // larger messages close the connection (1009)
    // Messages waiting to be sent to a peer that does not read; past this the connection is cut.
    std::size_t send_queue_bytes = 4 * 1024 * 1024;
    // Without a frame from the peer for this long the connection closes; a ping goes out halfway.
    std::chrono::milliseconds idle_timeout{60000};
};

class WebSocketSession;

// The open WebSocket connections, so that a stopping server can say goodbye to each.
using WebSocketSessions = OpenConnections<WebSocketSession>;

// One upgraded connection: created before the handshake so that the route's handler can keep it,
// opened on the HTTP connection's stream once the handler accepted. Runs on that stream's
// executor, which serialises every step.
class WebSocketSession final : public WebSocketConnection,
                               public std::enable_shared_from_this<WebSocketSession> {
  public:
    using Upgrade = boost::beast::http::request<boost::beast::http::string_body>;
    // The socket on its loop's own executor type: a type-erased executor would cost every
    // message's handlers its bookkeeping.
    using Executor = boost::asio::io_context::executor_type;
    using Socket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, Executor>;

    WebSocketSession(Executor executor, WebSocketSessions& sessions, const WebSocketLimits& limits,
                     std::chrono::milliseconds handshake_timeout);

    // Answers the handshake of `upgrade` on `stream` and starts reading.
    void open(Socket stream, Upgrade upgrade, WebSocketListener listener);

    using WebSocketConnection::send;
    void send(std::shared_ptr<const std::string> message) override;
    void close(std::string reason) override;
    // The server is stopping.
    void go_away();
    // The server stops now: a peer that did not answer the goodbye is cut off, so that its
    // handler hears the end while the event loop still runs.
    void abandon();

  private:
    void flush();
    void on_accept(boost::beast::error_code error);
    void read();
    void on_read(boost::beast::error_code error, std::size_t);
    void write_next();
    void on_write(boost::beast::error_code error, std::size_t);
    void request_close(boost::beast::websocket::close_reason reason);
    void close_when_idle(const boost::beast::websocket::close_reason& reason);
    void close_now(boost::beast::websocket::close_reason reason);
    void cut();
    void finish();

    Executor executor_;
    WebSocketSessions& sessions_;
    const WebSocketLimits limits_;
    const std::chrono::milliseconds handshake_timeout_;
    // On the plain socket: the WebSocket stream keeps its own time, and a timed stream below it
    // would cost every write a timer's bookkeeping.
    std::optional<boost::beast::websocket::stream<Socket>> socket_;
    Upgrade upgrade_;
    WebSocketListener listener_;
    boost::beast::flat_buffer incoming_;
    std::mutex inbox_mutex_; // guards inbox_ and flush_posted_
    std::vector<std::shared_ptr<const std::string>> inbox_;
    bool flush_posted_ = false;
    std::vector<std::shared_ptr<const std::string>> arrived_; // the loop's, reused
    std::deque<std::shared_ptr<const std::string>> outgoing_;
    std::size_t outgoing_bytes_ = 0;
    std::optional<boost::beast::websocket::close_reason> pending_close_;
    bool opened_ = false;
    bool writing_ = false;
    bool closing_ = false;
    bool finished_ = false;
};

} // namespace nox::service
