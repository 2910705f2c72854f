// The account exchanges against the real service on loopback, with the session in a real
// Secret Service (GNOME Keyring on a private session bus).
#include "auth/account.hpp"
#include "auth/account_client.hpp"
#include "auth/cloud_sync.hpp"
#include "auth/guide_administration.hpp"
#include "auth/session.hpp"
#include "auth/verified_activity.hpp"
#include "platform/linux/test_secret_service.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace nox::auth {
namespace {

namespace json = boost::json;

// nox-service on a free loopback port with its own data file; NOX_API_URL points at it.
class LoopbackService {
  public:
    // Forks a child that replaces itself with the service. The service listens on port 0 so the
    // system picks a free port, and it writes its URL to url_file, which the parent polls for.
    LoopbackService() {
        const auto url_file = folder_.path() / "url";
        pid_ = ::fork();
        if (pid_ == 0) {
            // Both paths become strings in the child so that their c_str() stays valid for execl.
            // execl returns only on failure, and _exit(127) then leaves without running the copied
            // test process's exit handlers.
            const std::string data = (folder_.path() / "world.db").string();
            const std::string url = url_file.string();
            ::execl(NOX_SERVICE_PROGRAM, NOX_SERVICE_PROGRAM, "serve", "--listen", "127.0.0.1:0",
                    "--data", data.c_str(), "--url-file", url.c_str(), "--access-log", "off",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Generous: the first start writes the sample world into a fresh file.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        // Polled every 50 ms. If the deadline passes first, the file cannot be opened, url_ stays
        // empty and SetUp's assertion reports the failed start.
        while (!std::filesystem::exists(url_file) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The first line is the base URL; exporting it lets every client this process creates
        // reach the service.
        std::getline(std::ifstream(url_file), url_);
        ::setenv("NOX_API_URL", url_.c_str(), 1);
    }
    // Runs when TearDownTestSuite resets service_. Waiting after SIGTERM reaps the child, and only
    // then are the members destroyed, so the folder with the data file goes after the service has
    // stopped.
    ~LoopbackService() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& url() const { return url_; }
    // Lets tests alter the service's database directly or hand its path to the service's own user
    // command.
    std::filesystem::path data_file() const { return folder_.path() / "world.db"; }

  private:
    testing::TempFolder folder_;
    pid_t pid_ = -1;
    std::string url_;
};

// One device for every exchange in the suite.
const DesktopDevice device{"desktop:0f8e2a4c-test", "NOX Desktop · Linux x86_64"};

class AccountTest : public ::testing::Test {
  protected:
    // The keyring starts first so that sessions can be stored. Both live for the whole suite
    // because starting the service is slow, and they are torn down in reverse order.
    static void SetUpTestSuite() {
        keyring_ = std::make_unique<testing::PrivateSecretService>(
            testing::PrivateSecretService::Keyring::running);
        service_ = std::make_unique<LoopbackService>();
    }
    static void TearDownTestSuite() {
        service_.reset();
        keyring_.reset();
    }
    // Runs before each test. The URL is set again because some tests point NOX_API_URL elsewhere
    // or unset it, and any session left by an earlier test is deleted so that each test begins
    // signed out.
    void SetUp() override {
        ASSERT_FALSE(service_->url().empty()) << "the service did not start";
        ::setenv("NOX_API_URL", service_->url().c_str(), 1);
        ASSERT_TRUE(delete_session());
    }
    // A fresh e-mail per test: every test shares the one service.
    static std::string email(std::string_view name) { return std::string(name) + "@example.org"; }

    // Being static, these are shared by every test of the fixture: one keyring and one service for
    // all.
    static inline std::unique_ptr<testing::PrivateSecretService> keyring_;
    static inline std::unique_ptr<LoopbackService> service_;
};

// Sign-up stores a session and profile reads it. Sign-out removes it both locally and at the
// service, and a later sign-in opens a different one.
TEST_F(AccountTest, SignUpKeepsTheSessionThroughRestartsUntilSignOut) {
    auto account = sign_up(email("Pilot"), "correct horse", "Pilot", device);
    ASSERT_TRUE(account) << account.error();
    const json::value expected = {
        {"email", email("Pilot")}, {"display_name", "Pilot"}, {"email_verified", false}};
    EXPECT_EQ(*account, expected);
    const auto token = read_session();
    ASSERT_TRUE(token);
    EXPECT_EQ(token->size(), 43u);
    EXPECT_EQ(profile().value(), expected);

    ASSERT_TRUE(sign_out());
    EXPECT_EQ(read_session(), std::nullopt);
    // With no stored token, profile answers null without sending a request.
    EXPECT_EQ(profile().value(), nullptr);
    // The service revoked it too: the old token no longer opens the profile.
    ASSERT_TRUE(store_session(*token));
    // The old token was stored again by hand. profile now sends it, gets a 401, deletes it and
    // answers null.
    EXPECT_EQ(profile().value(), nullptr);
    EXPECT_EQ(read_session(), std::nullopt) << "a 401 deletes the session";

    // The upper-cased address still finds the account, and the answer carries the e-mail as it was
    // signed up.
    auto again = sign_in("PILOT@example.org", "correct horse", device);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, expected);
    EXPECT_NE(read_session(), token);
}

// Each status the user can act on gets its own text. The 422 for the seven-character password has
// none and goes through status_text.
TEST_F(AccountTest, StatusesBecomeTheirTexts) {
    ASSERT_TRUE(sign_up(email("taken"), "correct horse", "Taken", device));
    // Deleted so that the failing calls below start signed out; the last expectation checks that
    // they leave it that way.
    ASSERT_TRUE(delete_session());
    // The same address in upper case counts as taken, which gives a 409.
    EXPECT_EQ(sign_up(email("TAKEN"), "correct horse", "Taken", device).error(),
              "An account with this email already exists");
    EXPECT_EQ(sign_in(email("taken"), "wrong horse", device).error(), "Invalid email or password");
    EXPECT_EQ(sign_up(email("short"), "1234567", "Short", device).error(),
              "Account API returned 422 Unprocessable Entity");
    EXPECT_EQ(read_session(), std::nullopt) << "failures leave the user signed out";
}

// After five wrong passwords the service answers 429 even to the right one. 429 has no text of its
// own here, so status_text names it.
TEST_F(AccountTest, RepeatedFailuresAreRefusedWith429) {
    ASSERT_TRUE(sign_up(email("guarded"), "correct horse", "Guarded", device));
    ASSERT_TRUE(delete_session());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sign_in(email("guarded"), "guess", device).error(), "Invalid email or password");
    EXPECT_EQ(sign_in(email("guarded"), "correct horse", device).error(),
              "Account API returned 429 Too Many Requests");
}

TEST_F(AccountTest, AServiceFailureIsAnErrorAndKeepsTheSession) {
    ASSERT_TRUE(sign_up(email("steady"), "correct horse", "Steady", device));
    // The service's session table breaks under it: it answers 503.
    sqlite3* db = nullptr;
    // Opens the running service's own data file. The busy timeout lets the rename wait up to ten
    // seconds for the service's locks.
    ASSERT_EQ(sqlite3_open(service_->data_file().c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    // Renaming the session table breaks the service's session lookup, and the test expects a 503
    // from it.
    ASSERT_EQ(sqlite3_exec(db, "ALTER TABLE account_sessions RENAME TO parked", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    const auto failed = profile();
    // The table is renamed back before any assertion can end the test, so the shared service works
    // again for later tests.
    sqlite3_exec(db, "ALTER TABLE parked RENAME TO account_sessions", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Account API returned 503 Service Unavailable");
    EXPECT_TRUE(read_session()) << "only a 401 ends the session";
}

TEST_F(AccountTest, SignOutWithoutTheServiceStillSignsOut) {
    ASSERT_TRUE(store_session(std::string(64, 'k')));
    ::setenv("NOX_API_URL", "http://127.0.0.1:1", 1); // nothing listens there
    // The loopback URL passes acceptable_base_url, so the request is tried and fails in transport;
    // sign_out ignores that and still deletes the session.
    EXPECT_TRUE(sign_out());
    EXPECT_EQ(read_session(), std::nullopt);
}

TEST_F(AccountTest, PlainHttpToAnotherHostIsRefusedBeforeAnyRequest) {
    ::setenv("NOX_API_URL", "http://accounts.example.org", 1);
    // The address is refused in create, before the credentials leave the process.
    const auto refused = sign_in(email("anyone"), "password1", device);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("The account service address must use HTTPS"))
        << refused.error();
    ASSERT_TRUE(store_session(std::string(64, 'k')));
    // profile fails for the same reason, but no 401 came back, so the stored session survives.
    EXPECT_FALSE(profile());
    EXPECT_TRUE(read_session()) << "a refused address is no reason to sign out";
}

// The test expects these answers from send_verified_activity: a refusal when signed out, a refusal
// of an unknown kind, and a repeated event reported as a duplicate.
TEST_F(AccountTest, VerifiedActivityCarriesTheSessionsEvidence) {
    EXPECT_EQ(send_verified_activity("quest_completed", "q1", 1, 1700000000).error(),
              "Sign in before sending verified activity");
    ASSERT_TRUE(sign_up(email("verified"), "correct horse", "Verified", device));
    EXPECT_EQ(send_verified_activity("raid_survived", "q1", 1, 1700000000).error(),
              "Unsupported verified activity kind");
    const json::value first = {{"accepted", true}, {"duplicate", false}};
    EXPECT_EQ(send_verified_activity("quest_completed", "5936d90786f4c4abc4a9b4a4", 1, 1700000000)
                  .value(),
              first);
    // The same event again: same evidence, so the service knows it already.
    EXPECT_EQ(send_verified_activity("quest_completed", "5936d90786f4c4abc4a9b4a4", 1, 1700000000)
                  .value()
                  .at("duplicate"),
              true);
    ASSERT_TRUE(sign_out());
}

TEST_F(AccountTest, AnExpiredSessionEndsWithItsOwnText) {
    ASSERT_TRUE(sign_up(email("expired"), "correct horse", "Expired", device));
    const auto token = read_session();
    ASSERT_TRUE(sign_out());
    // The revoked token is stored again, so the next request reaches the service with it and gets
    // a 401.
    ASSERT_TRUE(store_session(*token)); // revoked at the service
    EXPECT_EQ(send_verified_activity("quest_completed", "q1", 1, 1700000000).error(),
              "Session expired. Sign in again");
    // The expiry also deleted the session, so the guide request below fails with its signed-out
    // text rather than the expiry text.
    EXPECT_EQ(read_session(), std::nullopt);
    EXPECT_EQ(send_guide_request("GET", "/internal/v1/admin/guides", nullptr).error(),
              "Sign in with an editorial account");
    // Still signed out, this POST gets the unsupported-request text instead of the signed-out one,
    // so the request rules are checked before the session.
    EXPECT_EQ(send_guide_request("POST", "/internal/v1/admin/guides", nullptr).error(),
              "Unsupported admin guides request");
}

// A fresh account has no editorial role: the 403 gets its own text and keeps the session. Once the
// service's own command makes the address an editor, the same session can list, read and audit
// guides.
TEST_F(AccountTest, GuideAdministrationNeedsAnEditorMadeByUserAdd) {
    ASSERT_TRUE(sign_up(email("Writer"), "correct horse", "Writer", device));
    EXPECT_EQ(send_guide_request("GET", "/internal/v1/admin/guides", nullptr).error(),
              "Your account role does not permit guide administration");
    EXPECT_TRUE(read_session()) << "a 403 keeps the session";

    const std::string command =
        fmt::format("{} user add WRITER@example.org --role editor --data {}", NOX_SERVICE_PROGRAM,
                    service_->data_file().string());
    // The command gets empty input and its errors are discarded; std::system returns 0 only when
    // it ran and exited with 0.
    ASSERT_EQ(std::system((command + " </dev/null 2>/dev/null").c_str()), 0);
    // No new sign-in follows the role change, and the lower-case method is accepted too.
    auto listed = send_guide_request("get", "/internal/v1/admin/guides?status=published", nullptr);
    ASSERT_TRUE(listed) << listed.error();
    const auto& guides = listed->at("guides").as_array();
    ASSERT_FALSE(guides.empty()) << "the sample world's guides";
    const std::string id(guides.at(0).at("id").as_string());
    // An unknown id gives a 404, whose error text carries the service's JSON body after the
    // status.
    auto missing = send_guide_request("GET", "/internal/v1/admin/guides/no-such-guide", nullptr);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("Guide administration API returned 404 Not Found: {"))
        << missing.error();
    auto audit = send_guide_request("GET", "/internal/v1/admin/guides/" + id + "/audit", nullptr);
    ASSERT_TRUE(audit) << audit.error();
    // The first listed guide has exactly one audit entry in the sample world.
    EXPECT_EQ(audit->at("entries").as_array().size(), 1u);
}

TEST_F(AccountTest, SyncExchangesChangesWithTheSession) {
    // The pull request has cursor 0 and no mutations; without a session it fails with the
    // synchronization text.
    const SyncRequest pull{"desktop:sync-a", "NOX Desktop · Linux", 0, {}};
    EXPECT_EQ(exchange_sync_changes(pull).error(), "Sign in before synchronization");
    ASSERT_TRUE(sign_up(email("Syncer"), "correct horse", "Syncer", device));

    SyncRequest push = pull;
    push.mutations = {{"desktop:sync-a:1:1", "nox-routes-v1", "snapshot", 0,
                       R"({"state":{},"version":1})", false},
                      {"desktop:sync-a:1:2", "planning", "regular:current", 0, std::nullopt, true}};
    // The first device pushes two mutations, a snapshot value and a deletion. Both come back
    // accepted and as changes, in the order they were sent.
    auto pushed = exchange_sync_changes(push);
    ASSERT_TRUE(pushed) << pushed.error();
    EXPECT_EQ(pushed->at("accepted"), (json::array{"desktop:sync-a:1:1", "desktop:sync-a:1:2"}));
    ASSERT_EQ(pushed->at("changes").as_array().size(), 2u);
    // The value travels as a string holding JSON, not as a parsed object.
    EXPECT_EQ(pushed->at("changes").at(0).at("value"), R"({"state":{},"version":1})");
    EXPECT_EQ(pushed->at("changes").at(1).at("deleted"), true);

    // Another device on revision 0 of the same store conflicts with what is stored.
    SyncRequest stale{"desktop:sync-b",
                      "NOX Desktop · Linux",
                      2,
                      {{"desktop:sync-b:1:1", "nox-routes-v1", "snapshot", 0, "{}", false}}};
    // The second device writes the same entity from base revision 0. It gets a conflict naming the
    // stored revision 1, and the answer's cursor is 2.
    auto refused = exchange_sync_changes(stale);
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_EQ(refused->at("conflicts").at(0).at("current").at("revision"), 1);
    EXPECT_EQ(refused->at("cursor"), 2);

    // A mutation id the service refuses makes it answer 422, reported through status_text.
    stale.mutations[0].mutation_id = "short";
    EXPECT_EQ(exchange_sync_changes(stale).error(),
              "Synchronization API returned 422 Unprocessable Entity");
}

TEST_F(AccountTest, DesktopStateLaysLocalRecordsOverTheStoredOnes) {
    EXPECT_EQ(sync_desktop_state({}).error(), "Sign in before synchronization");
    ASSERT_TRUE(sign_up(email("Wholesaler"), "correct horse", "Wholesaler", device));
    // Nothing stored yet (404): the local records go up as they are.
    auto first = sync_desktop_state({{"nox-loot-v1", "loot one"}, {"nox-routes-v1", "routes"}});
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->at("records"),
              (json::object{{"nox-loot-v1", "loot one"}, {"nox-routes-v1", "routes"}}));
    EXPECT_TRUE(first->at("updated_at").is_int64());
    // Only loot is sent now: the stored routes survive and the local loot replaces the stored
    // loot.
    auto second = sync_desktop_state({{"nox-loot-v1", "loot two"}});
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->at("records"),
              (json::object{{"nox-loot-v1", "loot two"}, {"nox-routes-v1", "routes"}}));
}

// A valid answer is read first. Then each of several one-member breakages must fail with its own
// text.
TEST(SyncResponseRules, EveryMemberIsCheckedAndKeptInOrder) {
    const auto entity =
        json::object{{"device_id", "d"}, {"updated_at", -5},     {"deleted", false},
                     {"revision", 3},    {"domain", "planning"}, {"entity_id", "e"}};
    json::object answer{{"server_time", 9},
                        {"conflicts", json::array{}},
                        {"accepted", json::array{"m"}},
                        {"changes", json::array{entity}},
                        {"has_more", false},
                        {"cursor", 3}};
    auto read = read_sync_response(answer);
    ASSERT_TRUE(read) << read.error();
    // The output follows the order read_object lists, not the input order: cursor comes first and
    // server_time last, entity members follow read_entity's order, and the absent value is added
    // as null. updated_at -5 passes as a signed number.
    EXPECT_EQ(json::serialize(*read),
              R"({"cursor":3,"has_more":false,"changes":[{"domain":"planning","entity_id":"e",)"
              R"("value":null,"revision":3,"deleted":false,"updated_at":-5,"device_id":"d"}],)"
              R"("accepted":["m"],"conflicts":[],"server_time":9})");

    auto with_conflict = answer;
    with_conflict["conflicts"] =
        json::array{json::object{{"mutation_id", "m"}, {"reason", "r"}, {"current", nullptr}}};
    // A conflict may carry null as its current entity.
    EXPECT_EQ(read_sync_response(with_conflict)->at("conflicts").at(0).at("current"), nullptr);

    // Each entry damages a copy of the valid answer in one place. The texts show that cursor must
    // not be negative and that a conflict needs reason even when mutation_id and current are
    // present.
    const std::pair<std::function<void(json::object&)>, std::string> broken[] = {
        {[](json::object& a) { a.erase("server_time"); }, "missing field `server_time`"},
        {[](json::object& a) { a["cursor"] = -1; }, "invalid type of field `cursor`"},
        {[](json::object& a) { a["changes"].as_array()[0].as_object().erase("revision"); },
         "missing field `revision`"},
        {[](json::object& a) { a["accepted"] = json::array{1}; },
         "invalid type of field `accepted`"},
        {[](json::object& a) {
             a["conflicts"] = json::array{json::object{{"mutation_id", "m"}, {"current", nullptr}}};
         },
         "missing field `reason`"},
    };
    for (const auto& [breaking, text] : broken) {
        auto copy = answer;
        breaking(copy);
        EXPECT_EQ(read_sync_response(copy).error(), text);
    }
}

// A fixed digest for fixed inputs: any change in how the inputs are combined breaks it.
TEST(VerifiedActivityRules, EvidenceHashIsSha256OfTheJoinedFields) {
    EXPECT_EQ(evidence_hash("tok", "quest_completed", "5936d90786f4c4abc4a9b4a4", 1, 1700000000),
              "f2bd5352b9521dba3a67ab3686bf1c9fcd8c3a15c59558740cc14693c72a127b");
}

// Method case is ignored, as "get" shows. Only the listed path shapes pass; ids with "..", a
// backslash, a fragment, a scheme or an empty segment are refused, and mark-stale passes only as a
// POST.
TEST(GuideAdministrationRules, OnlyTheFixedRequestsPass) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"GET", "/internal/v1/admin/guides", true},
        {"get", "/internal/v1/admin/guides?status=draft", true},
        {"POST", "/internal/v1/admin/guides?status=draft", false},
        {"GET", "/internal/v1/admin/guides/g-1", true},
        {"PUT", "/internal/v1/admin/guides/g-1", true},
        {"DELETE", "/internal/v1/admin/guides/g-1", true},
        {"POST", "/internal/v1/admin/guides/g-1", false},
        {"GET", "/internal/v1/admin/guides/g-1/audit", true},
        {"PUT", "/internal/v1/admin/guides/g-1/audit", false},
        {"GET", "/internal/v1/admin/guides/g-1/history", false},
        {"GET", "/internal/v1/admin/guides//audit", false},
        {"GET", "/internal/v1/admin/guides/mark-stale/audit", false},
        {"GET", "/internal/v1/admin/guides/g-1/audit/x", false},
        {"POST", "/internal/v1/admin/guides/mark-stale?current_version=0.15", true},
        {"GET", "/internal/v1/admin/guides/mark-stale", false},
        {"GET", "/internal/v1/admin/guides/", false},
        {"GET", "/internal/v1/admin/guides/../users", false},
        {"GET", "/internal/v1/admin/guides/g..1", false},
        {"GET", "/internal/v1/admin/guides/g-1#x", false},
        {"GET", "/internal/v1/admin/guides/g\\1", false},
        {"GET", "/internal/v1/admin/guides/http://x", false},
        {"GET", "/internal/v1/admin/guidesX", false},
        {"GET", "/v1/account/me", false},
    };
    for (const auto& [method, path, allowed] : cases)
        EXPECT_EQ(allowed_guide_request(method, path), allowed) << method << " " << path;
}

