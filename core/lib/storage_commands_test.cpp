/*
 * Tests the storage commands through a real CommandRouter on a one-thread TaskPool and a database
 * in a temporary folder, plus one start-up of the whole program. Each fixture test builds its own
 * database, so state only carries over between steps of one test. Calls are made by name with JSON
 * arguments and answers are compared as text, so router parse errors and persistence errors are
 * checked word for word. The start-up test spawns the built program with private XDG folders and a
 * corrupt database, then reads its standard error.
 */
#include "lib/app_identity.hpp"
#include "lib/storage_commands.hpp"

#include <array>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The test's own environment, declared for the POSIX spawn calls used below.
extern char** environ;

namespace nox {
namespace {

namespace fs = std::filesystem;

// A new, empty folder per instance, removed with everything in it on destruction; removal errors
// are ignored so a failed cleanup never fails a test.
struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "nox-storage-commands-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// The list the two directions of EveryStorageCommandIsDefined compare with the router's table.
constexpr std::array<std::string_view, 15> storage_commands = {
    "storage_get",
    "storage_set",
    "storage_remove",
    "storage_import",
    "storage_integrity",
    "sync_outbox_enqueue",
    "sync_outbox_list",
    "sync_outbox_acknowledge",
    "sync_outbox_fail",
    "sync_outbox_count",
    "sync_activity_record",
    "sync_activity_list",
    "inventory_save_snapshot",
    "ocr_record_correction",
    "ocr_clear_corrections",
};

class StorageCommands : public ::testing::Test {
  protected:
    // Members are built in declaration order, so the folder exists before the body opens the
    // database in it, and on teardown the router and pool go before the database and the folder
    // last.
    StorageCommands() {
        auto opened = persistence::open_state_database(folder.path);
        if (!opened)
            throw std::runtime_error(opened.error());
        database = std::move(*opened);
        define_storage_commands(router, *database);
    }

    // Answers come back through the default main context, so it is iterated, blocking, until the
    // callback has stored a result.
    CommandResult call(std::string_view name, std::string_view args = "{}") {
        std::optional<CommandResult> result;
        router.dispatch(name, json::parse(args).as_object(), [&](CommandResult r) { result = r; });
        while (!result)
            g_main_context_iteration(nullptr, TRUE);
        return *result;
    }

    // Success prints as serialized JSON and failure as "error: " plus the text, so both kinds of
    // answer compare as one string.
    static std::string text(const CommandResult& result) {
        return result ? json::serialize(*result) : "error: " + result.error();
    }

