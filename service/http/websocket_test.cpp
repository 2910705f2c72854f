// WebSocket routes over real loopback with Beast's client: the handshake's refusals as HTTP
// errors, messages both ways, the message size limit and the goodbye of a stopping server.
#include "http/server.hpp"
#include "test_client.hpp"

#include <boost/beast/websocket.hpp>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace nox::service {
namespace {

using namespace testing;
namespace websocket = beast::websocket;
namespace json = boost::json;

using Client = websocket::stream<tcp::socket>;

class WebSocketTest : public ::testing::Test {
  protected:
    void SetUp() override {
        router.add({http::verb::get, "/ready", Access::anyone, false,
                    [](const Request&) -> std::expected<Answer, HttpError> {
                        return json_answer(json::object{{"status", "ready"}});
                    }});
        // A room-like route: the token decides before the handshake, the room greets by name,
        // echoes every message and reports the end.
        router.add(WebSocketRoute{
            "/v1/rooms/{room}/ws", Access::anyone,
            [this](const Request& request, std::shared_ptr<WebSocketConnection> connection)
                -> std::expected<WebSocketListener, HttpError> {
                if (request.query_or("token") != "good")
                    return std::unexpected(HttpError{401, "join token refused"});
                connection->send("welcome " + request.parameters.at("room") + " " +
                                 request.query_or("name"));
                return WebSocketListener{
                    [connection](std::string_view message) {
                        if (message == "bye")
                            connection->close("asked to");
                        else if (message == "fail")
                            throw 42; // not even an exception
                        else if (message == "order") {
                            // A room sends from whichever thread its
                            // members' messages arrive on.
                            connection->send("first");
                            std::thread([connection] { connection->send("second"); }).join();
                        } else
                            connection->send("echo " + std::string(message));
                    },
                    [this] {
                        closed.set_value();
                    }};
            }});
    }

    // Stopped before the promise its handlers fulfil goes away.
    void TearDown() override { server.reset(); }

    void start(ServerConfig config = {}) {
        config.allowed_origins = {"app://localhost"};
        server = std::make_unique<Server>(config, router, log);
        ASSERT_TRUE(server->start());
    }

    // Opens a client socket and attempts the handshake; `response` holds the service's answer.
    std::unique_ptr<Client> open(const std::string& target, websocket::response_type& response,
                                 beast::error_code& error,
                                 const std::string& origin = "app://localhost") {
        auto client = std::make_unique<Client>(context);
        client->next_layer().connect(
            tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), server->port()));
        client->set_option(websocket::stream_base::decorator([origin](websocket::request_type& r) {
            if (!origin.empty())
                r.set(http::field::origin, origin);
        }));
        client->handshake(response, "127.0.0.1", target, error);
        return client;
    }

    std::unique_ptr<Client>
    join(const std::string& target = "/v1/rooms/AB12/ws?token=good&name=Ann",
         const std::string& origin = "app://localhost") {
        websocket::response_type response;
        beast::error_code error;
        auto client = open(target, response, error, origin);
        EXPECT_FALSE(error) << error.message() << " " << response.body();
        EXPECT_EQ(response.result_int(), 101);
        return client;
    }

    static std::string receive(Client& client) {
        beast::flat_buffer buffer;
        client.read(buffer);
        return beast::buffers_to_string(buffer.data());
    }

    // Reads until the connection ends; answers the code of the service's close frame (none when
    // no close frame came). The read may still end in a socket error after the frame: the service
    // closes its socket once it has said goodbye, and the client's own closing reply can meet a
    // reset, which does not matter to a peer that has already read the code.
    static unsigned close_code_received(Client& client) {
        beast::flat_buffer buffer;
        beast::error_code error;
        while (!error)
            client.read(buffer, error);
        return client.reason().code;
    }

    Router router;
    AccessLog log{nullptr};
    std::unique_ptr<Server> server;
    boost::asio::io_context context;
    std::promise<void> closed;
};

