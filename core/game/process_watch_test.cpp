/*
 * Checks the game name rule case by case, and the watch thread against real processes: copies of
 * /bin/sleep spawned under game-like names, with a stepped clock in place of the waits so each
 * round runs on demand. The watch test asserts no event or log line for a mere prefix, one log
 * line per start and stop, and exactly one null-payload "nox:game-exit" per stop.
 */
#include "game/process_watch.hpp"
#include "game/test_support.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX declares no prototype for environ; it hands this process's environment to the spawned
// copy.
extern char** environ;

namespace nox::game {
namespace {

namespace fs = std::filesystem;

TEST(GameProcessNames, ExactNamesInAnyCase) {
    const struct {
        std::string_view name;
        bool game;
    } cases[] = {
        {"EscapeFromTarkov.exe", true},      {"escapefromtarkov.EXE", true},
        {"EscapeFromTarkov_BE.exe", true},   {"ESCAPEFROMTARKOV_BE.EXE", true},
        {"EscapeFromTarkov.exe.bak", false}, {"EscapeFromTarkov", false},
        {"BsgLauncher.exe", false},          {"xEscapeFromTarkov.exe", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_game_executable(c.name), c.game) << c.name;
}

// A copy of `sleep` under another name, running until stopped.
class NamedProcess {
  public:
    NamedProcess(const fs::path& folder, std::string_view name) {
        const fs::path program = folder / name;
        fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
        // Execute permission is needed for posix_spawn to run the copy.
        fs::permissions(program, fs::perms::owner_all);
        std::string path = program.string(), seconds = "60";
        char* argv[] = {path.data(), seconds.data(), nullptr};
        // Sixty seconds outlasts the test; stop ends it sooner.
        EXPECT_EQ(::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ), 0);
    }
    ~NamedProcess() { stop(); }
    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        // Makes the destructor's stop a no-op after an explicit one.
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

// One test, so that no other test of this file has a game-named process running meanwhile.
TEST(GameProcessWatch, OneExitEventPerRunningToStoppedTransition) {
    testing::TestFolder folder;
    testing::RecordingEmitter emitter;
    testing::StepClock clock;
    const fs::path data_folder = folder.path() / "data";
    DiagnosticsLog diagnostics([&] { return std::expected<fs::path, std::string>(data_folder); });
    GameProcessWatch watch(emitter, diagnostics, std::chrono::seconds(5), clock.waiter());
    clock.started();
    clock.step();
    EXPECT_TRUE(emitter.events().empty()) << "never seen running: nothing to tell";

    {
        // Starts with the game's name but is not equal to it, and is_game_executable compares
        // whole names.
        NamedProcess launcher(folder.path(), "EscapeFromTarkov.exe-launcher");
        clock.step();
        launcher.stop();
        clock.step();
        EXPECT_TRUE(emitter.events().empty()) << "a name that only begins with the game's";
    }
    EXPECT_TRUE(testing::diagnostics_lines(data_folder).empty());

    // The mixed-case name exercises the case-insensitive match.
    for (const auto name : {"eScApEfRoMtArKoV.exe", "EscapeFromTarkov_BE.exe"}) {
        const auto before = emitter.events().size();
        NamedProcess game(folder.path(), name);
        clock.step();
        clock.step();
        // A start writes a log line but sends no event.
        EXPECT_EQ(emitter.events().size(), before) << name;
        EXPECT_EQ(testing::diagnostics_lines(data_folder).back(), "game_process running") << name;
        game.stop();
        clock.step();
        clock.step();
        const auto events = emitter.events();
        ASSERT_EQ(events.size(), before + 1) << name;
        EXPECT_EQ(events.back().name, "nox:game-exit");
        EXPECT_TRUE(events.back().payload.is_null());
    }
    // Each transition is written once.
    EXPECT_EQ(testing::diagnostics_lines(data_folder),
              (std::vector<std::string>{"game_process running", "game_process exited",
                                        "game_process running", "game_process exited"}));
    // The wait receives the interval given to the constructor.
    EXPECT_EQ(clock.intervals().front(), std::chrono::seconds(5));
}

} // namespace
} // namespace nox::game