    TempFolder folder;
    std::unique_ptr<persistence::Database> database;
    TaskPool pool{1};
    CommandRouter router{pool};
};

// Calling with empty arguments may fail for missing keys, but it must never be the not-found
// error; then every table command marked as using the database must be in the list.
TEST_F(StorageCommands, EveryStorageCommandIsDefined) {
    for (const auto name : storage_commands) {
        const auto result = call(name, "{}");
        EXPECT_NE(text(result), "error: " + command_not_found(name)) << name;
    }
    for (const auto& info : command_table())
        if (info.uses_database) {
            EXPECT_NE(std::ranges::find(storage_commands, info.name), storage_commands.end())
                << info.name;
        }
}

// The cases share one database and run in order, so each answer depends on the steps before it:
// the set before a get, the import before a remove, the enqueue before the count of 1.
TEST_F(StorageCommands, AnswersThroughTheRouter) {
    const struct {
        std::string_view command, args, answer;
    } cases[] = {
        {"storage_get", R"({"key":"nox-loot-v1"})", "null"},
        {"storage_get", "{}",
         "error: invalid args `key` for command `storage_get`: command storage_get missing "
         "required key key"},
        {"storage_get", R"({"key":"nox-other-v1"})", "error: storage key is not allowed"},
        {"storage_set",
         R"({"key":"nox-loot-v1","value":"{\"state\":{\"items\":[]},\"version\":1}","extra":1})",
         "null"},
        {"storage_get", R"({"key":"nox-loot-v1"})",
         R"("{\"state\":{\"items\":[]},\"version\":1}")"},
        // A note cut inside an emoji is stored as the page wrote it.
        {"storage_set",
         R"({"key":"nox-loot-v1","value":"{\"state\":{\"items\":[\"cut \\ud83d\"]}}"})", "null"},
        {"storage_get", R"({"key":"nox-loot-v1"})",
         R"("{\"state\":{\"items\":[\"cut \\ud83d\"]}}")"},
        {"storage_set", R"({"key":"nox-loot-v1","value":{"state":{}}})",
         "error: invalid args `value` for command `storage_set`: invalid type: map, expected a "
         "string"},
        {"storage_set", R"({"key":"nox-loot-v1","value":"[]"})",
         "error: storage value must be a JSON object"},
        {"storage_import", R"({"records":{"nox-routes-v1":"{\"state\":{\"waypoints\":[]}}"}})",
         "null"},
        {"storage_import", R"({"records":{"nox-routes-v1":5}})",
         "error: invalid args `records` for command `storage_import`: invalid type: integer `5`, "
         "expected a string"},
        {"storage_import", R"({"records":{}})", "null"},
        {"storage_remove", R"({"key":"nox-routes-v1"})", "null"},
        {"storage_get", R"({"key":"nox-routes-v1"})", "null"},
        {"storage_integrity", "{}", "true"},
        {"sync_outbox_count", "{}", "0"},
        {"sync_outbox_enqueue",
         R"({"mutations":[{"mutation_id":"mutation-1","domain":"planning","entity_id":"p","base_revision":4,)"
         R"("value":{"b":1,"a":2}}]})",
         "null"},
        {"sync_outbox_enqueue", R"({"mutations":{}})",
         "error: invalid args `mutations` for command `sync_outbox_enqueue`: invalid type: map, "
         "expected a sequence"},
        {"sync_outbox_count", "{}", "1"},
        {"sync_outbox_list", R"({"limit":0})",
         R"([{"base_revision":4,"domain":"planning","entity_id":"p","mutation_id":"mutation-1","value":{"a":2,"b":1}}])"},
        {"sync_outbox_list", R"({"limit":-1})",
         "error: invalid args `limit` for command `sync_outbox_list`: invalid value: integer `-1`, "
         "expected usize"},
        {"sync_outbox_fail", R"({"mutationIds":["mutation-1"],"error":"offline"})", "null"},
        {"sync_outbox_fail", R"({"mutationIds":["mutation-1"]})",
         "error: invalid args `error` for command `sync_outbox_fail`: command sync_outbox_fail "
         "missing required key "
         "error"},
        {"sync_outbox_acknowledge", R"({"mutationIds":["mutation-1"]})", "null"},
        {"sync_outbox_count", "{}", "0"},
        {"sync_activity_record", R"({"status":"success","detail":null})",
         "error: invalid sync activity"},
        {"sync_activity_record", R"({"status":"pending","detail":{}})",
         "error: invalid sync activity"},
        {"sync_activity_list", "{}", "[]"},
        {"inventory_save_snapshot", R"({"record":{"capacity":0}})",
         "error: invalid inventory capacity"},
        {"inventory_save_snapshot",
         R"({"record":{"id":"current-backpack","capturedAt":"t","containerType":"backpack","capacity":4,)"
         R"("items":[],"source":"ocr"}})",
         "null"},
        {"ocr_record_correction", R"({"record":null})", "error: invalid confidence"},
        {"ocr_record_correction",
         R"({"record":{"id":"c","scenario":"dogtag","createdAt":"t","confidence":5,"original":{},"corrected":{}}})",
         "null"},
        {"ocr_clear_corrections", "{}", "null"},
    };
    // SCOPED_TRACE names the command and arguments in any failure, since the same command appears
    // in several cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.command, c.args));
        EXPECT_EQ(text(call(c.command, c.args)), c.answer);
    }
    // An accepted conflict entry is the first in the log, so it gets id 1. Its detail comes back
    // with keys in sorted order and its time carries a +00:00 offset.
    const auto listed =
        call("sync_activity_record", R"({"status":"conflict","detail":{"z":[1],"a":"x"}})");
    ASSERT_TRUE(listed.has_value());
    const auto entries = call("sync_activity_list");
    ASSERT_TRUE(entries.has_value());
    const auto& entry = entries->as_array().at(0).as_object();
    EXPECT_EQ(entry.at("id"), json::value(1));
    EXPECT_EQ(entry.at("status"), json::value("conflict"));
    EXPECT_EQ(entry.at("detail"), json::parse(R"({"a":"x","z":[1]})"));
    EXPECT_TRUE(entry.at("createdAt").as_string().ends_with("+00:00"));
}

