// The account paths over real loopback HTTP, on a real SQLite data file and on a real
// PostgreSQL database.
#include "accounts/accounts.hpp"
#include "accounts/guide_desk.hpp"
#include "http/server.hpp"
#include "routes.hpp"
#include "store/test_storage.hpp"
#include "test_client.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <sstream>

namespace nox::service {
namespace {

using namespace ::testing;
using namespace nox::service::testing;
namespace json = boost::json;

// Fixed Unix time at which each test's clock starts; tests move the clock by hand, and the
// activity evidence below is built from it.
constexpr std::int64_t start_time = 1796083200;

// Most tests rely on the default password "correct horse" when they sign in again later.
std::string sign_up_body(std::string_view email, std::string_view password = "correct horse",
                         std::string_view name = "Kestrel") {
    return json::serialize(json::object{{"email", email},
                                        {"password", password},
                                        {"display_name", name},
                                        {"device_id", "desktop:test-device"},
                                        {"device_name", "NOX Desktop · Linux"}});
}

// The same device fields as sign-up, without a display name.
std::string sign_in_body(std::string_view email, std::string_view password) {
    return json::serialize(json::object{{"email", email},
                                        {"password", password},
                                        {"device_id", "desktop:test-device"},
                                        {"device_name", "NOX Desktop · Linux"}});
}

// One service instance: its own store connections, accounts and server on the same storage.
struct Instance {
    // Each instance opens its own store connections, so two instances share only what the storage
    // holds. Accounts and the desk read the test's atomic clock through by-reference lambdas, so
    // the clock must outlive the instance. The last account setting, 3600, is the session lifetime
    // in seconds that SessionsExpire checks. The constructor body can use router, hashing and log
    // because they are members and are built before it runs.
    Instance(TestStorage& storage, std::atomic<std::int64_t>& clock, SignInLimits limits = {})
        : stores(storage.open()),
          accounts(*stores.accounts, {PasswordHashing::minimal(), limits, 3600},
                   [&clock] { return clock.load(); }),
          desk(*stores.guides, [&clock] { return clock.load(); }) {
        add_account_routes(router, accounts, hashing);
        add_guide_administration_routes(router, desk);
        // The server is built only after both route sets are in the router it is given.
        server =
            std::make_unique<Server>(ServerConfig{}, router, log, account_authenticator(accounts));
        // A failed start is recorded here, but construction goes on.
        EXPECT_TRUE(server->start());
    }

    // Each request opens a fresh connection. An empty token sends no Authorization header at all,
    // whereas get and send always send "Bearer " followed by the token, even when it is empty.
    http::response<http::string_body> post(const std::string& path, std::string body,
                                           std::string token = {}) {
        TestConnection connection(server->port());
        if (token.empty())
            return connection.request(http::verb::post, path, {}, std::move(body));
        return connection.request(http::verb::post, path, {{"Authorization", "Bearer " + token}},
                                  std::move(body));
    }
    http::response<http::string_body> get(const std::string& path, const std::string& token) {
        return TestConnection(server->port()).get(path, {{"Authorization", "Bearer " + token}});
    }
    // Returns the new session's access token; a sign-up that is not 201 is reported as a failure
    // of the calling test.
    std::string sign_up(std::string_view email) {
        auto response = post("/v1/account/desktop/signup", sign_up_body(email));
        EXPECT_EQ(response.result_int(), 201) << response.body();
        return std::string(json_of(response).at("access_token").as_string());
    }
    // Only the status code is returned, which is all the rate-limit tests compare.
    unsigned sign_in(std::string_view email, std::string_view password) {
        return post("/v1/account/desktop/login", sign_in_body(email, password)).result_int();
    }

    // For verbs other than GET and POST.
    http::response<http::string_body> send(http::verb method, const std::string& path,
                                           const std::string& token, std::string body = {}) {
        return TestConnection(server->port())
            .request(method, path, {{"Authorization", "Bearer " + token}}, std::move(body));
    }

