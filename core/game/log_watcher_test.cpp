/*
 * Tests LogFollower on real files in a temporary folder, and GameLogWatcher with a test clock
 * whose waiter lets the test trigger each round through step. The follower tests cover starting at
 * the end, truncation, chunked reading, invalid UTF-8, missing files and files reached through
 * links. The watcher tests check the emitted events, the diagnostics lines and that destruction
 * ends the wait early.
 */
#include "game/game_location.hpp"
#include "game/log_files.hpp"
#include "game/log_watcher.hpp"
#include "game/test_support.hpp"

#include <gtest/gtest.h>

namespace nox::game {
namespace {

namespace fs = std::filesystem;
using testing::append_file;
using testing::write_file;

class LogFollowerTest : public ::testing::Test {
  protected:
    // Collects in emission order the events of a single poll.
    std::vector<GameEvent> poll(const std::vector<fs::path>& files) {
        std::vector<GameEvent> events;
        follower_.poll(files, [&](const GameEvent& event) { events.push_back(event); });
        return events;
    }
    std::vector<std::string> kinds(const std::vector<fs::path>& files) {
        std::vector<std::string> out;
        for (const auto& event : poll(files))
            out.push_back(event.kind);
        return out;
    }

    testing::TestFolder folder_;
    LogFollower follower_;
    fs::path log_ = folder_.path() / "application.log";
};

TEST_F(LogFollowerTest, OnlyLinesWrittenAfterTheFirstLookCount) {
    write_file(log_,
               "application|MatchingCompleted real:3\napplication|GameStarting\nTaskFinished\n");
    // The first poll only records the file's length, and the second finds nothing new.
    EXPECT_TRUE(poll({log_}).empty());
    EXPECT_TRUE(poll({log_}).empty());

    // CRLF endings work because the '\r' is stripped before classification; "noise" gives no
    // event.
    append_file(log_, "noise\r\napplication|GameStarting\r\n");
    EXPECT_EQ(kinds({log_}), std::vector<std::string>{"raid_started"});
    EXPECT_TRUE(poll({log_}).empty());

    // Lines come in file order; a line still being written is read as two pieces.
    append_file(log_, "FleaSold\nRaidEnded\nTaskFin");
    EXPECT_EQ(kinds({log_}), (std::vector<std::string>{"flea_sold", "raid_ended"}));
    // The tail "ished taskId=..." no longer starts with the marker, so the split line yields no
    // event.
    append_file(log_, "ished taskId=5ac23c6186f7741247042bad\n");
    EXPECT_TRUE(poll({log_}).empty());
}

TEST_F(LogFollowerTest, FileNoticedLaterStartsAtItsEnd) {
    write_file(log_, "");
    poll({log_});
    const fs::path later = folder_.path() / "notifications.log";
    write_file(later, "FleaSold\n");
    // notifications.log is seen for the first time here, so its existing FleaSold line is skipped.
    EXPECT_TRUE(poll({log_, later}).empty());
    append_file(later, "FleaSold\n");
    append_file(log_, "RaidEnded\n");
    // Events follow the order of the file list, not the order in which the files were written.
    EXPECT_EQ(kinds({log_, later}), (std::vector<std::string>{"raid_ended", "flea_sold"}));
}

TEST_F(LogFollowerTest, TruncatedFileIsReadAgainFromItsStart) {
    write_file(log_, std::string(100, 'x') + "\n");
    poll({log_});
    write_file(log_, "FleaSold\n"); // shorter than what was consumed
    // The stored offset of 101 is past the new 9-byte length, so reading starts again at 0.
    EXPECT_EQ(kinds({log_}), std::vector<std::string>{"flea_sold"});
}

TEST_F(LogFollowerTest, LargeGrowthIsReadInChunksOverSeveralPolls) {
    write_file(log_, "");
    poll({log_});
    // 600 KiB of lines, each chunk boundary inside a marker-free line; markers mark the chunks.
    const std::size_t kib = 1024;
    std::string grown;
    const auto fill_to = [&](std::size_t size, std::string_view marker) {
        grown += std::string(marker) + "\n";
        // The x-run fills up to size minus the final newline, so each region ends exactly at 256,
        // 512 and 600 KiB.
        grown += std::string(size - grown.size() - 1, 'x') + "\n";
    };
    fill_to(256 * kib, "FleaSold");
    fill_to(512 * kib, "RaidEnded");
    fill_to(600 * kib, "application|GameStarting");
    ASSERT_EQ(grown.size(), 600 * kib);
    append_file(log_, grown);

    EXPECT_EQ(kinds({log_}), std::vector<std::string>{"flea_sold"});
    EXPECT_EQ(kinds({log_}), std::vector<std::string>{"raid_ended"});
    // 600 − 512 leaves 88 KiB for the third poll.
    EXPECT_EQ(kinds({log_}), std::vector<std::string>{"raid_started"}); // the last 88 KiB
    EXPECT_TRUE(poll({log_}).empty());
}

TEST_F(LogFollowerTest, InvalidUtf8DropsTheChunkButMovesOn) {
    write_file(log_, "");
    poll({log_});
    // 0xC0 is never a valid UTF-8 byte, so the whole chunk is dropped, including the valid
    // FleaSold line before it.
    append_file(log_, "FleaSold\n\xC0\xAF\n");
    EXPECT_TRUE(poll({log_}).empty());
    append_file(log_, "FleaSold\n");
    EXPECT_EQ(kinds({log_}), std::vector<std::string>{"flea_sold"});
}

TEST_F(LogFollowerTest, MissingFileKeepsItsPlace) {
    write_file(log_, "x\n");
    poll({log_});
    fs::remove(log_);
    // stat fails, so the poll returns before it touches the stored offset.
    EXPECT_TRUE(poll({log_}).empty());
    // The new file is 11 bytes, and the kept offset of 2 skips the "x\n" already counted.
    write_file(log_, "x\nFleaSold\n"); // back, longer than before: only the new part counts
    EXPECT_EQ(kinds({log_}), std::vector<std::string>{"flea_sold"});
}

// However a log is reached (a link to its folder, a link to it, a folder searched twice), it
// is one file: listed once, and each of its lines one event.
TEST_F(LogFollowerTest, AFileReachedSeveralWaysIsFollowedOnce) {
    const fs::path logs = folder_.path() / "Logs";
    const fs::path real = logs / "log_1" / "application_1.log";
    write_file(real, "");
    fs::create_directory_symlink("log_1", logs / "latest");
    fs::create_symlink("log_1/application_1.log", logs / "application_latest.log");
    const std::vector<fs::path> searches[] = {
        {logs},
        {logs, logs / "log_1"},
        {logs / "latest", logs / "log_1"},
        {folder_.path() / "Logs" / "." / "latest"},
    };
    for (const auto& directories : searches) {
        SCOPED_TRACE(directories.back());
        // Each search list must give the single canonical path of the real file.
        EXPECT_EQ(find_log_files(directories), std::vector<fs::path>{fs::canonical(real)});
        LogFollower follower;
        std::size_t events = 0;
        const auto count = [&](const GameEvent&) {
            ++events;
        };
        follower.poll(find_log_files(directories), count);
        append_file(real, "application|GameStarting\n");
        // The first poll records the end of the file, so only the appended line counts, and it
        // counts once.
        follower.poll(find_log_files(directories), count);
        EXPECT_EQ(events, 1u);
    }
}

class GameLogWatcherTest : public ::testing::Test {
  protected:
    // Points the configured directory at logs_ so the watcher's candidate folders include it.
    GameLogWatcherTest() {
        fs::create_directories(logs_);
        EXPECT_TRUE(set_configured_directory(config_file_, logs_.string()));
    }

