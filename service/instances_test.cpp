// Two service processes on one PostgreSQL database serve the same accounts, guides, world and
// squad rooms.
#include "data/sample_world.hpp"
#include "squads/squad_test_client.hpp"
#include "store/postgres_connection.hpp"
#include "store/postgres_test_server.hpp"
#include "store/store.hpp"
#include "support/test_folder.hpp"
#include "test_client.hpp"

#include <chrono>
#include <csignal>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// The test's own environment, passed unchanged to each spawned service so the children see the
// same variables, such as whatever locates the database tools.
extern char** environ;

namespace nox::service {
namespace {

namespace json = boost::json;
namespace http = boost::beast::http;
using testing::json_of;
using testing::PostgresTestServer;
using testing::TestConnection;

// Spawns the service program with `arguments`; with `started` the child is left running, its pid
// stored and 0 returned, otherwise the call waits and returns the exit status, or -1 when the
// spawn failed or the child did not exit normally.
int run_program(const std::vector<std::string>& arguments, pid_t* started = nullptr,
                const char* input = nullptr) {
    // By convention argv[0] is the program path; the const_casts only satisfy posix_spawn's
    // signature, and the strings stay owned by `arguments` until the spawn returns.
    std::vector<char*> argv{const_cast<char*>(NOX_SERVICE_PROGRAM)};
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // posix_spawn reads argv up to this null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Without `input` the child inherits the test's stdin; with it, the named file is opened
    // read-only as the child's stdin.
    if (input)
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input, O_RDONLY, 0);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, NOX_SERVICE_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn reports -1, like an abnormal exit, so callers expecting 0 see it as a
    // failure.
    if (spawned != 0)
        return -1;
    if (started) {
        *started = pid;
        return 0;
    }
    int status = 0;
    // Waiting also reaps the child, so none of the one-shot commands outlive the call.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One `nox-service serve` process; stopped with SIGTERM at the end.
class ServiceProcess {
  public:
    ServiceProcess(const std::string& data, const std::filesystem::path& folder,
                   const std::string& name) {
        const auto url_file = folder / (name + ".url");
        EXPECT_EQ(run_program({"serve", "--listen", "127.0.0.1:0", "--data", data, "--url-file",
                               url_file.string(), "--access-log", "off", "--hashing-threads", "1"},
                              &pid_),
                  0);
        // The URL file appearing is the sign that the service is up; polling every 100 ms, 600
        // times, allows 60 seconds before giving up.
        for (int i = 0; i < 600 && !std::filesystem::exists(url_file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::string url;
        std::ifstream(url_file) >> url;
        EXPECT_FALSE(url.empty()) << name << " did not start";
        // When no URL arrived, port_ stays 0 and the expectation above has already failed the
        // test.
        if (!url.empty())
            port_ = static_cast<unsigned short>(std::stoi(url.substr(url.rfind(':') + 1)));
    }
    // SIGTERM asks for an orderly stop; anything but a normal exit with status 0 fails the test,
    // so shutdown is checked in every test.
    ~ServiceProcess() {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // Each request opens its own connection; an empty token sends no Authorization header, any
    // other is sent as a Bearer token.
    http::response<http::string_body> send(http::verb method, const std::string& path,
                                           std::string body = {}, const std::string& token = {}) {
        TestConnection connection(port_);
        if (token.empty())
            return connection.request(method, path, {}, std::move(body));
        return connection.request(method, path, {{"Authorization", "Bearer " + token}},
                                  std::move(body));
    }
    unsigned short port() const { return port_; }
    // The revision of the world this instance serves, read from /ready; comparing it between
    // instances shows whether they serve the same data.
    std::string knowledge_revision() {
        return std::string(
            json_of(send(http::verb::get, "/ready")).at("knowledge").at("revision").as_string());
    }

  private:
    pid_t pid_ = -1;
    unsigned short port_ = 0;
};

std::string credentials(std::string_view email, std::string_view password) {
    return json::serialize(json::object{{"email", email},
                                        {"password", password},
                                        {"display_name", "Kestrel"},
                                        {"device_id", "desktop:instances"},
                                        {"device_name", "NOX Desktop · Linux"}});
}

TEST(ServiceInstances, ShareAccountsGuidesAndTheWorldThroughOnePostgresDatabase) {
    nox::testing::TempFolder folder;
    // A fresh database per test on the shared PostgreSQL server, so tests start from an empty
    // store and never see each other's rows.
    const auto database = PostgresTestServer::shared().create_database();
    ASSERT_TRUE(database) << database.error();
    // Both URL files land in one folder under different names, and the two processes are started
    // one after the other against the same database.
    ServiceProcess first(*database, folder.path(), "first");
    ServiceProcess second(*database, folder.path(), "second");
    EXPECT_EQ(first.knowledge_revision(), second.knowledge_revision())
        << "both serve the one sample world stored by whichever started first";

    // Sign up through one, sign in through the other.
    auto signed_up = first.send(http::verb::post, "/v1/account/desktop/signup",
                                credentials("Editor@Example.org", "correct horse"));
    ASSERT_EQ(signed_up.result_int(), 201) << signed_up.body();
    const std::string first_token(json_of(signed_up).at("access_token").as_string());
    EXPECT_EQ(second.send(http::verb::get, "/v1/account/me", {}, first_token).result_int(), 200)
        << "a session opened on one instance holds on the other";
    EXPECT_EQ(second
                  .send(http::verb::post, "/v1/account/desktop/login",
                        credentials("editor@example.org", "wrong horse"))
                  .result_int(),
              401);
    auto signed_in = second.send(http::verb::post, "/v1/account/desktop/login",
                                 credentials("editor@example.org", "correct horse"));
    ASSERT_EQ(signed_in.result_int(), 200) << signed_in.body();
    const std::string token(json_of(signed_in).at("access_token").as_string());

    // The first editor is made by the command line, on the same database.
    const auto no_input = (folder.path() / "empty").string();
    std::ofstream(no_input).flush();
    // The role is granted after the login above, yet that earlier token reaches the admin routes
    // below, so the role takes effect for a session already opened.
    EXPECT_EQ(
        run_program({"user", "add", "editor@example.org", "--role", "editor", "--data", *database},
                    nullptr, no_input.c_str()),
        0);

    // A guide edited through one instance reads back through the other, with its audit.
    auto listed = second.send(http::verb::get, "/internal/v1/admin/guides", {}, token);
    ASSERT_EQ(listed.result_int(), 200) << listed.body();
    // The first guide listed; its whole object is sent back with only the summary changed.
    auto guide = json_of(listed).at("guides").at(0).as_object();
    const std::string path = "/internal/v1/admin/guides/" + std::string(guide.at("id").as_string());
    guide["summary"] = "Edited through the first instance.";
    auto saved = first.send(http::verb::put, path, json::serialize(guide), token);
    ASSERT_EQ(saved.result_int(), 200) << saved.body();
    auto read = json_of(second.send(http::verb::get, path, {}, token));
    EXPECT_EQ(read.at("summary"), "Edited through the first instance.");
    // One edit on top of the stored guide gives revision 2 and two audit entries, read through the
    // instance that did not make the edit.
    EXPECT_EQ(read.at("revision"), 2);
    EXPECT_EQ(json_of(second.send(http::verb::get, path + "/audit", {}, token))
                  .at("entries")
                  .as_array()
                  .size(),
              2u);

    // A new world stored in the database (as an import does) reaches both instances.
    const auto before = first.knowledge_revision();
    {
        // The test's own one-connection pool, outside both services, writes the world straight
        // into the database.
        auto pool = PgPool::open(*database, 1);
        ASSERT_TRUE(pool);
        auto store = open_postgres_store(*pool);
        ASSERT_TRUE(store);
        ASSERT_TRUE((*store)->replace_world(generate_sample_world(1796083200)));
    }
    // Neither service is told of the new world, so each must notice the change itself; the loop
    // polls every 200 ms for up to 60 seconds until both report a revision other than `before`.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((first.knowledge_revision() == before || second.knowledge_revision() == before) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Checked again after the loop, because the loop also ends at the deadline.
    EXPECT_NE(first.knowledge_revision(), before);
    EXPECT_EQ(first.knowledge_revision(), second.knowledge_revision());
}

TEST(ServiceInstances, RelayRoomMembersAcrossInstances) {
    nox::testing::TempFolder folder;
    const auto database = PostgresTestServer::shared().create_database();
    ASSERT_TRUE(database) << database.error();
    ServiceProcess first(*database, folder.path(), "first");
    ServiceProcess second(*database, folder.path(), "second");

    // The squad is created through the first instance with no Authorization header; its lobby id
    // and join token admit members on either instance.
    auto created = first.send(http::verb::post, "/v1/squads",
                              json::serialize(json::object{{"host_name", "Xenon"}}));
    ASSERT_EQ(created.result_int(), 201) << created.body();
    const std::string lobby(json_of(created).at("lobby_id").as_string());
    const std::string token(json_of(created).at("join_token").as_string());

    testing::SquadClient x(first.port(), testing::room_target(lobby, token, "Xenon"));
    ASSERT_TRUE(x.joined()) << x.refusal_body();
    testing::SquadClient y(second.port(), testing::room_target(lobby, token, "Yarrow"));
    ASSERT_TRUE(y.joined()) << y.refusal_body()
                            << ": the second instance admits by the stored room";

    // Presence settles on both sides: each instance hears of the other's member.
    const auto seen_by_y = y.next_presence(2);
    ASSERT_FALSE(seen_by_y.empty());
    EXPECT_EQ(testing::member_names(seen_by_y), (std::vector<std::string>{"Yarrow", "Xenon"}));
    EXPECT_TRUE(seen_by_y.at("members").at(1).at("host").as_bool()) << "the creator hosts";
    ASSERT_FALSE(x.next_presence(2).empty());

    x.send(json::object{
        {"type", "ping"}, {"map", "customs"}, {"x", 41.5}, {"y", 62.0}, {"ping_type", "enemy"}});
    const auto ping = y.next("ping");
    ASSERT_FALSE(ping.empty());
    EXPECT_EQ(ping.at("member_name"), "Xenon");
    EXPECT_EQ(ping.at("x").as_double(), 41.5);

    // Far larger than one notification may carry.
    json::object quests;
    // Each key is about 35 characters, so 450 entries serialize past 20,000 bytes, well beyond
    // PostgreSQL's default NOTIFY payload limit of 8000 bytes.
    for (int i = 0; i < 450; ++i)
        quests[fmt::format("quest-{:04}-of-a-long-chain-of-tasks", i)] = "started";
    x.send(json::object{{"type", "progress"}, {"quests", quests}});
    const auto progress = y.next("progress");
    ASSERT_FALSE(progress.empty());
    EXPECT_GT(json::serialize(progress).size(), 20'000u);
    EXPECT_EQ(progress.at("quests").as_object().size(), 450u);
    EXPECT_EQ(progress.at("member_name"), "Xenon");

    // The instances' LISTEN connections drop; they subscribe again and ask each other who is in
    // the room, which shows as fresh presence, and the relay carries on.
    {
        auto pool = PgPool::open(*database, 1);
        ASSERT_TRUE(pool);
        // Two rows means two backends were ended, which the test expects to be one per instance;
        // excluding pg_backend_pid() keeps the test's own connection alive.
        auto ended = (*pool)->execute(
            // A listening connection last ran LISTEN, or the read of an event kept in a row.
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE (query LIKE 'LISTEN %' "
            "OR query LIKE '%FROM squad_relay WHERE id%') AND pid <> pg_backend_pid()");
        ASSERT_TRUE(ended) << ended.error();
        EXPECT_EQ(ended->rows(), 2);
    }
    // Fresh presence on y shows that its instance has reconnected and asked the room again.
    ASSERT_FALSE(y.next_presence(2).empty());
    x.send(json::object{
        {"type", "ping"}, {"map", "customs"}, {"x", 12.0}, {"y", 8.0}, {"ping_type", "loot"}});
    const auto after_drop = y.next("ping");
    ASSERT_FALSE(after_drop.empty());
    EXPECT_EQ(after_drop.at("ping_type"), "loot");

    // A member who leaves one instance leaves the room on the other.
    x.leave();
    const auto after = y.next_presence(1);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(testing::member_names(after), (std::vector<std::string>{"Yarrow"}));
}

} // namespace
} // namespace nox::service