// Start-up through the real program: an unreadable database file ends it with the fatal message.
TEST(ProgramStartUp, UnreadableDatabaseEndsTheProgramWithTheFatalMessage) {
    // Only the data, runtime, cache and config folders and HOME point into the temporary folder,
    // so the program reads none of the user's own files.
    TempFolder home;
    const auto data = home.path / "data";
    const auto runtime = home.path / "runtime";
    fs::create_directories(data / std::string(app::identifier));
    fs::create_directories(runtime);
    // The runtime folder is made owner-only, the mode the XDG runtime rules call for.
    fs::permissions(runtime, fs::perms::owner_all);
    // 4096 bytes of 'x' and some text are not a database file, so the program's open of
    // nox-state.db fails.
    std::ofstream(data / std::string(app::identifier) / "nox-state.db")
        << std::string(4096, 'x') << "garbage";

    // The environment: private folders, the current display when there is one.
    std::vector<std::string> variables = {"XDG_DATA_HOME=" + data.string(),
                                          "XDG_RUNTIME_DIR=" + runtime.string(),
                                          "XDG_CACHE_HOME=" + (home.path / "cache").string(),
                                          "XDG_CONFIG_HOME=" + (home.path / "config").string(),
                                          "HOME=" + home.path.string(),
                                          "PATH=/usr/bin:/bin"};
    // With no display, xvfb-run -a starts a virtual X server on a free number for the program.
    const char* display = std::getenv("DISPLAY");
    if (display)
        variables.push_back(std::string("DISPLAY=") + display);
    if (const char* authority = std::getenv("XAUTHORITY"))
        variables.push_back(std::string("XAUTHORITY=") + authority);
    std::vector<char*> environment;
    for (auto& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);

    std::vector<std::string> arguments;
    if (!display)
        arguments = {"/usr/bin/xvfb-run", "-a"};
    arguments.push_back(NOX_PROGRAM);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int error_pipe[2];
    ASSERT_EQ(::pipe(error_pipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard error goes into the pipe and its copy of the read end is closed, so the
    // parent alone holds it.
    posix_spawn_file_actions_adddup2(&actions, error_pipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, error_pipe[0]);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(error_pipe[1]);

    std::string errors;
    char buffer[4096];
    pollfd watch{error_pipe[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Reads in one-second polls until the child closes the pipe (a read of 0), a read fails or 60
    // seconds pass; closing the parent's write end above is what makes the final read see the end.
    while (std::chrono::steady_clock::now() < deadline && ::poll(&watch, 1, 1000) >= 0) {
        if (!(watch.revents & (POLLIN | POLLHUP)))
            continue;
        const auto n = ::read(error_pipe[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        errors.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(error_pipe[0]);
    int status = 0;
    pid_t ended = 0;
    // Waits for the child without blocking, every 20 ms, until the same deadline; a child still
    // running then is killed and reaped so it leaves no process behind.
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        ::usleep(20'000);
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "the program did not end; its errors: " << errors;
    }
    // The program must end by itself with a non-zero status, and its errors must contain the fatal
    // message followed by the database error text.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(errors.find(std::string(app::fatal_message) + ": file is not a database"),
              std::string::npos)
        << errors;
}

} // namespace
} // namespace nox
