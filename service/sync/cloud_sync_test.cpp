// The sync paths over real loopback HTTP on a real data file, as the desktop apps use them.
#include "accounts/accounts.hpp"
#include "accounts/hashing_pool.hpp"
#include "http/server.hpp"
#include "store/postgres_connection.hpp"
#include "store/postgres_test_server.hpp"
#include "support/test_folder.hpp"
#include "sync/cloud_sync.hpp"
#include "test_client.hpp"

#include <atomic>
#include <fmt/format.h>
#include <gtest/gtest.h>

namespace nox::service {
namespace {

using namespace testing;
namespace json = boost::json;

// Initial value of every test's clock; the tests compare `updated_at` and `server_time` against
// it, and the clock only moves when a test adds to it.
constexpr std::int64_t start_time = 1796083200;

using StoreFactory = std::function<std::expected<std::unique_ptr<SyncStore>, std::string>(
    const std::filesystem::path&)>;

// Accounts and sync of one service instance on one data file.
struct Service {
    // Members are built in declaration order, so `account_store` exists before `accounts`
    // dereferences it. Both stores open the same data file, and both clocks read the fixture's
    // atomic, so the fixture must outlive the instance. `value()` throws if either store fails to
    // open.
    Service(const std::filesystem::path& file, const StoreFactory& open_store,
            std::atomic<std::int64_t>& clock, SyncLimits limits = {})
        : account_store(open_sqlite_account_store(file).value()),
          accounts(*account_store, {PasswordHashing::minimal(), {}, 3600},
                   [&clock] { return clock.load(); }),
          sync_store(open_store(file).value()),
          sync(
              *sync_store, [&clock] { return clock.load(); }, limits) {
        // Routes are added before the server is made from the router. The sync routes capture
        // `sync` by reference, which is why `service()` returns a prvalue built in place rather
        // than a moved object.
        add_account_routes(router, accounts, hashing);
        add_sync_routes(router, sync);
        server =
            std::make_unique<Server>(ServerConfig{}, router, log, account_authenticator(accounts));
        // A failed start only records a failure, so later requests in the test fail on their own.
        EXPECT_TRUE(server->start());
    }

    // Signs up over HTTP with a fixed password and device and answers the access token, which the
    // other calls send as the bearer. Each test uses distinct e-mails, one per account.
    std::string sign_up(std::string_view email) {
        auto response = TestConnection(server->port())
                            .request(http::verb::post, "/v1/account/desktop/signup", {},
                                     json::serialize(json::object{{"email", email},
                                                                  {"password", "correct horse"},
                                                                  {"display_name", "Kestrel"},
                                                                  {"device_id", "desktop:one"},
                                                                  {"device_name", "NOX"}}));
        EXPECT_EQ(response.result_int(), 201) << response.body();
        return std::string(json_of(response).at("access_token").as_string());
    }

    // Each call opens a fresh loopback connection. An empty token still sends the `Bearer `
    // prefix, which the 401 case relies on.
    http::response<http::string_body> send(http::verb method, const std::string& path,
                                           const std::string& token, std::string body = {}) {
        return TestConnection(server->port())
            .request(method, path, {{"Authorization", "Bearer " + token}}, std::move(body));
    }

    // The exchange's answer; fails the test on any status but 200.
    json::value exchange(const std::string& token, std::string_view device, std::int64_t cursor,
                         json::array mutations = {}) {
        auto response = send(http::verb::post, "/v1/account/sync", token,
                             json::serialize(json::object{{"device_id", device},
                                                          {"device_name", "NOX Desktop · Linux"},
                                                          {"cursor", cursor},
                                                          {"mutations", std::move(mutations)}}));
        EXPECT_EQ(response.result_int(), 200) << response.body();
        // On another status it answers a null value, so the test's next `at()` throws and gtest
        // reports it instead of reading a missing answer.
        return response.result_int() == 200 ? json_of(response) : json::value{};
    }

