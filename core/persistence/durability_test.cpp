// Durability: a process killed with SIGKILL in the middle of a loop of large
// storage_import calls leaves a database that passes the integrity check and holds, for each
// key, the value of the last committed import or of the one in flight, never a mix.
#include "persistence/durability_values.hpp"
#include "persistence/key_value.hpp"
#include "persistence/test_support.hpp"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace nox::persistence {
namespace {

using Clock = std::chrono::steady_clock;

struct Child {
    pid_t pid = -1;
    int output = -1;
    std::string pending;

    Child(const std::string& database, long first) {
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        const std::string generation = std::to_string(first);
        char* argv[] = {const_cast<char*>(NOX_DURABILITY_CHILD),
                        const_cast<char*>(database.c_str()), const_cast<char*>(generation.c_str()),
                        nullptr};
        if (posix_spawn(&pid, NOX_DURABILITY_CHILD, &actions, nullptr, argv, environ) != 0)
            throw std::runtime_error("spawn failed");
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_ends[1]);
        output = pipe_ends[0];
    }
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(output);
    }

    // The next committed generation the child reports; -1 when it ended.
    long next_commit() {
        for (;;) {
            if (const auto end = pending.find('\n'); end != std::string::npos) {
                const long generation = std::stol(pending.substr(0, end));
                pending.erase(0, end + 1);
                return generation;
            }
            char buffer[64];
            const auto n = ::read(output, buffer, sizeof buffer);
            if (n <= 0)
                return -1;
            pending.append(buffer, static_cast<std::size_t>(n));
        }
    }

    int kill_now() {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return status;
    }
};

// The generation of each key's stored text (-1 when it is none of the generations near `around`).
long generation_of(Database& database, std::string_view key, long around) {
    const auto stored = storage_get(database, key);
    if (!stored || !*stored)
        return -1;
    for (long g = std::max(0L, around - 2); g <= around + 2; ++g)
        if (**stored == durability::value_for(key, g))
            return g;
    return -1;
}

TEST(Durability, KilledInTheMiddleOfLargeImports) {
    testing::TempFolder folder;
    const auto file = (folder.path() / database_file_name).string();
    {
        auto database = Database::open(file);
        ASSERT_TRUE(database.has_value()) << database.error();
        const auto imported = storage_import(**database, durability::records_for(0));
        ASSERT_TRUE(imported.has_value()) << imported.error();
    }
    std::mt19937 random(20250301);
    long committed = 0;
    int killed_after_commit_count = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Child child(file, committed + 1);
        // Let it commit twice to learn how long one import takes, then kill it at a random
        // point of a later import.
        const long first = child.next_commit();
        ASSERT_EQ(first, committed + 1) << "the child ended early";
        const auto started = Clock::now();
        const long second = child.next_commit();
        ASSERT_EQ(second, committed + 2);
        const auto one_import = Clock::now() - started;
        committed = second;
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(one_import) *
                           std::uniform_real_distribution<double>(0.05, 0.95)(random);
        std::this_thread::sleep_for(delay);
        const int status = child.kill_now();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // Commits reported before the kill landed.
        while (true) {
            const long later = child.next_commit();
            if (later < 0)
                break;
            committed = later;
            ++killed_after_commit_count;
        }

        auto database = Database::open(file);
        ASSERT_TRUE(database.has_value()) << database.error();
        const auto healthy = storage_integrity(**database);
        ASSERT_TRUE(healthy.has_value()) << healthy.error();
        EXPECT_TRUE(*healthy);
        // Each key holds the last committed generation or the one in flight, all the same one.
        const long found = generation_of(**database, "nox-preferences-v1", committed);
        EXPECT_TRUE(found == committed || found == committed + 1)
            << found << " after " << committed;
        for (const char* key : durability::keys)
            EXPECT_EQ(generation_of(**database, key, committed), found) << key;
        EXPECT_EQ(testing::count_rows(**database, "sessions"), 60);
        EXPECT_EQ(testing::query(**database, "SELECT DISTINCT profile_start FROM sessions"),
                  (testing::Rows{{"{\"generation\":" + std::to_string(found) + "}"}}));
        std::printf("round %d: one import %.1f ms, killed after %.1f ms, committed %ld, found %ld, "
                    "wal %ld bytes\n",
                    round, std::chrono::duration<double, std::milli>(one_import).count(),
                    delay.count() / 1000.0, committed, found,
                    static_cast<long>(std::filesystem::file_size(file + "-wal")));
        committed = found;
    }
    RecordProperty("commits_seen_after_kill", killed_after_commit_count);
}

} // namespace
} // namespace nox::persistence
