#include "http/websocket_session.hpp"

#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/websocket.hpp>

namespace nox::service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

// A close frame holds at most 125 bytes: the code and 123 of reason.
constexpr std::size_t close_reason_bytes = 123;

WebSocketSession::WebSocketSession(Executor executor, WebSocketSessions& sessions,
                                   const WebSocketLimits& limits,
                                   std::chrono::milliseconds handshake_timeout)
    : executor_(std::move(executor)), sessions_(sessions), limits_(limits),
      handshake_timeout_(handshake_timeout) {}

void WebSocketSession::open(Socket stream, Upgrade upgrade, WebSocketListener listener) {
    // The WebSocket stream keeps its own time: handshake, then idle with pings.
    socket_.emplace(std::move(stream));
    upgrade_ = std::move(upgrade);
    listener_ = std::move(listener);
    socket_->set_option(
        websocket::stream_base::timeout{handshake_timeout_, limits_.idle_timeout, true});
    socket_->set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set("Server", "nox-service"); }));
    socket_->read_message_max(limits_.message_bytes);
    socket_->text(true);
    // Messages are small and bounded: each goes out as one frame in one write.
    socket_->auto_fragment(false);
    sessions_.add(shared_from_this());
    // Posted behind the messages the handler sent: the handshake's answer can leave at once,
    // and a peer that hears it must not get later messages (another member's) before those.
    asio::post(executor_, [self = shared_from_this()] {
        self->socket_->async_accept(self->upgrade_,
                                    beast::bind_front_handler(&WebSocketSession::on_accept, self));
    });
}

void WebSocketSession::send(std::shared_ptr<const std::string> message) {
    // Queued here, in the caller's order: handlers posted from the loop's own thread would run
    // after those posted meanwhile from other threads, reordering a room's messages.
    {
        std::lock_guard lock(inbox_mutex_);
        inbox_.push_back(std::move(message));
        if (flush_posted_)
            return;
        flush_posted_ = true;
    }
    asio::post(executor_, [self = shared_from_this()] { self->flush(); });
}

void WebSocketSession::flush() {
    {
        std::lock_guard lock(inbox_mutex_);
        arrived_.swap(inbox_);
        flush_posted_ = false;
    }
    for (auto& message : arrived_) {
        if (closing_ || finished_)
            break;
        outgoing_bytes_ += message->size();
        outgoing_.push_back(std::move(message));
    }
    arrived_.clear();
    // A peer that does not read would otherwise grow the queue without end; no goodbye can reach
    // it past the queued messages either.
    if (outgoing_bytes_ > limits_.send_queue_bytes)
        return cut();
    write_next();
}

void WebSocketSession::close(std::string reason) {
    if (reason.size() > close_reason_bytes)
        reason.resize(close_reason_bytes);
    request_close({websocket::close_code::normal, reason});
}

void WebSocketSession::go_away() {
    request_close({websocket::close_code::going_away, "server stopping"});
}

void WebSocketSession::abandon() {
    asio::post(executor_, [self = shared_from_this()] { self->cut(); });
}

void WebSocketSession::request_close(websocket::close_reason reason) {
    asio::post(executor_, [self = shared_from_this(), reason = std::move(reason)] {
        self->close_when_idle(reason);
    });
}

void WebSocketSession::close_when_idle(const websocket::close_reason& reason) {
    if (closing_ || finished_)
        return;
    if (!socket_) {
        // Never opened (the handler's refusal answered the upgrade): nothing to say goodbye to.
        finished_ = true;
        return;
    }
    // A close frame must not interleave with a message being written, nor precede the handshake.
    pending_close_ = reason;
    if (opened_ && !writing_)
        close_now(reason);
}

void WebSocketSession::on_accept(beast::error_code error) {
    if (error)
        return finish();
    opened_ = true;
    read();
    if (pending_close_)
        close_now(*pending_close_);
    else
        write_next();
}

void WebSocketSession::read() {
    socket_->async_read(incoming_,
                        beast::bind_front_handler(&WebSocketSession::on_read, shared_from_this()));
}

void WebSocketSession::on_read(beast::error_code error, std::size_t) {
    if (error)
        return finish();
    const std::string_view message(static_cast<const char*>(incoming_.data().data()),
                                   incoming_.size());
    // Messages that arrive after a close was asked for are not handed on.
    if (!closing_ && !pending_close_) {
        try {
            if (listener_.on_message)
                listener_.on_message(message);
        } catch (...) {
            close_when_idle({websocket::close_code::internal_error, "internal error"});
        }
    }
    incoming_.clear();
    // Reading goes on while closing: the peer's close frame ends the read, and the connection.
    read();
}

void WebSocketSession::write_next() {
    if (!opened_ || writing_ || closing_ || outgoing_.empty())
        return;
    writing_ = true;
    socket_->async_write(
        asio::buffer(*outgoing_.front()),
        beast::bind_front_handler(&WebSocketSession::on_write, shared_from_this()));
}

void WebSocketSession::on_write(beast::error_code error, std::size_t) {
    writing_ = false;
    outgoing_bytes_ -= outgoing_.front()->size();
    outgoing_.pop_front();
    if (finished_)
        return;
    if (error)
        return cut();
    if (pending_close_)
        close_now(*pending_close_);
    else
        write_next();
}

void WebSocketSession::close_now(websocket::close_reason reason) {
    if (closing_ || finished_)
        return;
    closing_ = true;
    pending_close_.reset();
    // The pending read ends once the peer has answered the close frame (or the timeout cut it).
    socket_->async_close(reason, [self = shared_from_this()](beast::error_code error) {
        if (error)
            self->finish();
    });
}

void WebSocketSession::cut() {
    if (socket_) {
        beast::error_code ignored;
        beast::get_lowest_layer(*socket_).close(ignored);
    }
    finish();
}

void WebSocketSession::finish() {
    if (finished_)
        return;
    finished_ = true;
    closing_ = true;
    sessions_.remove(this);
    auto listener = std::move(listener_);
    listener_ = {};
    if (listener.on_close)
        listener.on_close();
}

} // namespace nox::service
