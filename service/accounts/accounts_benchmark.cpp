// Sign-in figures on loopback: the round trip with libsodium's interactive Argon2id cost and with
// the cheapest hash (the rest of the path), and successful sign-ins per second on SQLite and on
// PostgreSQL (a private server started here) with two connections at once. The attempt limits
// are raised in the service's settings, though only failed attempts count against them.
#include "accounts/accounts.hpp"
#include "http/server.hpp"
#include "store/postgres_connection.hpp"
#include "store/postgres_test_server.hpp"
#include "support/test_folder.hpp"
#include "test_client.hpp"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <functional>
#include <sodium.h>
#include <thread>
#include <vector>

namespace {

using namespace nox::service;
using SteadyClock = std::chrono::steady_clock;
namespace json = boost::json;

// Gives wall-clock seconds since the epoch; Accounts uses this clock to stamp failures and session
// expiry.
std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

double milliseconds_since(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// One body is shared by every sign-in. The Service constructor first signs up the same e-mail and
// password so these requests succeed.
const std::string sign_in_body =
    json::serialize(json::object{{"email", "bench@example.org"},
                                 {"password", "correct horse battery"},
                                 {"device_id", "desktop:benchmark"},
                                 {"device_name", "NOX Desktop · benchmark"}});

// Where the benchmark's accounts live: a SQLite file, or a database on a PostgreSQL server.
struct Backend {
    const char* name;
    // Called once per Service, so each measurement starts on a fresh store: the SQLite file is
    // deleted first, and PostgreSQL gets a new database.
    std::function<std::unique_ptr<AccountStore>()> open;
};

// Members are built in declaration order. `store` comes before `accounts`, which holds a reference
// to it. `server` comes last, so it is destroyed first, while the router, accounts and pool it
// uses still exist.
struct Service {
    Service(const Backend& backend, PasswordHashing hashing)
        : store(backend.open()),
          accounts(*store, {hashing, {1'000'000, 1'000'000, 15 * 60}, 3600}, unix_now) {
        add_account_routes(router, accounts, hashing_pool);
        server =
            std::make_unique<Server>(ServerConfig{}, router, log, account_authenticator(accounts));
        if (!server->start())
            throw std::runtime_error("the service did not start");
        nox::service::testing::TestConnection connection(server->port());
        // Reuses the sign-in body and adds display_name for sign-up. On a fresh store this creates
        // the only account, and the answer is not checked.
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
    HashingPool hashing_pool{2, 64};
    Router router;
    AccessLog log{nullptr};
    std::unique_ptr<Server> server;
};

// Median and best of `rounds` sign-in round trips on one kept-alive connection.
void round_trip(const Backend& backend, const char* label, PasswordHashing hashing, int rounds) {
    Service service(backend, hashing);
    nox::service::testing::TestConnection connection(service.server->port());
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = SteadyClock::now();
        // Any answer other than 200, including 401 or 503, stops the benchmark.
        if (service.sign_in(connection) != 200)
            throw std::runtime_error("sign-in failed");
        times.push_back(milliseconds_since(start));
    }
    // After sorting, index size/2 is the median: the eighth of 15 rounds, or index 100 of 200, the
    // upper middle. front() is the fastest round.
    std::ranges::sort(times);
    fmt::print("sign-in round trip on {}, {}: median {:.2f} ms, best {:.2f} ms ({} rounds)\n",
               backend.name, label, times[times.size() / 2], times.front(), rounds);
}

void sign_ins_per_second(const Backend& backend, PasswordHashing hashing, const char* label) {
    Service service(backend, hashing);
    constexpr int clients = 2;
    constexpr auto span = std::chrono::seconds(3);
    // Each thread has its own counter, so no two threads write the same int. The counters are
    // summed after the joins.
    std::vector<int> done(clients, 0);
    std::vector<std::thread> threads;
    const auto start = SteadyClock::now();
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            nox::service::testing::TestConnection connection(service.server->port());
            // The clock is checked before each request, so the last request may end after three
            // seconds. `seconds` is measured after the joins and covers that request.
            while (SteadyClock::now() - start < span)
                done[c] += service.sign_in(connection) == 200;
        });
    for (auto& thread : threads)
        thread.join();
    // For example, 120 successful sign-ins over 3.05 s prints 39 per second.
    const double seconds = milliseconds_since(start) / 1000;
    int total = 0;
    for (int count : done)
        total += count;
    fmt::print("sign-ins per second on {}, {}, {} clients: {:.0f}\n", backend.name, label, clients,
               total / seconds);
}

} // namespace

int main() {
    const auto interactive = PasswordHashing::interactive();
    const auto start = SteadyClock::now();
    // Times one hash outside the service to show the raw Argon2id cost.
    const auto hash = hash_password("correct horse battery", interactive);
    const double hash_ms = milliseconds_since(start);
    // "$argon2id$v=19$m=65536,t=2,p=1$salt$digest": the third field holds the parameters.
    const auto parameters = hash.substr(15, hash.find('$', 15) - 15);
    fmt::print("Argon2id {} ({} passes, {} MiB): one hash {:.1f} ms\n", parameters,
               interactive.operations, interactive.memory_bytes / (1024 * 1024), hash_ms);
    nox::testing::TempFolder folder;
    // The path is captured by value, and the remove gives each Service an empty file.
    const Backend sqlite{"SQLite", [file = folder.path() / "accounts.db"] {
                             std::filesystem::remove(file);
                             return open_sqlite_account_store(file).value();
                         }};
    auto server = nox::service::testing::PostgresTestServer::start();
    // Without a PostgreSQL server nothing is measured, SQLite included.
    if (!server) {
        fmt::print(stderr, "no PostgreSQL server: {}\n", server.error());
        return 1;
    }
    const Backend postgres{
        "PostgreSQL", [&server] {
            // `.value()` throws when the database or pool cannot be made, which ends the run.
            auto database = (*server)->create_database().value();
            return open_postgres_account_store(PgPool::open(database).value()).value();
        }};
    // Round trips run on both back ends first, then throughput runs on both.
    for (const auto* backend : {&sqlite, &postgres}) {
        round_trip(*backend, "Argon2id interactive", interactive, 15);
        round_trip(*backend, "cheapest hash (the path without the hash's cost)",
                   PasswordHashing::minimal(), 200);
    }
    for (const auto* backend : {&sqlite, &postgres}) {
        sign_ins_per_second(*backend, interactive, "Argon2id interactive");
        sign_ins_per_second(*backend, PasswordHashing::minimal(), "cheapest hash");
    }
}