    std::unique_ptr<AccountStore> account_store;
    Accounts accounts;
    std::unique_ptr<SyncStore> sync_store;
    CloudSync sync;
    HashingPool hashing{1, 64};
    Router router;
    AccessLog log{nullptr};
    std::unique_ptr<Server> server;
};

// The deletion flag follows the value: passing `nullptr` makes a delete, and anything else is sent
// as the entity's new value (the tests pass JSON text as a string).
json::object mutation(std::string_view id, std::string_view entity, std::int64_t base,
                      json::value value) {
    json::object out{{"mutation_id", id},   {"domain", "nox-journal-v1"},
                     {"entity_id", entity}, {"base_revision", base},
                     {"value", value},      {"deleted", value.is_null()}};
    return out;
}

// Collects an array of strings, such as the accepted mutation ids, in order; `as_string()` throws
// on any other element.
std::vector<std::string> texts(const json::value& list) {
    std::vector<std::string> out;
    for (const auto& item : list.as_array())
        out.emplace_back(item.as_string());
    return out;
}

// Each store factory becomes one instantiation, so every test runs on both backends. Each test
// gets its own temporary folder, and so its own data file and clock.
class CloudSyncTest : public ::testing::TestWithParam<StoreFactory> {
  protected:
    std::filesystem::path file() const { return folder.path() / "world.db"; }
    Service service(SyncLimits limits = {}) { return Service(file(), GetParam(), clock, limits); }

