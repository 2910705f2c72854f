/*
 * Table-driven checks of the log classifier, where each case gives one line or event to a public
 * function and compares the whole result. An optional that should stay empty is checked as
 * strictly as one that holds a value. The cases pin down which marker wins, how queue times are
 * rounded and saturated, the map alias table, the order in which quest-identifier prefixes are
 * tried, and the JSON payload and diagnostics text built from an event.
 */
#include "game/log_classifier.hpp"

#include <gtest/gtest.h>

namespace nox::game {
namespace {

// Shorthand so each expected GameEvent reads as five positional fields: kind, map, queue seconds,
// task state, task id.
constexpr auto none = std::nullopt;
// A well-formed 24-digit lower-case hexadecimal identifier; cases feed upper-case or longer
// variants and expect exactly this back.
const std::string full_id = "5ac23c6186f7741247042bad";

// Each row shows one rule. "real:12,6" rounds 12.6 up to 13 with a comma as the decimal point.
// "GameStarting then TaskFinished" stays raid_started because the first rule that holds decides.
// "TaskStarted TaskFailed" gives failed, so the failed marker is tried before started. The
// all-lower-case line gives nothing because markers are case-sensitive. A marker line with no
// figure, map or full identifier still gives its kind.
TEST(LogClassifier, MarkerLinesGiveTheirEvent) {
    const struct {
        std::string line;
        std::optional<GameEvent> expected;
    } cases[] = {
        {"2024-05-01 12:00:00.000|0.14|Info|application|MatchingCompleted:0.5 real:12,6 diff:1",
         GameEvent{"match_found", none, 13u, none, none}},
        {"application|MatchingCompleted real:   ",
         GameEvent{"match_found", none, none, none, none}},
        {"application|MatchingCompleted no figure",
         GameEvent{"match_found", none, none, none, none}},
        {"x application|TRACE-NetworkGameCreate profileStatus: Location: Sandbox_high, Sid: 1",
         GameEvent{"raid_loaded", "ground-zero", none, none, none}},
        {"application|TRACE-NetworkGameCreate with no map",
         GameEvent{"raid_loaded", none, none, none, none}},
        {"application|scene preset path:maps/factory4_day.bundle rcid:x",
         GameEvent{"raid_loaded", "factory", none, none, none}},
        {"application|GameStarting", GameEvent{"raid_started", none, none, none, none}},
        {"application|GameStarting then TaskFinished taskId=" + full_id,
         GameEvent{"raid_started", none, none, none, none}},
        {"application|GameStopped", GameEvent{"raid_ended", none, none, none, none}},
        {"push RaidEnded", GameEvent{"raid_ended", none, none, none, none}},
        {"TaskFinished QuestId: 5AC23C6186F7741247042BAD",
         GameEvent{"task_changed", none, none, "completed", full_id}},
        {"TaskFailed taskId=5ac23c6186f7741247042ba",
         GameEvent{"task_changed", none, none, "failed", none}},
        {"TaskStarted taskId=5ac23c QuestId:" + full_id,
         GameEvent{"task_changed", none, none, "started", full_id}},
        {"TaskStarted TaskFailed", GameEvent{"task_changed", none, none, "failed", none}},
        {"FleaSold item", GameEvent{"flea_sold", none, none, none, none}},
        {"fleasold gamestarting application|gamestarting", none},
        {"application|GameStart", none},
        {"", none},
    };
    // The line goes into the failure message, so a failing row in the table can be found.
    for (const auto& c : cases)
        EXPECT_EQ(classify_line(c.line), c.expected) << c.line;
}

// Figures are rounded to the nearest whole second, with 12.5 going up to 13. Negatives and NaN
// give 0, and anything at or above 4294967295 saturates there. Text after a blank is ignored, but
// a unit stuck to the number, a second comma or a doubled sign makes the figure unreadable. Only
// the first " real:" is read.
TEST(LogClassifier, QueueSeconds) {
    const struct {
        std::string_view line;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {" real:12.4", 12u},
        {" real:12.5", 13u},
        {" real:\t 0,49 more", 0u},
        {" real:+7", 7u},
        {" real:1e3", 1000u},
        {" real:-5", 0u},
        {" real:NaN", 0u},
        {" real:inf", 4294967295u},
        {" real:4294967295", 4294967295u},
        {" real:99999999999", 4294967295u},
        {" real:16777216", 16777216u},
        // beyond a float's range: infinity or zero, then saturated
        {" real:1e40", 4294967295u},
        {" real:+1e40", 4294967295u},
        {" real:1e-50", 0u},
        {" real:-1e40", 0u},
        {" real:1e99999999999999999999", 4294967295u},
        {" real:0,000000000000000000000000000000000000000000000000001", 0u},
        {"real:12", none}, // the leading blank is part of the marker
        {" real:", none},
        {" real:12s", none},
        {" real:1,2,3", none},
        {" real:+-1", none},
        {" real:3 real:4", 3u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_queue_seconds(c.line), c.expected) << c.line;
}

// Matching ignores case and punctuation, so "Rezerv Base", "sandbox_high" and "Factory4_Night" all
// reach table entries. A name without an alias comes back trimmed and lower-cased, with separators
// turned into hyphens. The upper-case marker is searched before the lower-case one. A 64-character
// name is kept and a 65-character one is refused.
TEST(LogClassifier, MapNamesAndAliases) {
    const struct {
        std::string_view line;
        std::optional<std::string> expected;
    } cases[] = {
        {"Location: bigmap, x", "customs"},
        {"Location: City", "streets-of-tarkov"},
        {"Location: TarkovStreets", "streets-of-tarkov"},
        {"Location: Sandbox", "ground-zero"},
        {"Location: sandbox_high", "ground-zero"},
        {"Location: Labyrinth", "the-labyrinth"},
        {"Location: laboratory", "the-lab"},
        {"Location: RezervBase", "reserve"},
        {"Location: Rezerv Base", "reserve"},
        {"Location: factory_night", "factory"},
        {"Location: Factory4_Night", "factory"},
        {"Location: Shopping_Mall", "interchange"},
        {"Location: Woods", "woods"},
        {"Location: Light House, x", "light-house"},
        {"location:  Shoreline  ", "shoreline"},
        {"location: woods Location: Lighthouse,", "lighthouse"}, // upper-case marker first
        {"Location: , x", none},
        {"Location:  ", none},
        {"path:maps/RezervBase_preset.bundle", "rezervbase-preset"},
        {"path:maps/shoreline", "shoreline"},
        {"Location: a234567890123456789012345678901234567890123456789012345678901234",
         "a234567890123456789012345678901234567890123456789012345678901234"},
        {"Location: a2345678901234567890123456789012345678901234567890123456789012345", none},
        {"no map here", none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_map_name(c.line), c.expected) << c.line;
}

// Prefixes are case-sensitive and tried in a fixed order, taskId before QuestId whatever their
// place in the line. Only the first occurrence of each prefix is checked. Blanks after ':' or '='
// are skipped and exactly 24 hex digits are taken. A shorter run or a hyphen fails that prefix,
// and the next prefix is then tried.
TEST(LogClassifier, TaskIdentifierPrefixesInOrder) {
    const struct {
        std::string line;
        std::optional<std::string> expected;
    } cases[] = {
        {"taskId=" + full_id, full_id},
        {"TaskId:   " + full_id + "x", full_id},
        {"questId=" + full_id + "ff", full_id}, // stops after 24 digits
        // the first prefix with a full identifier wins over a later one
        {"QuestId:aaaaaaaaaaaaaaaaaaaaaaaa taskId:" + full_id, full_id},
        // only the first occurrence of each prefix is looked at
        {"taskId=1 taskId=" + full_id, none},
        {"taskId=123 QuestId=" + full_id, full_id},
        {"taskid=" + full_id, none},
        {"taskId=5ac23c6186f77412-7042bad", none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_task_id(c.line), c.expected) << c.line;
}

// Absent optionals are written as JSON null rather than left out, and a missing map shows as "-"
// in the diagnostics detail.
TEST(LogClassifier, EventPayloadAndDiagnosticsDetail) {
    const GameEvent loaded{"raid_loaded", "customs", none, none, none};
    EXPECT_EQ(to_json(loaded), (json::object{{"kind", "raid_loaded"},
                                             {"map", "customs"},
                                             {"queueSeconds", nullptr},
                                             {"taskState", nullptr},
                                             {"taskId", nullptr}}));
    EXPECT_EQ(diagnostics_detail(loaded), "raid_loaded:customs");
    const GameEvent found{"match_found", none, 13u, none, none};
    // The queue time is carried as a number, not as text.
    EXPECT_EQ(to_json(found).at("queueSeconds"), 13u);
    EXPECT_EQ(diagnostics_detail(found), "match_found:-");
}

} // namespace
} // namespace nox::game
