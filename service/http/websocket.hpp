#pragma once

#include "http/answer.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace nox::service {

struct Request;

// An upgraded connection as a WebSocket handler holds it. `send` and `close` may be called from
// any thread, also before the handshake has finished (messages wait for it); after the
// connection has closed they do nothing.
class WebSocketConnection {
  public:
    virtual ~WebSocketConnection() = default;
    // Queues one text message. A message going to many connections is one shared buffer.
    virtual void send(std::shared_ptr<const std::string> message) = 0;
    void send(std::string message) {
        send(std::make_shared<const std::string>(std::move(message)));
    }
    // Closes with a normal closure and `reason` (at most 123 bytes are sent).
    virtual void close(std::string reason = {}) = 0;
};

// What a handler wants to hear about its connection. The calls for one connection never
// overlap; calls for different connections may run on different threads.
struct WebSocketListener {
    std::function<void(std::string_view message)> on_message;
    std::function<void()> on_close; // once, however the connection ended
};

// Called for an upgrade request whose path, origin and credentials passed, before the handshake
// is answered: a refusal is answered as a plain HTTP error with the error body.
using WebSocketHandler = std::function<std::expected<WebSocketListener, HttpError>(
    const Request& request, std::shared_ptr<WebSocketConnection> connection)>;

} // namespace nox::service
