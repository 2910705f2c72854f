/*
 * Checks, letter for letter, the error texts that argument decoding produces through the router,
 * and which inputs pass. The fixture gives each command a body that returns null or echoes its
 * optional folder, so any error seen comes from decoding and never from a body. Each call parses
 * the argument text, dispatches it and runs the GLib main context until the reply arrives, since
 * pool commands answer only from that loop.
 */
#include "lib/command_router.hpp"

#include <glib.h>
#include <gtest/gtest.h>

namespace nox {
namespace {

// Defines commands shaped like the real ones and returns the error text of a call.
class ArgumentErrors : public ::testing::Test {
  protected:
    // Every name must be in the router's command table, or define throws; the types given here
    // choose the decoders used.
    ArgumentErrors() {
        router.define("storage_get", params<std::string>("key"),
                      [](const std::string&) -> CommandResult { return nullptr; });
        router.define("sync_outbox_list", params<UnsignedSize>("limit"),
                      [](UnsignedSize) -> CommandResult { return nullptr; });
        router.define("desktop_overlay_set_interactive", params<bool>("interactive"),
                      [](bool) -> CommandResult { return nullptr; });
        router.define(
            "storage_import", params<std::map<std::string, std::string>>("records"),
            [](const std::map<std::string, std::string>&) -> CommandResult { return nullptr; });
        router.define("sync_outbox_acknowledge", params<std::vector<std::string>>("mutationIds"),
                      [](const std::vector<std::string>&) -> CommandResult { return nullptr; });
        // Four arguments are read in the order kind, entityId, value, occurredAt, and the generic
        // body accepts whatever values are decoded.
        router.define("desktop_account_verified_activity",
                      params<std::string, std::string, double, std::int64_t>("kind", "entityId",
                                                                             "value", "occurredAt"),
                      [](auto&&...) -> CommandResult { return nullptr; });
        router.define("desktop_capture_stash_frame", params<std::uint32_t>("slot"),
                      [](std::uint32_t) -> CommandResult { return nullptr; });
        // The only body here that reads its argument: it answers the folder or the text "none",
        // which lets a test see whether an optional was given.
        router.define("desktop_capture_latest_screenshot",
                      params<std::optional<std::string>>("folder"),
                      [](const std::optional<std::string>& folder) -> CommandResult {
                          return folder ? json::value(*folder) : json::value("none");
                      });
    }

    CommandResult call(std::string_view name, std::string_view args) {
        std::optional<CommandResult> result;
        // json::parse throws on bad text and as_object throws on a non-object, so every case
        // passes a JSON object.
        router.dispatch(name, json::parse(args).as_object(), [&](CommandResult r) { result = r; });
        while (!result) // pool commands answer from the main loop
            g_main_context_iteration(nullptr, TRUE);
        return *result;
    }

