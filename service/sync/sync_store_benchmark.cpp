// Sync exchanges straight through `CloudSync` (no HTTP), on SQLite and on PostgreSQL (a private
// server started here): requests of 100 mutations that create entities, that change them, and
// that are sent again (accepted before), with the time per request and per mutation. On
// PostgreSQL the figure follows the round trips each mutation costs.
#include "store/postgres_connection.hpp"
#include "store/postgres_test_server.hpp"
#include "support/test_folder.hpp"
#include "sync/cloud_sync.hpp"

#include <chrono>
#include <fmt/format.h>
#include <functional>

namespace {

using namespace nox::service;
using SteadyClock = std::chrono::steady_clock;
namespace json = boost::json;

constexpr int requests = 20;
constexpr int mutations_per_request = 100;

struct Backend {
    const char* name;
    std::function<std::unique_ptr<SyncStore>()> open;
};

std::string request_body(std::int64_t cursor, int first, int round, bool update) {
    json::array mutations;
    for (int i = first; i < first + mutations_per_request; ++i)
        mutations.push_back(json::object{
            {"mutation_id", fmt::format("desktop:bench:{}:{}", round, i)},
            {"domain", "nox-journal-v1"},
            {"entity_id", fmt::format("raid:s{}:r{}", i / 100, i)},
            // The entities were written in order, one revision each.
            {"base_revision", update ? i + 1 : 0},
            {"value", fmt::format(R"({{"id":"r{}","map":"customs","pmcKills":{}}})", i, round)},
            {"deleted", false}});
    return json::serialize(json::object{{"device_id", "desktop:bench"},
                                        {"device_name", "NOX Desktop · benchmark"},
                                        {"cursor", cursor},
                                        {"mutations", std::move(mutations)}});
}

// Runs one round of requests; answers the milliseconds per request.
double round_of_requests(CloudSync& sync, std::int64_t& cursor, int round, bool update) {
    double total = 0;
    for (int request = 0; request < requests; ++request) {
        const auto body = request_body(cursor, request * mutations_per_request, round, update);
        const auto start = SteadyClock::now();
        auto answer = sync.exchange("bench@example.org", body);
        total += std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
        if (!answer)
            throw std::runtime_error(answer.error().message);
        const auto& object = answer->as_object();
        if (object.at("accepted").as_array().size() != mutations_per_request)
            throw std::runtime_error("a mutation was not accepted");
        cursor = object.at("cursor").as_int64();
    }
    return total / requests;
}

void measure(const Backend& backend) {
    auto store = backend.open();
    CloudSync sync(*store, [] { return std::int64_t{1796083200}; });
    std::int64_t cursor = 0;
    const std::pair<const char*, std::pair<int, bool>> rounds[] = {
        {"new entities", {1, false}}, {"changed entities", {2, true}}, {"sent again", {2, true}}};
    for (const auto& [what, round] : rounds) {
        const auto per_request = round_of_requests(sync, cursor, round.first, round.second);
        fmt::print("{:<11} {:<17} {:7.2f} ms per request of {}, {:6.1f} µs per mutation\n",
                   backend.name, what, per_request, mutations_per_request,
                   per_request * 1000 / mutations_per_request);
    }
}

} // namespace

int main() {
    nox::testing::TempFolder folder;
    const Backend backends[] = {
        {"SQLite",
         [&folder] {
             return open_sqlite_sync_store(folder.path() / "world.db").value();
         }},
        {"PostgreSQL",
         [] {
             auto address = testing::PostgresTestServer::shared().create_database();
             if (!address)
                 throw std::runtime_error(address.error());
             return open_postgres_sync_store(PgPool::open(*address).value()).value();
         }},
    };
    for (const auto& backend : backends)
        measure(backend);
}
