// Sign-in figures on loopback: the round trip with libsodium's interactive Argon2id cost and with
// the cheapest hash (the rest of the path), and successful sign-ins per second on SQLite with
// two connections at once. Failed attempts are limited; successful ones are not.
#include "accounts/accounts.hpp"
#include "http/server.hpp"
#include "support/test_folder.hpp"
#include "test_client.hpp"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <sodium.h>
#include <thread>
#include <vector>

namespace {

using namespace nox::service;
using SteadyClock = std::chrono::steady_clock;
namespace json = boost::json;

std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

double milliseconds_since(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

const std::string sign_in_body =
    json::serialize(json::object{{"email", "bench@example.org"},
                                 {"password", "correct horse battery"},
                                 {"device_id", "desktop:benchmark"},
                                 {"device_name", "NOX Desktop · benchmark"}});

struct Service {
    explicit Service(const std::filesystem::path& file, PasswordHashing hashing)
        : store(open_sqlite_account_store(file).value()),
          accounts(*store, {hashing, {}, 3600}, unix_now) {
        add_account_routes(router, accounts);
        server =
            std::make_unique<Server>(ServerConfig{}, router, log, account_authenticator(accounts));
        if (!server->start())
            throw std::runtime_error("the service did not start");
        nox::service::testing::TestConnection connection(server->port());
        auto body = json::parse(sign_in_body).as_object();
        body["password"] = "correct horse battery";
        body["display_name"] = "Bench";
        connection.request(boost::beast::http::verb::post, "/v1/account/desktop/signup", {},
                           json::serialize(body));
    }
    unsigned sign_in(nox::service::testing::TestConnection& connection) {
        return connection
            .request(boost::beast::http::verb::post, "/v1/account/desktop/login", {}, sign_in_body)
            .result_int();
    }

    std::unique_ptr<AccountStore> store;
    Accounts accounts;
    Router router;
    AccessLog log{nullptr};
    std::unique_ptr<Server> server;
};

// Median and best of `rounds` sign-in round trips on one kept-alive connection.
void round_trip(const char* label, PasswordHashing hashing, int rounds) {
    nox::testing::TempFolder folder;
    Service service(folder.path() / "accounts.db", hashing);
    nox::service::testing::TestConnection connection(service.server->port());
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = SteadyClock::now();
        if (service.sign_in(connection) != 200)
            throw std::runtime_error("sign-in failed");
        times.push_back(milliseconds_since(start));
    }
    std::ranges::sort(times);
    fmt::print("sign-in round trip, {}: median {:.2f} ms, best {:.2f} ms ({} rounds)\n", label,
               times[times.size() / 2], times.front(), rounds);
}

void sign_ins_per_second(PasswordHashing hashing, const char* label) {
    nox::testing::TempFolder folder;
    Service service(folder.path() / "accounts.db", hashing);
    constexpr int clients = 2;
    constexpr auto span = std::chrono::seconds(3);
    std::vector<int> done(clients, 0);
    std::vector<std::thread> threads;
    const auto start = SteadyClock::now();
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            nox::service::testing::TestConnection connection(service.server->port());
            while (SteadyClock::now() - start < span)
                done[c] += service.sign_in(connection) == 200;
        });
    for (auto& thread : threads)
        thread.join();
    const double seconds = milliseconds_since(start) / 1000;
    int total = 0;
    for (int count : done)
        total += count;
    fmt::print("sign-ins per second on SQLite, {}, {} clients: {:.0f}\n", label, clients,
               total / seconds);
}

} // namespace

int main() {
    const auto interactive = PasswordHashing::interactive();
    const auto start = SteadyClock::now();
    const auto hash = hash_password("correct horse battery", interactive);
    const double hash_ms = milliseconds_since(start);
    // "$argon2id$v=19$m=65536,t=2,p=1$salt$digest": the third field holds the parameters.
    const auto parameters = hash.substr(15, hash.find('$', 15) - 15);
    fmt::print("Argon2id {} ({} passes, {} MiB): one hash {:.1f} ms\n", parameters,
               interactive.operations, interactive.memory_bytes / (1024 * 1024), hash_ms);
    round_trip("Argon2id interactive", interactive, 15);
    round_trip("cheapest hash (the path without the hash's cost)", PasswordHashing::minimal(), 200);
    sign_ins_per_second(interactive, "Argon2id interactive");
    sign_ins_per_second(PasswordHashing::minimal(), "cheapest hash");
}
