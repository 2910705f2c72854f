// The account paths over real loopback HTTP on a real SQLite data file.
#include "accounts/accounts.hpp"
#include "accounts/guide_desk.hpp"
#include "http/server.hpp"
#include "support/test_folder.hpp"
#include "test_client.hpp"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sqlite3.h>

namespace nox::service {
namespace {

using namespace testing;
namespace json = boost::json;

constexpr std::int64_t start_time = 1796083200;

std::string sign_up_body(std::string_view email, std::string_view password = "correct horse",
                         std::string_view name = "Kestrel") {
    return json::serialize(json::object{{"email", email},
                                        {"password", password},
                                        {"display_name", name},
                                        {"device_id", "desktop:test-device"},
                                        {"device_name", "NOX Desktop · Linux"}});
}

std::string sign_in_body(std::string_view email, std::string_view password) {
    return json::serialize(json::object{{"email", email},
                                        {"password", password},
                                        {"device_id", "desktop:test-device"},
                                        {"device_name", "NOX Desktop · Linux"}});
}

// One service instance: its own store connection, accounts and server on the same data file.
struct Instance {
    Instance(const std::filesystem::path& file, std::atomic<std::int64_t>& clock,
             SignInLimits limits = {})
        : store(open_sqlite_account_store(file).value()),
          accounts(*store, {PasswordHashing::minimal(), limits, 3600},
                   [&clock] { return clock.load(); }),
          guide_store(open_sqlite_guide_store(file).value()),
          desk(*guide_store, [&clock] { return clock.load(); }) {
        add_account_routes(router, accounts);
        add_guide_administration_routes(router, desk);
        server =
            std::make_unique<Server>(ServerConfig{}, router, log, account_authenticator(accounts));
        EXPECT_TRUE(server->start());
    }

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
    std::string sign_up(std::string_view email) {
        auto response = post("/v1/account/desktop/signup", sign_up_body(email));
        EXPECT_EQ(response.result_int(), 201) << response.body();
        return std::string(json_of(response).at("access_token").as_string());
    }
    unsigned sign_in(std::string_view email, std::string_view password) {
        return post("/v1/account/desktop/login", sign_in_body(email, password)).result_int();
    }

    http::response<http::string_body> send(http::verb method, const std::string& path,
                                           const std::string& token, std::string body = {}) {
        return TestConnection(server->port())
            .request(method, path, {{"Authorization", "Bearer " + token}}, std::move(body));
    }

    std::unique_ptr<AccountStore> store;
    Accounts accounts;
    std::unique_ptr<GuideStore> guide_store;
    GuideDesk desk;
    Router router;
    AccessLog log{nullptr};
    std::unique_ptr<Server> server;
};

class AccountsTest : public ::testing::Test {
  protected:
    std::filesystem::path file() const { return folder.path() / "world.db"; }
    std::string file_bytes() const {
        std::string all;
        for (const char* suffix : {"", "-wal"}) {
            std::ifstream in(file().string() + suffix, std::ios::binary);
            all.append(std::istreambuf_iterator<char>(in), {});
        }
        return all;
    }