    Stores stores;
    Accounts accounts;
    GuideDesk desk;
    HashingPool hashing{2, 64};
    Router router;
    AccessLog log{nullptr};
    std::unique_ptr<Server> server;
};

// Runs each test against every storage backend. The fixture is built fresh for each test, so every
// test gets new storage and a clock reset to start_time.
class AccountsTest : public ::testing::TestWithParam<StorageBackend> {
  protected:
    std::unique_ptr<TestStorage> storage = GetParam().make();
    std::atomic<std::int64_t> clock{start_time};
};

// Instantiates each TEST_P once per entry of storage_backends, with test names given by
// backend_name.
INSTANTIATE_TEST_SUITE_P(Backends, AccountsTest, ValuesIn(storage_backends), backend_name);

TEST_P(AccountsTest, SignUpOpensASessionThatTheProfileAndSignOutUse) {
    Instance service(*storage, clock);
    auto response =
        service.post("/v1/account/desktop/signup", sign_up_body("Raid.Mate@Example.org"));
    ASSERT_EQ(response.result_int(), 201) << response.body();
    const auto answer = json_of(response);
    const std::string token(answer.at("access_token").as_string());
    // 32 random bytes in unpadded Base64 take 43 characters.
    EXPECT_EQ(token.size(), 43u) << "256 random bits in URL-safe Base64";
    // The email comes back exactly as typed, and a new account starts unverified.
    const json::value account = {
        {"email", "Raid.Mate@Example.org"}, {"display_name", "Kestrel"}, {"email_verified", false}};
    EXPECT_EQ(answer.at("account"), account);

    auto me = service.get("/v1/account/me", token);
    ASSERT_EQ(me.result_int(), 200);
    EXPECT_EQ(json_of(me), account);
    // Account answers must not be cached.
    EXPECT_EQ(me[http::field::cache_control], "no-store");

    EXPECT_EQ(service.post("/v1/account/logout", "", token).result_int(), 200);
    EXPECT_EQ(service.get("/v1/account/me", token).result_int(), 401) << "revoked at sign-out";
    // A bearer header with an empty token is also refused.
    EXPECT_EQ(service.get("/v1/account/me", "").result_int(), 401);
}

// The email is stored with its case but compared without it: sign-in in other casing works, and
// sign-up in other casing is a duplicate (409).
TEST_P(AccountsTest, EmailKeepsItsCaseButMatchesInAnyCase) {
    Instance service(*storage, clock);
    service.sign_up("Raid.Mate@Example.org");
    EXPECT_EQ(service.sign_in("raid.mate@EXAMPLE.ORG", "correct horse"), 200u);
    auto again = service.post("/v1/account/desktop/signup", sign_up_body("RAID.MATE@example.org"));
    EXPECT_EQ(again.result_int(), 409);
    EXPECT_EQ(json_of(again).at("error").at("message"),
              "An account with this email already exists");
    EXPECT_EQ(service.sign_in("raid.mate@example.org", "wrong horse"), 401u);
}

TEST_P(AccountsTest, StoresNeitherTokenNorPassword) {
    Instance service(*storage, clock);
    const auto token = service.sign_up("keeper@example.org");
    // stored_text is the raw content of the storage. It must hold neither the token nor the
    // password, but must hold the token's SHA-256 and an Argon2id hash string.
    const auto bytes = storage->stored_text();
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find(token), std::string::npos);
    EXPECT_EQ(bytes.find("correct horse"), std::string::npos);
    EXPECT_NE(bytes.find(session_token_hash(token)), std::string::npos);
    EXPECT_NE(bytes.find("$argon2id$"), std::string::npos);
}

TEST(PasswordHashes, EachAccountHasItsOwnSalt) {
    const auto hashing = PasswordHashing::minimal();
    const auto first = hash_password("same password", hashing);
    // Equal passwords hash differently because each hash carries its own random salt, while
    // verification stays exact down to letter case.
    EXPECT_NE(first, hash_password("same password", hashing));
    EXPECT_TRUE(password_matches(first, "same password"));
    EXPECT_FALSE(password_matches(first, "same passworD"));
}

// Sessions last 3600 seconds: 3599 seconds after sign-up the token still works, and one second
// later it is refused.
TEST_P(AccountsTest, SessionsExpire) {
    Instance service(*storage, clock);
    const auto token = service.sign_up("brief@example.org");
    clock += 3599;
    EXPECT_EQ(service.get("/v1/account/me", token).result_int(), 200);
    clock += 1;
    EXPECT_EQ(service.get("/v1/account/me", token).result_int(), 401);
}

TEST_P(AccountsTest, RefusesUnusableFields) {
    Instance service(*storage, clock);
    // Every case must fail with 422. The third case is a complete sign-up except for the missing
    // device_id, and "1234567" has seven characters.
    const std::pair<std::string, std::string> cases[] = {
        {"not json", "not JSON"},
        {"[1]", "not an object"},
        {R"({"email":"a@b.c","password":"12345678","display_name":"Ok"})", "no device"},
        {sign_up_body("no-at-sign"), "e-mail"},
        {sign_up_body("two@@example.org"), "e-mail"},
        {sign_up_body("space in@example.org"), "e-mail"},
        {sign_up_body("short@example.org", "1234567"), "short password"},
        {sign_up_body("name@example.org", "correct horse", " a "), "short name"},
    };
    for (const auto& [body, what] : cases) {
        auto response = service.post("/v1/account/desktop/signup", body);
        EXPECT_EQ(response.result_int(), 422) << what;
    }
    // An empty login object is refused too.
    EXPECT_EQ(service.post("/v1/account/desktop/login", "{}").result_int(), 422);
}

// Both instances use the same storage with a first limit of 3 and a window of 600 seconds. Three
// failed guesses, two through the first instance and one through the second, make the fourth
// attempt 429 even with the right password. After 601 seconds it succeeds, and the count starts
// again from zero.
TEST_P(AccountsTest, FailedSignInsAreLimitedPerAccountAcrossInstances) {
    Instance first(*storage, clock, {3, 100, 600});
    Instance second(*storage, clock, {3, 100, 600});
    first.sign_up("target@example.org");
    EXPECT_EQ(first.sign_in("target@example.org", "guess one"), 401u);
    EXPECT_EQ(second.sign_in("TARGET@example.org", "guess two"), 401u);
    EXPECT_EQ(first.sign_in("target@example.org", "guess three"), 401u);
    // The store counts for both instances; now even the right password waits.
    EXPECT_EQ(second.sign_in("target@example.org", "correct horse"), 429u);
    EXPECT_EQ(first.sign_in("other@example.org", "anything"), 401u) << "other accounts unaffected";
    clock += 601;
    EXPECT_EQ(second.sign_in("target@example.org", "correct horse"), 200u);
    // Success clears the account's count.
    EXPECT_EQ(first.sign_in("target@example.org", "guess four"), 401u);
    EXPECT_EQ(first.sign_in("target@example.org", "guess five"), 401u);
    EXPECT_EQ(first.sign_in("target@example.org", "correct horse"), 200u);
}

// Here the second limit is 4. All requests come from loopback, so four failures on four unknown
// accounts refuse the fifth attempt, on a real account with the right password, with code
// rate_limited.
TEST_P(AccountsTest, FailedSignInsAreLimitedPerAddress) {
    Instance service(*storage, clock, {100, 4, 600});
    service.sign_up("victim@example.org");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(service.sign_in("sprayed" + std::to_string(i) + "@example.org", "password1"),
                  401u);
    EXPECT_EQ(service.sign_in("victim@example.org", "correct horse"), 429u);
    const auto refused = service.post("/v1/account/desktop/login",
                                      sign_in_body("victim@example.org", "correct horse"));
    EXPECT_EQ(json_of(refused).at("error").at("code"), "rate_limited");
}

// The role is checked on each request: the same token goes from 403 to 200 once set_role, given
// the email in other casing and no password, makes the account an editor.
TEST_P(AccountsTest, EditorialPathsNeedTheRole) {
    Instance service(*storage, clock);
    const auto token = service.sign_up("editor@example.org");
    EXPECT_EQ(service.get("/internal/v1/admin/guides", token).result_int(), 403);
    ASSERT_TRUE(service.accounts.set_role("EDITOR@example.org", "editor", ""));
    EXPECT_EQ(service.get("/internal/v1/admin/guides", token).result_int(), 200);
}

// For a missing account, set_role needs a password and the role "editor". It is refused without a
// password and for "owner". Once the account exists it can sign in with the email in lower case
// and reach the editor paths.
TEST_P(AccountsTest, UserAddCreatesAnEditorWhenTheAccountIsMissing) {
    Instance service(*storage, clock);
    EXPECT_FALSE(service.accounts.set_role("new@example.org", "editor", ""));
    EXPECT_FALSE(service.accounts.set_role("new@example.org", "owner", "long password"));
    ASSERT_TRUE(service.accounts.set_role("New@example.org", "editor", "long password"));
    auto signed_in =
        service.post("/v1/account/desktop/login", sign_in_body("new@example.org", "long password"));
    ASSERT_EQ(signed_in.result_int(), 200);
    const std::string token(json_of(signed_in).at("access_token").as_string());
    EXPECT_EQ(service.get("/internal/v1/admin/guides", token).result_int(), 200);
}

TEST_P(AccountsTest, VerifiedActivityNeedsTheEvidenceOfTheSameSession) {
    Instance service(*storage, clock);
    const auto token = service.sign_up("player@example.org");
    const auto other = service.sign_up("other@example.org");
    // The evidence is the SHA-256 of "token:kind:entity_id:value:occurred_at", with the event
    // sixty seconds before start_time. The request always uses token, but the evidence can be
    // built from another session's token.
    const auto report = [&](const std::string& evidence_token, std::int64_t value) {
        const auto evidence = sha256_hex(
            evidence_token + ":quest_completed:5936d90786f4c4abc4a9b4a4:" + std::to_string(value) +
            ":" + std::to_string(start_time - 60));
        return service.post("/v1/account/verified-activity",
                            json::serialize(json::object{{"kind", "quest_completed"},
                                                         {"entity_id", "5936d90786f4c4abc4a9b4a4"},
                                                         {"value", value},
                                                         {"occurred_at", start_time - 60},
                                                         {"evidence_hash", evidence}}),
                            token);
    };
    auto accepted = report(token, 1);
    ASSERT_EQ(accepted.result_int(), 200) << accepted.body();
    EXPECT_EQ(json_of(accepted), (json::value{{"accepted", true}, {"duplicate", false}}));
    // Reporting the same event again is still accepted and is marked as a duplicate.
    EXPECT_EQ(json_of(report(token, 1)).at("duplicate"), true);
    // Evidence built with the other session's token does not match the session that sends it.
    EXPECT_EQ(report(other, 1).result_int(), 422) << "evidence made with another session";
    EXPECT_EQ(report(token, -1).result_int(), 422);
    // Values of -1 and 2^32 are both refused.
    EXPECT_EQ(report(token, 4294967296).result_int(), 422);
    EXPECT_EQ(service.post("/v1/account/verified-activity", "{}").result_int(), 401);
}

// One published guide, updated an hour before start_time, in a world whose game version is older
// than the "0.15.0" that is used later for mark-stale.
World world_with_guide() {
    World world;
    world.info.game_version = "0.14.6.0.29862";
    world.guides.push_back({"g-1", "5936d90786f4c4abc4a9b4a4", "en", "Debut", "Kill scavs.",
                            "Kestrel", start_time - 3600});
    return world;
}

TEST_P(AccountsTest, EditorsReviseGuidesWithAnAuditTrail) {
    Instance service(*storage, clock);
    ASSERT_TRUE(service.desk.adopt(world_with_guide()));
    const auto token = service.sign_up("editor@example.org");
    ASSERT_TRUE(service.accounts.set_role("editor@example.org", "editor", ""));
    const std::string one = "/internal/v1/admin/guides/g-1";

    // The adopted guide is listed as revision 1 and carries the world's game version.
    auto listed = json_of(service.get("/internal/v1/admin/guides?status=published", token));
    ASSERT_EQ(listed.at("guides").as_array().size(), 1u);
    auto guide = listed.at("guides").at(0).as_object();
    EXPECT_EQ(guide.at("revision"), 1);
    EXPECT_EQ(guide.at("game_version"), "0.14.6.0.29862");

    // The body sent back still holds "revision": 1, so the save is accepted as revision 2, and
    // unknown members such as sections are stored as sent.
    guide["status"] = "review";
    guide["moderation_note"] = "tighten the summary";
    guide["sections"] = json::array{"kept as sent"};
    clock += 10;
    auto saved = service.send(http::verb::put, one, token, json::serialize(guide));
    ASSERT_EQ(saved.result_int(), 200) << saved.body();
    EXPECT_EQ(json_of(saved).at("revision"), 2);
    EXPECT_EQ(json_of(service.get(one, token)).at("sections"), json::array{"kept as sent"});
    // The same body still says revision 1, which is no longer the newest, so it is refused.
    EXPECT_EQ(service.send(http::verb::put, one, token, json::serialize(guide)).result_int(), 409)
        << "saved over a revision that is no longer the newest";
    EXPECT_EQ(json_of(service.get("/internal/v1/admin/guides?status=published", token))
                  .at("guides")
                  .as_array()
                  .size(),
              0u);
    EXPECT_EQ(service.get("/internal/v1/admin/guides?status=gone", token).result_int(), 422);

    // The guide is now in review, not published, but its game version is older than 0.15.0, so it
    // is marked. The second call finds it already stale and marks none.
    auto marked = service.send(
        http::verb::post, "/internal/v1/admin/guides/mark-stale?current_version=0.15.0", token);
    EXPECT_EQ(json_of(marked), (json::value{{"marked_stale", 1}, {"current_version", "0.15.0"}}));
    EXPECT_EQ(
        json_of(service.send(http::verb::post,
                             "/internal/v1/admin/guides/mark-stale?current_version=0.15.0", token))
            .at("marked_stale"),
        0);

    // Entries come newest first: revision 3 from mark-stale, revision 2 from the editor, and
    // revision 1 from adoption under the service's own name. The payload hash is 64 hex digits.
    const auto audit = json_of(service.get(one + "/audit", token)).at("entries").as_array();
    ASSERT_EQ(audit.size(), 3u);
    EXPECT_EQ(audit[0].at("status"), "stale");
    EXPECT_EQ(audit[1].at("author"), "editor@example.org");
    EXPECT_EQ(audit[1].at("status"), "review");
    EXPECT_EQ(audit[2].at("author"), "nox-service");
    EXPECT_EQ(audit[1].at("payload_hash").as_string().size(), 64u);

    EXPECT_EQ(json_of(service.send(http::verb::delete_, one, token)).at("deleted"), true);
    EXPECT_EQ(service.get(one, token).result_int(), 404);
    // Adopting the same world again does not bring back a deleted guide.
    ASSERT_TRUE(service.desk.adopt(world_with_guide()));
    EXPECT_EQ(service.get(one, token).result_int(), 404) << "a restart does not bring it back";
    // Without a revision the save is not compared with a newest revision; it is accepted and
    // numbered 4, after the three audited revisions.
    guide.erase("revision");
    auto again = service.send(http::verb::put, one, token, json::serialize(guide));
    EXPECT_EQ(json_of(again).at("revision"), 4) << "the audit goes on";
}

// Sign-ins wait on the hashing threads, not on the I/O thread: the service answers other
// requests meanwhile, and refuses sign-ins beyond the hashing queue at once.
TEST(HashingPool, ABurstOfSignInsDoesNotHoldUpOtherRequests) {
    nox::testing::TempFolder folder;
    // A separate SQLite store in a temporary folder, with slow hashing and a fixed clock.
    auto store = open_sqlite_account_store(folder.path() / "world.db").value();
    // Far slower than a request without a hash, yet cheap in memory.
    const PasswordHashing slow{120, 8 * 1024 * 1024};
    Accounts accounts(*store, {slow, {}, 3600}, [] { return start_time; });
    HashingPool hashing(1, 2);
    // The knowledge base is here only so that the public routes can answer /ready.
    KnowledgeHolder holder(std::make_shared<KnowledgeBase>(World{}, "http://127.0.0.1"));
    Router router;
    add_public_routes(router, holder, [] { return start_time; });
    add_account_routes(router, accounts, hashing);
    AccessLog log{nullptr};
    ServerConfig config;
    // With one I/O thread, /ready could only answer during the burst if hashing runs elsewhere.
    config.threads = 1;
    Server server(config, router, log, account_authenticator(accounts));
    ASSERT_TRUE(server.start());
    // The sign-up hashes too, so the burst starts only after it has finished.
    ASSERT_EQ(TestConnection(server.port())
                  .request(http::verb::post, "/v1/account/desktop/signup", {},
                           sign_up_body("burst@example.org"))
                  .result_int(),
              201);

    // Four sign-ins are written as raw HTTP/1.1 bytes and their answers are not read yet, so all
    // of them are in flight at once.
    std::vector<std::unique_ptr<TestConnection>> burst;
    for (int i = 0; i < 4; ++i) {
        burst.push_back(std::make_unique<TestConnection>(server.port()));
        http::request<http::string_body> request(http::verb::post, "/v1/account/desktop/login", 11);
        request.set(http::field::host, "127.0.0.1");
        request.body() = sign_in_body("burst@example.org", "correct horse");
        request.prepare_payload();
        std::ostringstream bytes;
        bytes << request;
        burst.back()->send_raw(bytes.str());
    }
    // /ready must answer while the sign-ins are still hashing.
    EXPECT_EQ(TestConnection(server.port()).get("/ready").result_int(), 200);
    // Notes which sign-ins already had an answer waiting when /ready returned.
    std::vector<bool> answered_before_ready;
    for (auto& connection : burst)
        answered_before_ready.push_back(connection->answer_waiting());
    int signed_in = 0;
    int signed_in_before_ready = 0;
    int refused = 0;
    // Each sign-in ends either in 200 or in 503 with error code "server" once the hashing queue is
    // full.
    for (std::size_t i = 0; i < burst.size(); ++i) {
        auto answer = burst[i]->read();
        if (answer.result_int() == 200) {
            ++signed_in;
            signed_in_before_ready += answered_before_ready[i];
        } else {
            EXPECT_EQ(answer.result_int(), 503) << answer.body();
            EXPECT_EQ(json_of(answer).at("error").at("code"), "server");
            ++refused;
        }
    }
    EXPECT_GE(signed_in, 1);
    EXPECT_GE(refused, 1) << "beyond the hashing queue";
    // At least one successful sign-in had not answered yet when /ready did, so /ready was served
    // while that hash was still running.
    EXPECT_LT(signed_in_before_ready, signed_in) << "/ready waited for the hashes";
    server.stop();
}

TEST(GuideVersions, OlderGameVersions) {
    EXPECT_TRUE(older_game_version("0.14.6.0.29862", "0.15.0"));
    EXPECT_TRUE(older_game_version("0.9", "0.10"));
    EXPECT_FALSE(older_game_version("0.15.0", "0.15"));
    EXPECT_FALSE(older_game_version("0.15.1", "0.15.0.9"));
}

} // namespace
} // namespace nox::service
