#pragma once

#include "test_client.hpp"

#include <boost/beast/websocket.hpp>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>

namespace nox::service::testing {

namespace websocket = beast::websocket;

// A room member over a loopback WebSocket: blocking, but a message that does not come within the
// read timeout fails the test instead of hanging it until CTest's limit.
class SquadClient {
  public:
    static constexpr std::chrono::milliseconds default_read_timeout{20000};

    SquadClient(unsigned short port, const std::string& target,
                std::chrono::milliseconds read_timeout = default_read_timeout)
        : socket_(context_), read_timeout_(read_timeout) {
        socket_.next_layer().connect(
            tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
        socket_.handshake(response_, "127.0.0.1", target, error_);
    }

    bool joined() const { return !error_ && response_.result_int() == 101; }
    unsigned refusal_status() const { return response_.result_int(); }
    const std::string& refusal_body() const { return response_.body(); }

    void send(const boost::json::value& message) {
        socket_.write(boost::asio::buffer(boost::json::serialize(message)));
    }
    void send_text(const std::string& text) { socket_.write(boost::asio::buffer(text)); }

    // The next message; null once the connection has ended, or (a failure) after the timeout.
    boost::json::value next() {
        beast::flat_buffer buffer;
        std::optional<beast::error_code> result;
        socket_.async_read(buffer,
                           [&result](beast::error_code error, std::size_t) { result = error; });
        context_.restart();
        context_.run_for(read_timeout_);
        if (!result) {
            ADD_FAILURE() << "no message within " << read_timeout_.count() << " ms";
            // Closing ends the pending read; the connection is of no further use.
            beast::error_code ignored;
            socket_.next_layer().close(ignored);
            context_.restart();
            context_.run();
            return nullptr;
        }
        if (*result)
            return nullptr;
        return boost::json::parse(beast::buffers_to_string(buffer.data()));
    }

    // The next message of `type`, skipping others; null when the connection ends first.
    boost::json::object next(std::string_view type) {
        for (;;) {
            auto message = next();
            if (message.is_null())
                return {};
            if (const auto* kind = message.at("type").if_string(); kind && *kind == type)
                return message.as_object();
        }
    }

    // The next presence with `members` members, skipping others; empty when the connection ends
    // first.
    boost::json::object next_presence(std::size_t members);

    // Reads until the connection ends; the service's close frame.
    websocket::close_reason closing() {
        while (!next().is_null()) {
        }
        return socket_.reason();
    }

    void leave() { socket_.close(websocket::close_code::normal); }

  private:
    boost::asio::io_context context_;
    websocket::stream<tcp::socket> socket_;
    websocket::response_type response_;
    beast::error_code error_;
    std::chrono::milliseconds read_timeout_;
};

inline std::string room_target(const std::string& lobby, const std::string& token,
                               const std::string& name) {
    return "/v1/squads/" + lobby + "/ws?token=" + token + "&name=" + name;
}

inline std::vector<std::string> member_names(const boost::json::object& presence) {
    std::vector<std::string> names;
    for (const auto& member : presence.at("members").as_array())
        names.emplace_back(member.at("name").as_string());
    return names;
}

inline boost::json::object SquadClient::next_presence(std::size_t members) {
    for (;;) {
        auto presence = next("presence");
        if (presence.empty() || member_names(presence).size() == members)
            return presence;
    }
}

} // namespace nox::service::testing