TEST_F(WebSocketTest, MessagesBothWaysUntilTheRoomCloses) {
    start();
    auto client = join();
    EXPECT_EQ(receive(*client), "welcome AB12 Ann");
    client->write(boost::asio::buffer(std::string("hello")));
    EXPECT_EQ(receive(*client), "echo hello");
    client->write(boost::asio::buffer(std::string("второе сообщение")));
    EXPECT_EQ(receive(*client), "echo второе сообщение");
    client->write(boost::asio::buffer(std::string("bye")));
    EXPECT_EQ(close_code_received(*client), websocket::close_code::normal);
    EXPECT_EQ(closed.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST_F(WebSocketTest, MessagesLeaveInTheOrderTheyWereSentFromAnyThread) {
    start();
    auto client = join();
    EXPECT_EQ(receive(*client), "welcome AB12 Ann");
    client->write(boost::asio::buffer(std::string("order")));
    EXPECT_EQ(receive(*client), "first");
    EXPECT_EQ(receive(*client), "second");
}

TEST_F(WebSocketTest, TheRoomHearsWhenTheClientLeaves) {
    start();
    auto client = join();
    EXPECT_EQ(receive(*client), "welcome AB12 Ann");
    client->close(websocket::close_code::normal);
    EXPECT_EQ(closed.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST_F(WebSocketTest, RefusedHandshakesAreHttpErrorsWithTheErrorBody) {
    start();
    struct Case {
        std::string target;
        std::string origin;
        unsigned status;
        std::string code;
    };
    const Case cases[] = {
        {"/v1/rooms/AB12/ws?token=good", "https://evil.test", 403, "forbidden"},
        {"/v1/rooms/AB12/ws?token=bad", "app://localhost", 401, "unauthorized"},
        {"/v1/no/such/ws", "app://localhost", 404, "not_found"},
        {"/ready", "app://localhost", 400, "bad_request"},
    };
    for (const auto& [target, origin, status, code] : cases) {
        websocket::response_type response;
        beast::error_code error;
        open(target, response, error, origin);
        EXPECT_TRUE(error) << target;
        EXPECT_EQ(response.result_int(), status) << target;
        EXPECT_EQ(json::parse(response.body()).at("error").at("code").as_string(), code) << target;
    }
    // Native clients send no Origin at all and may join.
    auto native = join("/v1/rooms/AB12/ws?token=good&name=Bo", "");
    EXPECT_EQ(receive(*native), "welcome AB12 Bo");
}

TEST_F(WebSocketTest, TheAccessLogLeavesOutTheJoinToken) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
    {
        AccessLog written(file.get());
        ServerConfig config;
        config.allowed_origins = {"app://localhost"};
        server = std::make_unique<Server>(config, router, written);
        ASSERT_TRUE(server->start());
        auto client = join();
        EXPECT_EQ(receive(*client), "welcome AB12 Ann");
        server.reset();
    }
    std::rewind(file.get());
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file.get()));
    EXPECT_NE(text.find("\"path\":\"/v1/rooms/AB12/ws?token=-&name=Ann\""), std::string::npos)
        << text;
    EXPECT_NE(text.find("\"status\":101"), std::string::npos) << text;
}

TEST_F(WebSocketTest, PlainRequestsToASocketPathAreTold426) {
    start();
    TestConnection connection(server->port());
    const auto response = connection.get("/v1/rooms/AB12/ws?token=good");
    EXPECT_EQ(response.result_int(), 426);
    EXPECT_EQ(response[http::field::upgrade], "websocket");
    EXPECT_EQ(json_of(response).at("error").at("code"), "upgrade_required");
}

TEST_F(WebSocketTest, OversizedMessagesCloseTheConnectionAsTooBig) {
    ServerConfig config;
    config.limits.websocket.message_bytes = 1024;
    start(config);
    auto client = join();
    EXPECT_EQ(receive(*client), "welcome AB12 Ann");
    client->write(boost::asio::buffer(std::string(1000, 'a')));
    EXPECT_EQ(receive(*client), "echo " + std::string(1000, 'a'));
    client->write(boost::asio::buffer(std::string(2000, 'b')));
    EXPECT_EQ(close_code_received(*client), websocket::close_code::too_big);
}

TEST_F(WebSocketTest, SilentPeersAreClosedAfterTheIdleTimeout) {
    ServerConfig config;
    config.limits.websocket.idle_timeout = std::chrono::milliseconds(300);
    start(config);
    auto client = join();
    // The client reads nothing until the service has ended the connection: the ping sent halfway
    // goes unanswered (a reading client would answer it and keep the connection alive).
    EXPECT_EQ(closed.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    beast::flat_buffer buffer;
    beast::error_code error;
    for (int i = 0; i < 3 && !error; ++i)
        client->read(buffer, error);
    EXPECT_TRUE(error);
}

TEST_F(WebSocketTest, APeerThatDoesNotReadIsCutOffBeforeItsQueueGrowsLarge) {
    ServerConfig config;
    config.limits.websocket.send_queue_bytes = 1024 * 1024;
    start(config);
    auto client = join();
    // Every message comes back as an echo the client never reads: 32 MB, far beyond what the
    // sockets' buffers hold.
    const std::string message(200 * 1024, 'm');
    beast::error_code error;
    for (int i = 0; i < 160 && !error; ++i)
        client->write(boost::asio::buffer(message), error);
    EXPECT_EQ(closed.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST_F(WebSocketTest, AListenerThatFailsEndsOnlyItsOwnConnection) {
    start();
    auto client = join();
    EXPECT_EQ(receive(*client), "welcome AB12 Ann");
    client->write(boost::asio::buffer(std::string("fail")));
    EXPECT_EQ(close_code_received(*client), websocket::close_code::internal_error);
    EXPECT_EQ(closed.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    TestConnection other(server->port());
    EXPECT_EQ(other.get("/ready").result_int(), 200);
}

TEST_F(WebSocketTest, AStoppingServerSaysGoingAway) {
    start();
    auto client = join();
    EXPECT_EQ(receive(*client), "welcome AB12 Ann");
    auto stopping = std::async(std::launch::async, [this] { server->stop(); });
    EXPECT_EQ(close_code_received(*client), websocket::close_code::going_away);
    stopping.get();
    EXPECT_EQ(closed.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

} // namespace
} // namespace nox::service