    nox::testing::TempFolder folder;
    std::atomic<std::int64_t> clock{start_time};
};

// Trace on one account, raid-1: a writes rev 1 (base 0), b writes rev 2 (base 1), a's base-1 edit
// conflicts with rev 2, and a deletes at base 2, giving rev 3. Then raid-2 gets rev 4, then rev 5,
// and the last base-4 edit conflicts. The cursor ends at 5.
TEST_P(CloudSyncTest, DevicesExchangeRevisionsAndStaleChangesConflictWithTheCurrentEntity) {
    auto instance = service();
    const auto token = instance.sign_up("pair@example.org");

    auto first = instance.exchange(token, "desktop:a", 0,
                                   {mutation("desktop:a:1:1", "raid-1", 0, R"({"kills":1})")});
    EXPECT_EQ(texts(first.at("accepted")), std::vector<std::string>{"desktop:a:1:1"});
    EXPECT_TRUE(first.at("conflicts").as_array().empty());
    const json::value stored = {{"domain", "nox-journal-v1"}, {"entity_id", "raid-1"},
                                {"value", R"({"kills":1})"},  {"revision", 1},
                                {"deleted", false},           {"updated_at", start_time},
                                {"device_id", "desktop:a"}};
    // The answer includes the sender's own write, because its cursor 0 is below the new revision
    // 1.
    EXPECT_EQ(first.at("changes"), json::array{stored}) << "a device sees its own change";
    EXPECT_EQ(first.at("cursor"), 1);
    EXPECT_EQ(first.at("has_more"), false);
    EXPECT_EQ(first.at("server_time"), start_time);

    // Moves the clock forward, so this exchange's write carries a later time than the first.
    clock += 10;
    auto second = instance.exchange(token, "desktop:b", 0,
                                    {mutation("desktop:b:1:1", "raid-1", 1, R"({"kills":2})")});
    EXPECT_EQ(texts(second.at("accepted")), std::vector<std::string>{"desktop:b:1:1"});
    // From cursor 0 raid-1 has had revisions 1 and 2, but only its stored row with revision 2 is
    // returned.
    ASSERT_EQ(second.at("changes").as_array().size(), 1u) << "only the newest revision";
    EXPECT_EQ(second.at("changes").at(0).at("revision"), 2);
    EXPECT_EQ(second.at("changes").at(0).at("device_id"), "desktop:b");

    // Device a still edits on revision 1: refused, with what is stored now.
    auto stale = instance.exchange(token, "desktop:a", 1,
                                   {mutation("desktop:a:1:2", "raid-1", 1, R"({"kills":9})")});
    EXPECT_TRUE(stale.at("accepted").as_array().empty());
    ASSERT_EQ(stale.at("conflicts").as_array().size(), 1u);
    const auto& conflict = stale.at("conflicts").at(0);
    EXPECT_EQ(conflict.at("mutation_id"), "desktop:a:1:2");
    EXPECT_EQ(conflict.at("current").at("value"), R"({"kills":2})");
    EXPECT_EQ(conflict.at("current").at("revision"), 2);
    // Nothing was accepted, and the cursor still reports the account's highest revision.
    EXPECT_EQ(stale.at("cursor"), 2);

    // Deleting on the current revision leaves a marker other devices read.
    auto removed =
        instance.exchange(token, "desktop:a", 2, {mutation("desktop:a:1:3", "raid-1", 2, nullptr)});
    // The deletion is stored as revision 3 with a null value, not removed, so device b can read it
    // at 149 from cursor 2.
    EXPECT_EQ(removed.at("changes").at(0).at("deleted"), true);
    EXPECT_EQ(removed.at("changes").at(0).at("value"), nullptr);
    auto pulled = instance.exchange(token, "desktop:b", 2);
    EXPECT_EQ(pulled.at("changes").at(0).at("deleted"), true);
    EXPECT_EQ(pulled.at("cursor"), 3);

    // In one request each mutation finds what the ones before it wrote.
    auto chained = instance.exchange(token, "desktop:a", 3,
                                     {mutation("desktop:a:1:4", "raid-2", 0, "[1]"),
                                      mutation("desktop:a:1:5", "raid-2", 4, "[2]"),
                                      mutation("desktop:a:1:6", "raid-2", 4, "[3]")});
    // The second mutation uses the revision 4 the first just wrote; the third still names base 4
    // and meets revision 5.
    EXPECT_EQ(texts(chained.at("accepted")),
              (std::vector<std::string>{"desktop:a:1:4", "desktop:a:1:5"}));
    ASSERT_EQ(chained.at("conflicts").as_array().size(), 1u);
    EXPECT_EQ(chained.at("conflicts").at(0).at("current").at("value"), "[2]");
    EXPECT_EQ(chained.at("conflicts").at(0).at("current").at("revision"), 5);
    EXPECT_EQ(chained.at("cursor"), 5);
}

TEST_P(CloudSyncTest, AMutationSentAgainCountsOnce) {
    auto instance = service();
    const auto token = instance.sign_up("retry@example.org");
    // The same mutation id twice in one batch: the first writes revision 1, and the second is
    // found as already sent and answered accepted without writing.
    const json::array batch{mutation("desktop:a:1:1", "raid-1", 0, "[1]"),
                            mutation("desktop:a:1:1", "raid-1", 0, "[1]")};
    auto first = instance.exchange(token, "desktop:a", 0, batch);
    EXPECT_EQ(first.at("accepted").as_array().size(), 2u) << "both answered as accepted";
    // The answer was lost; the device sends the same mutation with its old cursor.
    auto again = instance.exchange(token, "desktop:a", 0, batch);
    EXPECT_EQ(texts(again.at("accepted")),
              (std::vector<std::string>{"desktop:a:1:1", "desktop:a:1:1"}));
    EXPECT_TRUE(again.at("conflicts").as_array().empty());
    EXPECT_EQ(again.at("cursor"), 1) << "no second revision";
}

TEST_P(CloudSyncTest, ChangesComeInPagesAndAccountsStayApart) {
    // These limits make every answer hold at most two changes, which the loop below checks on each
    // page.
    auto instance = service({500, 2'000'000, 2, 1024});
    const auto token = instance.sign_up("pages@example.org");
    json::array batch;
    for (int i = 1; i <= 5; ++i)
        batch.push_back(mutation(
            fmt::format("desktop:a:1:{}", i), fmt::format("raid-{}", i), 0,
            json::value(json::serialize(json::value(std::string(i == 4 ? 2000 : 10, 'x'))))));
    auto first = instance.exchange(token, "desktop:a", 0, batch);
    EXPECT_EQ(first.at("accepted").as_array().size(), 5u);
    std::vector<std::int64_t> seen;
    std::int64_t cursor = 0;
    // The first page is device a's own exchange answer; later pages are pulls by device b from the
    // last cursor, until `has_more` is false.
    for (auto page = first;; page = instance.exchange(token, "desktop:b", cursor)) {
        for (const auto& change : page.at("changes").as_array())
            seen.push_back(change.at("revision").as_int64());
        EXPECT_LE(page.at("changes").as_array().size(), 2u);
        cursor = page.at("cursor").as_int64();
        if (!page.at("has_more").as_bool())
            break;
    }
    // Revisions 1 to 5 each appear once and in order across all pages.
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3, 4, 5}))
        << "a value past the bytes goes alone into the next page";

    const auto other = instance.sign_up("other@example.org");
    // A new account sees none of the first account's changes, and its cursor starts at 0.
    auto empty = instance.exchange(other, "desktop:c", 0);
    EXPECT_TRUE(empty.at("changes").as_array().empty());
    EXPECT_EQ(empty.at("cursor"), 0);
    // The entity id raid-1 is already used by the other account, yet base 0 is accepted because
    // entities and revisions are kept per account.
    auto same_entity =
        instance.exchange(other, "desktop:c", 0, {mutation("desktop:c:1:1", "raid-1", 0, "{}")});
    EXPECT_EQ(same_entity.at("accepted").as_array().size(), 1u) << "base 0 on its own account";

    // A cursor ahead of the stored revisions (restored data) reads from the start.
    auto ahead = instance.exchange(token, "desktop:a", 99);
    EXPECT_EQ(ahead.at("changes").at(0).at("revision"), 1);
}