    std::vector<std::string> diagnostics_lines() const {
        return testing::diagnostics_lines(folder_.path());
    }

    testing::TestFolder folder_;
    fs::path logs_ = folder_.path() / "game logs";
    fs::path config_file_ = folder_.path() / "game-log-directory.json";
    // The diagnostics log writes into the test folder, where diagnostics_lines reads it back.
    DiagnosticsLog diagnostics_{[this] {
        return std::expected<fs::path, std::string>(folder_.path());
    }};
    testing::RecordingEmitter emitter_;
    testing::StepClock clock_;
};

// traces.log fails the name check; NOTIFICATIONS_1.LOG, one level down, passes it after
// lower-casing.
TEST_F(GameLogWatcherTest, FollowsTheCandidateFoldersAndReports) {
    write_file(logs_ / "application.log", "application|GameStarting\n");
    write_file(logs_ / "2024" / "NOTIFICATIONS_1.LOG", "");
    write_file(logs_ / "traces.log", "");
    {
        GameLogWatcher watcher({config_file_, std::chrono::milliseconds(2000), clock_.waiter()},
                               emitter_, diagnostics_);
        // The first round has only recorded where each file ends, so the GameStarting line written
        // earlier gives nothing.
        clock_.started();
        EXPECT_TRUE(emitter_.events().empty());

        append_file(logs_ / "application.log",
                    "1|application|TRACE-NetworkGameCreate Location: bigmap, x\n");
        append_file(logs_ / "2024" / "NOTIFICATIONS_1.LOG", "FleaSold\n");
        append_file(logs_ / "traces.log", "FleaSold\n");
        clock_.step();

        const auto events = emitter_.events();
        // Two events only, because the FleaSold line in traces.log is never read.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].name, "nox:game-log-event");
        EXPECT_EQ(events[0].payload.at("kind"), "raid_loaded");
        EXPECT_EQ(events[0].payload.at("map"), "customs");
        EXPECT_EQ(events[1].payload.at("kind"), "flea_sold");

        // A folder set while running is followed from the next poll.
        const fs::path moved = folder_.path() / "moved";
        write_file(moved / "application.log", "");
        ASSERT_TRUE(set_configured_directory(config_file_, moved.string()));
        // This round sees moved/application.log for the first time and records its end.
        clock_.step();
        append_file(moved / "application.log", "RaidEnded\n");
        append_file(logs_ / "application.log", "RaidEnded\n");
        clock_.step();
        // Only the RaidEnded line in moved counts, because logs_ is no longer searched after the
        // folder change.
        ASSERT_EQ(emitter_.events().size(), 3u);
    } // the watcher's thread stops here, woken out of its wait

    // The constructor's line comes first, then one line per event in emission order.
    EXPECT_EQ(diagnostics_lines(), (std::vector<std::string>{"game_log_watch waiting_for_logs",
                                                             "game_log_event raid_loaded:customs",
                                                             "game_log_event flea_sold:-",
                                                             "game_log_event raid_ended:-"}));
    // The waiter was asked to wait for the configured interval.
    EXPECT_EQ(clock_.intervals().front(), std::chrono::milliseconds(2000));
}

// Destruction wakes the wait instead of sitting out the interval (a loaded machine may take a few
// seconds to start and join the thread, never the minute).
TEST_F(GameLogWatcherTest, StopsPromptlyWithTheRealClock) {
    // This uses the default real waiter, so only a wait woken by destruction can end well inside
    // the one-minute interval.
    const auto begin = std::chrono::steady_clock::now();
    { GameLogWatcher watcher({config_file_, std::chrono::minutes(1)}, emitter_, diagnostics_); }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
}

} // namespace
} // namespace nox::game