    // One pool thread is enough, because each call waits for its reply before the next one starts.
    TaskPool pool{1};
    CommandRouter router{pool};
};

// Covers each kind of failure: missing key, null, wrong kind, out of range, a bad nested element
// and the wrong container.
TEST_F(ArgumentErrors, EveryFormHasTheExactText) {
    const struct {
        std::string_view command, args, error;
    } cases[] = {
        {"storage_get", "{}",
         "invalid args `key` for command `storage_get`: command storage_get missing required key "
         "key"},
        {"storage_get", R"({"key": null})",
         "invalid args `key` for command `storage_get`: invalid type: null, expected a string"},
        {"storage_get", R"({"key": 5})",
         "invalid args `key` for command `storage_get`: invalid type: integer `5`, expected a "
         "string"},
        {"storage_get", R"({"key": ["a"]})",
         "invalid args `key` for command `storage_get`: invalid type: sequence, expected a string"},
        {"sync_outbox_list", R"({"limit": -1})",
         "invalid args `limit` for command `sync_outbox_list`: invalid value: integer `-1`, "
         "expected usize"},
        {"sync_outbox_list", R"({"limit": 1.5})",
         "invalid args `limit` for command `sync_outbox_list`: invalid type: floating point `1.5`, "
         "expected usize"},
        {"sync_outbox_list", R"({"limit": "10"})",
         "invalid args `limit` for command `sync_outbox_list`: invalid type: string \"10\", "
         "expected usize"},
        {"desktop_overlay_set_interactive", R"({"interactive": "yes"})",
         "invalid args `interactive` for command `desktop_overlay_set_interactive`: invalid type: "
         "string \"yes\", expected a boolean"},
        {"storage_import", R"({"records": {"a": 1}})",
         "invalid args `records` for command `storage_import`: invalid type: integer `1`, expected "
         "a string"},
        {"storage_import", R"({"records": []})",
         "invalid args `records` for command `storage_import`: invalid type: sequence, expected a "
         "map"},
        {"sync_outbox_acknowledge", R"({"mutationIds": {"a": "b"}})",
         "invalid args `mutationIds` for command `sync_outbox_acknowledge`: invalid type: map, "
         "expected a sequence"},
        {"desktop_account_verified_activity", R"({"kind": "q", "entityId": "e", "value": true})",
         "invalid args `value` for command `desktop_account_verified_activity`: invalid type: "
         "boolean `true`, expected f64"},
        {"desktop_capture_stash_frame", R"({"slot": 4294967296})",
         "invalid args `slot` for command `desktop_capture_stash_frame`: invalid value: integer "
         "`4294967296`, expected u32"},
        {"desktop_capture_stash_frame", R"({"slot": 2.0})",
         "invalid args `slot` for command `desktop_capture_stash_frame`: invalid type: floating "
         "point `2.0`, expected u32"},
        {"desktop_capture_latest_screenshot", R"({"folder": 7})",
         "invalid args `folder` for command `desktop_capture_latest_screenshot`: invalid type: "
         "integer `7`, expected a string"},
    };
    for (const auto& c : cases) {
        const auto result = call(c.command, c.args);
        // ASSERT stops at the first case that wrongly succeeds, and the streamed command and
        // arguments name it.
        ASSERT_FALSE(result) << c.command << " " << c.args;
        EXPECT_EQ(result.error(), c.error);
    }
}

TEST_F(ArgumentErrors, KeysAreReadInTableOrderSoTheFirstBadOneIsNamed) {
    // value is wrong too, but kind comes first in the key order and the fold over the keys stops
    // at the first failure, so the missing kind is what the call reports.
    const auto result = call("desktop_account_verified_activity", R"({"value": "x"})");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "invalid args `kind` for command `desktop_account_verified_activity`: "
              "command desktop_account_verified_activity missing required key kind");
}

TEST_F(ArgumentErrors, UnknownKeysAreIgnoredAndAbsentOrNullOptionalsAreNotGiven) {
    // The extra key is never read, so the body runs and answers null.
    EXPECT_EQ(call("storage_get", R"({"key": "k", "extra": [1, 2]})").value(), nullptr);
    // Absent and null give the same empty optional, hence "none" for both.
    EXPECT_EQ(call("desktop_capture_latest_screenshot", "{}").value(), "none");
    EXPECT_EQ(call("desktop_capture_latest_screenshot", R"({"folder": null})").value(), "none");
    EXPECT_EQ(call("desktop_capture_latest_screenshot", R"({"folder": "/x"})").value(), "/x");
}

TEST_F(ArgumentErrors, IntegersFitTheirRanges) {
    // 18446744073709551615 is the largest 64-bit unsigned value and 4294967295 the largest 32-bit
    // one; both decode.
    EXPECT_TRUE(call("sync_outbox_list", R"({"limit": 18446744073709551615})"));
    EXPECT_TRUE(call("desktop_capture_stash_frame", R"({"slot": 4294967295})"));
    // The integer 3 is accepted for the double value, and -5 fits the signed 64-bit occurredAt.
    EXPECT_TRUE(call("desktop_account_verified_activity",
                     R"({"kind": "q", "entityId": "e", "value": 3, "occurredAt": -5})"));
    // 9223372036854775808 is one past the largest signed 64-bit value, so it fails with an invalid
    // value, not an invalid type.
    const auto too_big =
        call("desktop_account_verified_activity",
             R"({"kind": "q", "entityId": "e", "value": 3, "occurredAt": 9223372036854775808})");
    ASSERT_FALSE(too_big);
    // Only the tail is checked; the frame around it is the same as in the table of cases.
    EXPECT_TRUE(
        too_big.error().ends_with("invalid value: integer `9223372036854775808`, expected i64"));
}

} // namespace
} // namespace nox