TEST_P(CloudSyncTest, TheLargestQueuedValueTravelsWhileOtherPathsKeepTheirBodyLimit) {
    auto instance = service();
    const auto token = instance.sign_up("large@example.org");
    // The outbox's largest value, all backslashes: each doubles on the wire (about 4 MB).
    const std::string value = "[\"" + std::string(1'999'996, '\\') + "\"]";
    auto sent = instance.exchange(token, "desktop:a", 0,
                                  {mutation("desktop:a:1:1", "raid-1", 0, json::value(value))});
    EXPECT_EQ(texts(sent.at("accepted")), std::vector<std::string>{"desktop:a:1:1"});
    auto pulled = instance.exchange(token, "desktop:b", 0);
    ASSERT_EQ(pulled.at("changes").as_array().size(), 1u);
    // Compared by value after the round trip, so every backslash must survive escaping and
    // unescaping.
    EXPECT_TRUE(pulled.at("changes").at(0).at("value") == json::value(value));

    // Refused from the announced length, before the body is read.
    const auto announced = [&](std::string_view path, std::size_t length) {
        TestConnection connection(instance.server->port());
        connection.send_raw(fmt::format("POST {} HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
                                        "{}\r\nContent-Length: {}\r\n\r\n{{",
                                        path, token, length));
        return connection.read().result_int();
    };
    // 1.5 MB is refused on the login path even though the sync path accepted a larger body.
    EXPECT_EQ(announced("/v1/account/desktop/login", 1'500'000), 413);
    // 9 × 1024 × 1024 = 9'437'184 bytes is refused on the sync path as well.
    EXPECT_EQ(announced("/v1/account/sync", 9 * 1024 * 1024), 413);
}