    nox::testing::TempFolder folder;
    std::atomic<std::int64_t> clock{start_time};
};

TEST_F(AccountsTest, SignUpOpensASessionThatTheProfileAndSignOutUse) {
    Instance service(file(), clock);
    auto response =
        service.post("/v1/account/desktop/signup", sign_up_body("Raid.Mate@Example.org"));
    ASSERT_EQ(response.result_int(), 201) << response.body();
    const auto answer = json_of(response);
    const std::string token(answer.at("access_token").as_string());
    EXPECT_EQ(token.size(), 43u) << "256 random bits in URL-safe Base64";
    const json::value account = {
        {"email", "Raid.Mate@Example.org"}, {"display_name", "Kestrel"}, {"email_verified", false}};
    EXPECT_EQ(answer.at("account"), account);

    auto me = service.get("/v1/account/me", token);
    ASSERT_EQ(me.result_int(), 200);
    EXPECT_EQ(json_of(me), account);
    EXPECT_EQ(me[http::field::cache_control], "no-store");

    EXPECT_EQ(service.post("/v1/account/logout", "", token).result_int(), 200);
    EXPECT_EQ(service.get("/v1/account/me", token).result_int(), 401) << "revoked at sign-out";
    EXPECT_EQ(service.get("/v1/account/me", "").result_int(), 401);
}

TEST_F(AccountsTest, EmailKeepsItsCaseButMatchesInAnyCase) {
    Instance service(file(), clock);
    service.sign_up("Raid.Mate@Example.org");
    EXPECT_EQ(service.sign_in("raid.mate@EXAMPLE.ORG", "correct horse"), 200u);
    auto again = service.post("/v1/account/desktop/signup", sign_up_body("RAID.MATE@example.org"));
    EXPECT_EQ(again.result_int(), 409);
    EXPECT_EQ(json_of(again).at("error").at("message"),
              "An account with this email already exists");
    EXPECT_EQ(service.sign_in("raid.mate@example.org", "wrong horse"), 401u);
}

TEST_F(AccountsTest, StoresNeitherTokenNorPasswordInTheDataFile) {
    Instance service(file(), clock);
    const auto token = service.sign_up("keeper@example.org");
    const auto bytes = file_bytes();
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find(token), std::string::npos);
    EXPECT_EQ(bytes.find("correct horse"), std::string::npos);
    EXPECT_NE(bytes.find(session_token_hash(token)), std::string::npos);
    EXPECT_NE(bytes.find("$argon2id$"), std::string::npos);
}

TEST_F(AccountsTest, EachAccountHasItsOwnSalt) {
    const auto hashing = PasswordHashing::minimal();
    const auto first = hash_password("same password", hashing);
    EXPECT_NE(first, hash_password("same password", hashing));
    EXPECT_TRUE(password_matches(first, "same password"));
    EXPECT_FALSE(password_matches(first, "same passworD"));
}

TEST_F(AccountsTest, SessionsExpire) {
    Instance service(file(), clock);
    const auto token = service.sign_up("brief@example.org");
    clock += 3599;
    EXPECT_EQ(service.get("/v1/account/me", token).result_int(), 200);
    clock += 1;
    EXPECT_EQ(service.get("/v1/account/me", token).result_int(), 401);
}

TEST_F(AccountsTest, RefusesUnusableFields) {
    Instance service(file(), clock);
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
    EXPECT_EQ(service.post("/v1/account/desktop/login", "{}").result_int(), 422);
}

TEST_F(AccountsTest, FailedSignInsAreLimitedPerAccountAcrossInstances) {
    Instance first(file(), clock, {3, 100, 600});
    Instance second(file(), clock, {3, 100, 600});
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

TEST_F(AccountsTest, FailedSignInsAreLimitedPerAddress) {
    Instance service(file(), clock, {100, 4, 600});
    service.sign_up("victim@example.org");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(service.sign_in("sprayed" + std::to_string(i) + "@example.org", "password1"),
                  401u);
    EXPECT_EQ(service.sign_in("victim@example.org", "correct horse"), 429u);
    const auto refused = service.post("/v1/account/desktop/login",
                                      sign_in_body("victim@example.org", "correct horse"));
    EXPECT_EQ(json_of(refused).at("error").at("code"), "rate_limited");
}

TEST_F(AccountsTest, EditorialPathsNeedTheRole) {
    Instance service(file(), clock);
    const auto token = service.sign_up("editor@example.org");
    EXPECT_EQ(service.get("/internal/v1/admin/guides", token).result_int(), 403);
    ASSERT_TRUE(service.accounts.set_role("EDITOR@example.org", "editor", ""));
    EXPECT_EQ(service.get("/internal/v1/admin/guides", token).result_int(), 200);
}

TEST_F(AccountsTest, UserAddCreatesAnEditorWhenTheAccountIsMissing) {
    Instance service(file(), clock);
    EXPECT_FALSE(service.accounts.set_role("new@example.org", "editor", ""));
    EXPECT_FALSE(service.accounts.set_role("new@example.org", "owner", "long password"));
    ASSERT_TRUE(service.accounts.set_role("New@example.org", "editor", "long password"));
    auto signed_in =
        service.post("/v1/account/desktop/login", sign_in_body("new@example.org", "long password"));
    ASSERT_EQ(signed_in.result_int(), 200);
    const std::string token(json_of(signed_in).at("access_token").as_string());
    EXPECT_EQ(service.get("/internal/v1/admin/guides", token).result_int(), 200);
}

TEST_F(AccountsTest, VerifiedActivityNeedsTheEvidenceOfTheSameSession) {
    Instance service(file(), clock);
    const auto token = service.sign_up("player@example.org");
    const auto other = service.sign_up("other@example.org");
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
    EXPECT_EQ(json_of(report(token, 1)).at("duplicate"), true);
    EXPECT_EQ(report(other, 1).result_int(), 422) << "evidence made with another session";
    EXPECT_EQ(report(token, -1).result_int(), 422);
    EXPECT_EQ(report(token, 4294967296).result_int(), 422);
    EXPECT_EQ(service.post("/v1/account/verified-activity", "{}").result_int(), 401);
}

World world_with_guide() {
    World world;
    world.info.game_version = "0.14.6.0.29862";
    world.guides.push_back({"g-1", "5936d90786f4c4abc4a9b4a4", "en", "Debut", "Kill scavs.",
                            "Kestrel", start_time - 3600});
    return world;
}

TEST_F(AccountsTest, EditorsReviseGuidesWithAnAuditTrail) {
    Instance service(file(), clock);
    ASSERT_TRUE(service.desk.adopt(world_with_guide()));
    const auto token = service.sign_up("editor@example.org");
    ASSERT_TRUE(service.accounts.set_role("editor@example.org", "editor", ""));
    const std::string one = "/internal/v1/admin/guides/g-1";

    auto listed = json_of(service.get("/internal/v1/admin/guides?status=published", token));
    ASSERT_EQ(listed.at("guides").as_array().size(), 1u);
    auto guide = listed.at("guides").at(0).as_object();
    EXPECT_EQ(guide.at("revision"), 1);
    EXPECT_EQ(guide.at("game_version"), "0.14.6.0.29862");

    guide["status"] = "review";
    guide["moderation_note"] = "tighten the summary";
    guide["sections"] = json::array{"kept as sent"};
    clock += 10;
    auto saved = service.send(http::verb::put, one, token, json::serialize(guide));
    ASSERT_EQ(saved.result_int(), 200) << saved.body();
    EXPECT_EQ(json_of(saved).at("revision"), 2);
    EXPECT_EQ(json_of(service.get(one, token)).at("sections"), json::array{"kept as sent"});
    EXPECT_EQ(service.send(http::verb::put, one, token, json::serialize(guide)).result_int(), 409)
        << "saved over a revision that is no longer the newest";
    EXPECT_EQ(json_of(service.get("/internal/v1/admin/guides?status=published", token))
                  .at("guides")
                  .as_array()
                  .size(),
              0u);
    EXPECT_EQ(service.get("/internal/v1/admin/guides?status=gone", token).result_int(), 422);

    auto marked = service.send(
        http::verb::post, "/internal/v1/admin/guides/mark-stale?current_version=0.15.0", token);
    EXPECT_EQ(json_of(marked), (json::value{{"marked_stale", 1}, {"current_version", "0.15.0"}}));
    EXPECT_EQ(
        json_of(service.send(http::verb::post,
                             "/internal/v1/admin/guides/mark-stale?current_version=0.15.0", token))
            .at("marked_stale"),
        0);

    const auto audit = json_of(service.get(one + "/audit", token)).at("entries").as_array();
    ASSERT_EQ(audit.size(), 3u);
    EXPECT_EQ(audit[0].at("status"), "stale");
    EXPECT_EQ(audit[1].at("author"), "editor@example.org");
    EXPECT_EQ(audit[1].at("status"), "review");
    EXPECT_EQ(audit[2].at("author"), "nox-service");
    EXPECT_EQ(audit[1].at("payload_hash").as_string().size(), 64u);

    EXPECT_EQ(json_of(service.send(http::verb::delete_, one, token)).at("deleted"), true);
    EXPECT_EQ(service.get(one, token).result_int(), 404);
    ASSERT_TRUE(service.desk.adopt(world_with_guide()));
    EXPECT_EQ(service.get(one, token).result_int(), 404) << "a restart does not bring it back";
    guide.erase("revision");
    auto again = service.send(http::verb::put, one, token, json::serialize(guide));
    EXPECT_EQ(json_of(again).at("revision"), 4) << "the audit goes on";
}

TEST(GuideVersions, OlderGameVersions) {
    EXPECT_TRUE(older_game_version("0.14.6.0.29862", "0.15.0"));
    EXPECT_TRUE(older_game_version("0.9", "0.10"));
    EXPECT_FALSE(older_game_version("0.15.0", "0.15"));
    EXPECT_FALSE(older_game_version("0.15.1", "0.15.0.9"));
}

} // namespace
} // namespace nox::service
