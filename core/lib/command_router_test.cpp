/*
 * Checks the command table's rules and the router's dispatch: unknown names, null answers, and the
 * threads on which pool bodies run and their replies arrive.
 */
#include "lib/command_router.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <thread>

namespace nox {
namespace {

// Commands that wait on the network or the disk run on the pool, so that none holds the
// window's loop.
TEST(CommandRouter, TheTableHoldsEveryCommandOnceWithSlowCommandsOnThePool) {
    const auto table = command_table();
    // The 40 commands of the channel and the three of native text recognition.
    EXPECT_EQ(table.size(), 40u + 3u);
    const std::set<std::string_view> disk = {
        "desktop_game_log_status",
        "desktop_set_game_log_directory",
        "desktop_capture_latest_screenshot",
        "squad_scan_latest_screenshot",
    };
    std::set<std::string_view> names;
    for (const auto& command : table) {
        EXPECT_TRUE(names.insert(command.name).second) << command.name;
        // A command is on the pool exactly when it is a network one, named by its desktop_account_
        // prefix or the guide request, or one of the disk commands listed above.
        const bool network = command.name.starts_with("desktop_account_") ||
                             command.name == "desktop_admin_guides_request";
        EXPECT_EQ(command.thread == CommandThread::pool, network || disk.contains(command.name))
            << command.name;
        const bool recognition = command.owner == "text recognition";
        // Every text recognition row must be main-window-only, and no other row may be.
        EXPECT_EQ(command.main_window_only, recognition) << command.name;
    }
}

TEST(CommandRouter, UnknownNamesAndNamesWithoutABodyAreNotFound) {
    TaskPool pool{1};
    CommandRouter router{pool};
    // storage_get is in the table but has no body in this router, so it answers exactly like a
    // name that is in no table.
    for (const std::string_view name : {"no_such_command", "storage_get"}) {
        CommandResult result;
        // Not-found replies are synchronous, so result is set before dispatch returns.
        router.dispatch(name, {}, [&](CommandResult r) { result = r; });
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Command " + std::string(name) + " not found");
    }
    EXPECT_THROW(
        router.define("no_such_command", params<>(), [] -> CommandResult { return nullptr; }),
        std::logic_error);
}

TEST(CommandRouter, ACommandReturningNothingAnswersNull) {
    TaskPool pool{1};
    CommandRouter router{pool};
    router.define("ocr_clear_corrections", params<>(), [] -> CommandResult { return nullptr; });
    // Starting from a string shows that the reply really ran and put null in its place.
    CommandResult result = json::value("unset");
    router.dispatch("ocr_clear_corrections", {}, [&](CommandResult r) { result = r; });
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->is_null());
}

TEST(CommandRouter, PoolCommandsRunOffTheMainThreadAndAnswerOnIt) {
    TaskPool pool{2};
    CommandRouter router{pool};
    const auto main_thread = std::this_thread::get_id();
    std::thread::id body_thread;
    router.define("desktop_account_profile", params<>(), [&]() -> CommandResult {
        body_thread = std::this_thread::get_id();
        return json::value("profile");
    });
    std::optional<CommandResult> result;
    std::thread::id reply_thread;
    router.dispatch("desktop_account_profile", {}, [&](CommandResult r) {
        reply_thread = std::this_thread::get_id();
        result = r;
    });
    // The reply is posted to the main loop, so it has not arrived when dispatch returns, even if
    // the pool has already run the body.
    EXPECT_FALSE(result); // answered later, from the main loop
    while (!result)
        g_main_context_iteration(nullptr, TRUE);
    // The body ran on one of the two pool threads and the reply on the test's own thread.
    EXPECT_NE(body_thread, main_thread);
    EXPECT_EQ(reply_thread, main_thread);
    EXPECT_EQ(result->value(), "profile");
}

} // namespace
} // namespace nox