TEST(AccountClientRules, BaseUrlAndStatusTexts) {
    ::setenv("NOX_API_URL", "https://api.example.org//", 1);
    // Both trailing slashes are stripped.
    EXPECT_EQ(account_base_url(), "https://api.example.org");
    ::unsetenv("NOX_API_URL");
    // When the variable is unset the build setting applies; AccountTest's SetUp sets the variable
    // again before each of its tests.
    EXPECT_EQ(account_base_url(), NOX_BUILD_API_URL_FOR_TEST);
    // Loopback hosts pass with any port. A host that merely begins like one does not, and a scheme
    // with no host fails.
    const std::pair<const char*, bool> urls[] = {{"https://api.example.org", true},
                                                 {"HTTPS://api.example.org", true},
                                                 {"http://127.0.0.1:8787", true},
                                                 {"http://localhost:8787", true},
                                                 {"http://[::1]:8787", true},
                                                 {"http://localhost.example.org", false},
                                                 {"http://127.0.0.1.example.org", false},
                                                 {"http://api.example.org", false},
                                                 {"ftp://127.0.0.1", false},
                                                 {"https://", false},
                                                 {"", false}};
    for (const auto& [url, acceptable] : urls)
        EXPECT_EQ(acceptable_base_url(url), acceptable) << url;
    EXPECT_EQ(status_text(500), "500 Internal Server Error");
    EXPECT_EQ(status_text(429), "429 Too Many Requests");
    // Beast names 599, but it is unofficial; 299 has no phrase at all.
    EXPECT_EQ(status_text(599), "599 <unknown status code>");
    EXPECT_EQ(status_text(299), "299 <unknown status code>");
}

} // namespace
} // namespace nox::auth