TEST_P(CloudSyncTest, RefusesMalformedExchanges) {
    auto instance = service();
    const auto token = instance.sign_up("strict@example.org");
    auto body = [](json::value mutations, json::value cursor = 0) {
        return json::serialize(json::object{{"device_id", "desktop:a"},
                                            {"device_name", "NOX"},
                                            {"cursor", cursor},
                                            {"mutations", mutations}});
    };
    // Starts from a valid mutation and replaces one member, so each case fails on that member
    // alone.
    auto with = [](std::string_view member, json::value value) {
        auto out = mutation("desktop:a:1:1", "raid", 0, "{}");
        out[member] = value;
        return json::array{out};
    };
    // Each pair is a request body and the label shown when its check fails.
    const std::pair<std::string, std::string> cases[] = {
        {"not json", "body"},
        {body(json::array{}, -1), "negative cursor"},
        {body(json::array{}, 1.5), "fraction cursor"},
        {body(json::object{}), "mutations not an array"},
        {body(json::array{1}), "mutation not an object"},
        {body(with("mutation_id", "short")), "short id"},
        {body(with("entity_id", "")), "empty entity"},
        {body(with("base_revision", -1)), "negative base"},
        {body(with("value", "{")), "value not JSON"},
        {body(with("value", json::object{})), "value not text"},
        {body(with("deleted", "yes")), "deleted not a boolean"},
    };
    // Every case must get 422.
    for (const auto& [text, what] : cases)
        EXPECT_EQ(instance.send(http::verb::post, "/v1/account/sync", token, text).result_int(),
                  422)
            << what;
    // An empty token is refused with 401 before the body is looked at.
    EXPECT_EQ(
        instance.send(http::verb::post, "/v1/account/sync", "", body(json::array{})).result_int(),
        401);
    // A cursor still at 0 shows that none of the refused requests wrote a revision.
    EXPECT_EQ(instance.exchange(token, "desktop:a", 0).at("cursor"), 0) << "nothing was written";
}

TEST_P(CloudSyncTest, DesktopStateIsStoredWholePerAccount) {
    auto instance = service();
    const auto token = instance.sign_up("state@example.org");
    const std::string path = "/v1/account/desktop-state";
    // Before any PUT the account has no state, so 404.
    EXPECT_EQ(instance.send(http::verb::get, path, token).result_int(), 404);
    // A record value that is not a string is refused.
    EXPECT_EQ(instance.send(http::verb::put, path, token, R"({"records":{"k":1}})").result_int(),
              422);
    auto put = instance.send(http::verb::put, path, token,
                             R"({"records":{"nox-loot-v1":"{\"state\":{},\"version\":1}"}})");
    ASSERT_EQ(put.result_int(), 200) << put.body();
    // The PUT answers the records back with `updated_at` from the clock, and a GET answers the
    // same object.
    const json::value expected = {{"records", {{"nox-loot-v1", R"({"state":{},"version":1})"}}},
                                  {"updated_at", start_time}};
    EXPECT_EQ(json_of(put), expected);
    auto get = instance.send(http::verb::get, path, token);
    ASSERT_EQ(get.result_int(), 200);
    EXPECT_EQ(json_of(get), expected);
    EXPECT_EQ(get[http::field::cache_control], "no-store");
    // A second account signed up here has no state of its own.
    EXPECT_EQ(instance.send(http::verb::get, path, instance.sign_up("b@example.org")).result_int(),
              404);
}

// Each test on a database of its own on the shared private server.
std::expected<std::unique_ptr<SyncStore>, std::string> open_postgres(const std::filesystem::path&) {
    // A new database per call, so each `Service` starts on empty tables; the file path is not
    // used.
    auto address = PostgresTestServer::shared().create_database();
    if (!address)
        return std::unexpected(address.error());
    auto pool = PgPool::open(*address);
    if (!pool)
        return std::unexpected(pool.error());
    // The store creates its tables on the new database.
    return open_postgres_sync_store(*pool);
}

// The SQLite factory opens the sync store on the same file as the account store.
INSTANTIATE_TEST_SUITE_P(Sqlite, CloudSyncTest,
                         ::testing::Values(StoreFactory(open_sqlite_sync_store)));
INSTANTIATE_TEST_SUITE_P(Postgres, CloudSyncTest, ::testing::Values(StoreFactory(open_postgres)));

} // namespace
} // namespace nox::service
