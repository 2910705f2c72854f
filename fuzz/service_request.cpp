// Raw bytes as one client connection to the knowledge service: request reading, limits,
// routing and answers, over loopback to a server with a small world. The input is written
// whole, the client's side then shut, and everything the service answers read until it closes.
#include "fuzz_input.hpp"
#include "http/server.hpp"
#include "routes.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace nox::service;

World small_world() {
    World world;
    world.info = {"fuzz", "test", 1796083200};
    world.traders = {{"54cb50c76803fa8b248b4571", "prapor", {{"en", "Prapor"}, {"ru", "Прапор"}}}};
    world.maps = {{"56f40101d2720b2a4d8b45d6", "customs", {{"en", "Customs"}}, "<svg/>"}};
    world.items = {{"5449016a4bdc2d6f028b456f",
                    {{"en", "Roubles"}},
                    {{"en", "RUB"}},
                    "money",
                    1,
                    1,
                    1.0,
                    1.0,
                    std::nullopt,
                    {{"54cb50c76803fa8b248b4571", 1}},
                    7}};
    Quest quest;
    quest.id = "5936d90786f7742b1420ba5b";
    quest.names = {{"en", "Debut"}};
    quest.trader_id = "54cb50c76803fa8b248b4571";
    QuestObjective goal;
    goal.id = "o1";
    goal.type = "giveItem";
    goal.descriptions = {{"en", "Hand over"}};
    goal.item_ids = {"5449016a4bdc2d6f028b456f"};
    quest.objectives = {goal};
    world.quests = {quest};
    world.seasons = {{"wipe-1", 1796083200 - 86400}};
    for (int hour = 0; hour < 24; ++hour)
        world.prices.push_back({"5449016a4bdc2d6f028b456f", "wipe-1",
                                1796083200 - 86400 + hour * 3600, 100.0 + hour, "fuzz"});
    return world;
}

// One server for the whole run; each input is a connection of its own.
struct Service {
    Service() : holder(std::make_shared<KnowledgeBase>(small_world(), "http://fuzz.test")) {
        add_public_routes(router, holder, [] { return std::int64_t{1796083200}; });
        ServerConfig config;
        config.threads = 1;
        config.allowed_origins = {"app://localhost"};
        server = std::make_unique<Server>(config, router, log);
        if (!server->start())
            nox::fuzz::fail("the service did not start");
    }
    KnowledgeHolder holder;
    Router router;
    AccessLog log{nullptr};
    std::unique_ptr<Server> server;
};

int connect_to(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS)
        nox::fuzz::fail("cannot connect to the service");
    return fd;
}

// Writes `input` and reads the answers at the same time (a client that only wrote would stall
// a service answering pipelined requests), until the service closes the connection.
std::string converse(int fd, std::string_view input) {
    std::string answers;
    bool shut = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        if (input.empty() && !shut) {
            ::shutdown(fd, SHUT_WR);
            shut = true;
        }
        pollfd ready{fd, static_cast<short>(POLLIN | (shut ? 0 : POLLOUT)), 0};
        if (::poll(&ready, 1, 1000) < 0 && errno != EINTR)
            nox::fuzz::fail("poll failed");
        if (std::chrono::steady_clock::now() > deadline)
            nox::fuzz::fail("the service kept a finished connection open");
        if (ready.revents & POLLOUT) {
            const auto sent = ::send(fd, input.data(), input.size(), MSG_NOSIGNAL);
            if (sent > 0)
                input.remove_prefix(static_cast<std::size_t>(sent));
            else if (errno != EAGAIN)
                input = {}; // the service closed early (a refused request)
        }
        if (ready.revents & (POLLIN | POLLHUP | POLLERR)) {
            char chunk[16384];
            const auto got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got > 0)
                answers.append(chunk, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EAGAIN)
                return answers;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Service service;
    const int fd = connect_to(service.server->port());
    const auto answers = converse(fd, nox::fuzz::as_text(data, size));
    ::close(fd);
    if (!answers.empty() && !answers.starts_with("HTTP/1.1 "))
        nox::fuzz::fail("an answer that is not HTTP/1.1");
    if (service.server->internal_errors() != 0)
        nox::fuzz::fail("a connection's handling failed");
    return 0;
}
