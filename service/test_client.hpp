#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>
#include <chrono>
#include <string>

namespace nox::service::testing {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

// A blocking loopback connection to a service under test.
class TestConnection {
  public:
    explicit TestConnection(unsigned short port) : TestConnection() { connect(port); }

    // Takes its descriptors now and connects later (when there may be none left to take).
    TestConnection() : socket_(context_) { socket_.open(tcp::v4()); }
    void connect(unsigned short port) {
        socket_.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    }

    // Whether bytes of an answer have arrived and wait to be read.
    bool answer_waiting() { return socket_.available() > 0; }

    // Sends bytes as they are (for malformed requests).
    void send_raw(std::string_view bytes) {
        boost::asio::write(socket_, boost::asio::buffer(bytes));
    }

    http::response<http::string_body>
    request(http::verb method, const std::string& target,
            std::initializer_list<std::pair<std::string, std::string>> headers = {},
            std::string body = {}) {
        http::request<http::string_body> request(method, target, 11);
        request.set(http::field::host, "127.0.0.1");
        for (const auto& [name, value] : headers)
            request.set(name, value);
        if (!body.empty() || method == http::verb::post) {
            request.body() = std::move(body);
            request.prepare_payload();
        }
        http::write(socket_, request);
        return read();
    }

    http::response<http::string_body>
    get(const std::string& target,
        std::initializer_list<std::pair<std::string, std::string>> headers = {}) {
        return request(http::verb::get, target, headers);
    }

    http::response<http::string_body> read(bool head = false) {
        http::response_parser<http::string_body> parser;
        parser.body_limit(64 * 1024 * 1024);
        parser.skip(head); // an answer to HEAD has no body, whatever its length says
        http::read(socket_, buffer_, parser);
        return parser.release();
    }

    http::response<http::string_body> head(const std::string& target) {
        http::request<http::empty_body> request(http::verb::head, target, 11);
        request.set(http::field::host, "127.0.0.1");
        http::write(socket_, request);
        return read(true);
    }

    // True when the service closed the connection (reading gives end of file).
    bool closed_by_peer() {
        beast::error_code error;
        char byte;
        socket_.read_some(boost::asio::buffer(&byte, 1), error);
        return error == boost::asio::error::eof || error == boost::asio::error::connection_reset;
    }

  private:
    boost::asio::io_context context_;
    tcp::socket socket_;
    beast::flat_buffer buffer_;
};

inline boost::json::value json_of(const http::response<http::string_body>& response) {
    return boost::json::parse(response.body());
}

} // namespace nox::service::testing
