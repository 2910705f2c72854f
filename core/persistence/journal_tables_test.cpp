/*
 * Tests that writing text under the key nox-journal-v1 through storage_set rebuilds the sessions,
 * raids and encounters tables to match that journal, or refuses it with a rule's text and leaves
 * both the stored text and the tables as they were. The helpers raid, session, encounter and
 * journal build the JSON as plain strings, and overrides replace or drop single members, so each
 * table-driven case varies one thing. The mapping tests check which JSON members become which
 * columns, which members may be NULL, and which missing member is named first. A seeded random
 * sequence compares one long-lived database against a fresh database for each journal. Each test
 * opens its own FreshDatabase.
 */
#include "persistence/journal_tables.hpp"
#include "persistence/key_value.hpp"
#include "persistence/test_support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <random>
#include <set>

namespace nox::persistence {
namespace {

using testing::Cell;
using testing::count_rows;
using testing::dump_tables;
using testing::error_of;
using testing::FreshDatabase;
using testing::query;
using testing::Rows;

// Raid members in the order of the table; `overrides` replaces or removes (empty text) members.
std::string raid(std::string_view id, std::map<std::string, std::string> overrides = {}) {
    // Defaults in the raids table's column order as shown by SELECT * in the first test; the
    // session_id column has no member here because it comes from the enclosing session.
    std::vector<std::pair<std::string, std::string>> members = {
        {"id", fmt::format("\"{}\"", id)},
        {"map", "\"customs\""},
        {"startedAt", "\"2025-03-01T10:00:00.000Z\""},
        {"durationSec", "1800"},
        {"result", "\"survived\""},
        {"pmcKills", "2"},
        {"aiKills", "5"},
        {"experience", "12000"},
        {"lootValue", "350000"},
        {"dataQuality", "\"ocr\""},
        {"killer", "null"},
    };
    // Overrides are applied in place, so a replaced member keeps its position; an empty override
    // stays in the list here and is dropped when the text is written.
    for (auto& [name, value] : members)
        if (auto found = overrides.find(name); found != overrides.end())
            value = found->second;
    // Overrides that name no default member are appended at the end, so {"extra","[1,2]"} becomes
    // the last member; the unknown-members case relies on this.
    for (const auto& [name, value] : overrides)
        if (std::ranges::find(members, name, &std::pair<std::string, std::string>::first) ==
            members.end())
            members.emplace_back(name, value);
    std::string out = "{";
    for (const auto& [name, value] : members) {
        // Empty text removes the member and gives the "absent" cases, while the literal text null
        // is written out as a JSON null.
        if (value.empty())
            continue;
        // out stays "{" (size 1) until the first member is written, so the comma goes before every
        // member but the first and skipped members leave no stray comma; dropping id gives
        // {"map":"customs",...}.
        out += fmt::format("{}\"{}\":{}", out.size() > 1 ? "," : "", name, value);
    }
    return out + "}";
}

// Fixed times, profileStart {"level":10,"nickname":"Ghost"}, profileEnd null, and the raid texts
// joined by commas; extra is pasted just before the closing brace, so it must begin with a comma,
// as ,"profileEnd":{...} does.
std::string session(std::string_view id, std::vector<std::string> raids, std::string extra = "") {
    std::string list;
    for (const auto& r : raids)
        list += (list.empty() ? "" : ",") + r;
    return fmt::format(
        R"({{"id":"{}","startedAt":"2025-03-01T09:00:00.000Z","endedAt":"2025-03-01T12:00:00.000Z",)"
        R"("profileStart":{{"level":10,"nickname":"Ghost"}},"profileEnd":null,"raids":[{}]{}}})",
        id, list, extra);
}

// Builds the text like raid, but overrides that name no default member are ignored rather than
// appended.
std::string encounter(std::string_view id, std::map<std::string, std::string> overrides = {}) {
    std::vector<std::pair<std::string, std::string>> members = {
        {"id", fmt::format("\"{}\"", id)},
        {"nickname", "\"Rival\""},
        {"outcome", "\"killed\""},
        {"observedAt", "\"2025-03-01T10:10:00.000Z\""},
        {"level", "42"},
        {"prestige", "1"},
        {"faction", "\"usec\""},
        {"weapon", "\"M4A1\""},
        {"killerNickname", "null"},
        {"confidence", "87"},
        {"source", "\"ocr\""},
    };
    for (auto& [name, value] : members)
        if (auto found = overrides.find(name); found != overrides.end())
            value = found->second;
    std::string out = "{";
    for (const auto& [name, value] : members) {
        if (value.empty())
            continue;
        out += fmt::format("{}\"{}\":{}", out.size() > 1 ? "," : "", name, value);
    }
    return out + "}";
}

// active and encounters are raw JSON text, so callers can pass null or a non-array and reach the
// rebuild's shape rules; the history items are also pasted raw.
std::string journal(std::vector<std::string> history, std::string active = "null",
                    std::string encounters = "[]") {
    std::string list;
    for (const auto& s : history)
        list += (list.empty() ? "" : ",") + s;
    return fmt::format(
        R"({{"state":{{"history":[{}],"activeSession":{},"encounters":{}}},"version":1}})", list,
        active, encounters);
}

TEST(JournalTables, TwoFinishedSessionsAndAnActiveOne) {
    FreshDatabase database;
    const auto text = journal({session("s1", {raid("r1"), raid("r2"), raid("r3")}),
                               session("s2", {raid("r4"), raid("r5"), raid("r6")})},
                              session("s3", {raid("r7")}), fmt::format("[{}]", encounter("e1")));
    // error_of gives "ok" on success and the refusal text otherwise.
    ASSERT_EQ(error_of(storage_set(*database, "nox-journal-v1", text)), "ok");
    // History sessions are stored with is_active 0 and the active session with 1, in that
    // insertion order.
    EXPECT_EQ(query(*database, "SELECT id,is_active FROM sessions ORDER BY rowid"),
              (Rows{{"s1", "0"}, {"s2", "0"}, {"s3", "1"}}));
    EXPECT_EQ(count_rows(*database, "raids"), 7);
    EXPECT_EQ(
        query(*database, "SELECT session_id,COUNT(*) FROM raids GROUP BY session_id ORDER BY 1"),
        (Rows{{"s1", "3"}, {"s2", "3"}, {"s3", "1"}}));
    // session_id is filled from the enclosing session, and the JSON null killer becomes SQL NULL
    // rather than the text null.
    EXPECT_EQ(query(*database, "SELECT * FROM raids WHERE id='r1'"),
              (Rows{{"r1", "s1", "customs", "2025-03-01T10:00:00.000Z", "1800", "survived", "2",
                     "5", "12000", "350000", "ocr", std::nullopt}}));
    EXPECT_EQ(query(*database, "SELECT * FROM encounters"),
              (Rows{{"e1", "Rival", "killed", "2025-03-01T10:10:00.000Z", "42", "1", "usec", "M4A1",
                     std::nullopt, "87", "ocr"}}));
    // profileStart is stored as compact JSON text, while a JSON null profileEnd becomes SQL NULL.
    EXPECT_EQ(query(*database, "SELECT * FROM sessions WHERE id='s1'"),
              (Rows{{"s1", "2025-03-01T09:00:00.000Z", "2025-03-01T12:00:00.000Z", "0",
                     R"({"level":10,"nickname":"Ghost"})", std::nullopt}}));

    // Writing the same text again yields the same rows.
    const auto before = query(*database, "SELECT * FROM sessions ORDER BY id");
    // Writing text whose rows already exist must not meet its own rows as duplicate ids.
    ASSERT_EQ(error_of(storage_set(*database, "nox-journal-v1", text)), "ok");
    EXPECT_EQ(query(*database, "SELECT * FROM sessions ORDER BY id"), before);
    EXPECT_EQ(count_rows(*database, "raids"), 7);
    EXPECT_EQ(count_rows(*database, "encounters"), 1);
}

TEST(JournalTables, EmptyJournalsEmptyTheTables) {
    FreshDatabase database;
    // The first journal fills all three tables, including the active session s2 and encounter e1,
    // so the later writes show rows being removed.
    ASSERT_EQ(error_of(storage_set(*database, "nox-journal-v1",
                                   journal({session("s1", {raid("r1")})}, session("s2", {}),
                                           fmt::format("[{}]", encounter("e1"))))),
              "ok");
    // activeSession null: no active row
    ASSERT_EQ(error_of(storage_set(*database, "nox-journal-v1", journal({session("s1", {})}))),
              "ok");
    // s2 and e1 are gone because the second journal has neither.
    EXPECT_EQ(query(*database, "SELECT id,is_active FROM sessions"), (Rows{{"s1", "0"}}));
    EXPECT_EQ(count_rows(*database, "encounters"), 0);
    // history empty, activeSession null: all three tables end empty
    ASSERT_EQ(error_of(storage_set(*database, "nox-journal-v1", journal({}))), "ok");
    EXPECT_EQ(count_rows(*database, "sessions") + count_rows(*database, "raids") +
                  count_rows(*database, "encounters"),
              0);
    // activeSession absent counts as null
    ASSERT_EQ(error_of(storage_set(*database, "nox-journal-v1", R"({"state":{"history":[]}})")),
              "ok");
    EXPECT_EQ(count_rows(*database, "sessions"), 0);
}

// One raid member changed: the error of the write, and the stored columns when it is accepted.
TEST(JournalTables, RaidMemberMapping) {
    // The cases show that lootValue must be a whole JSON number within signed 64-bit range (3.0
    // and 1e3 are refused even though their value is whole), that a wrong type or null is refused
    // with the same text as an absent member, that killer becomes NULL when it is not a string,
    // and that startedAt text is stored unchecked. An empty Cell stands for SQL NULL.
    const struct {
        std::string name;
        std::map<std::string, std::string> overrides;
        std::string error;
        Cell column; // the changed member's column when accepted
        std::string column_name;
    } cases[] = {
        {"lootValue 12.5", {{"lootValue", "12.5"}}, "missing lootValue", {}, ""},
        {"lootValue 3.0", {{"lootValue", "3.0"}}, "missing lootValue", {}, ""},
        {"lootValue 1e3", {{"lootValue", "1e3"}}, "missing lootValue", {}, ""},
        {"lootValue above i64",
         {{"lootValue", "9223372036854775808"}},
         "missing lootValue",
         {},
         ""},
        {"lootValue far above i64",
         {{"lootValue", "184467440737095516160"}},
         "missing lootValue",
         {},
         ""},
        {"lootValue below i64",
         {{"lootValue", "-9223372036854775809"}},
         "missing lootValue",
         {},
         ""},
        {"lootValue i64 max",
         {{"lootValue", "9223372036854775807"}},
         "ok",
         "9223372036854775807",
         "loot_value"},
        {"lootValue i64 min",
         {{"lootValue", "-9223372036854775808"}},
         "ok",
         "-9223372036854775808",
         "loot_value"},
        {"lootValue negative", {{"lootValue", "-5"}}, "ok", "-5", "loot_value"},
        {"lootValue string", {{"lootValue", "\"5\""}}, "missing lootValue", {}, ""},
        {"lootValue null", {{"lootValue", "null"}}, "missing lootValue", {}, ""},
        {"durationSec absent", {{"durationSec", ""}}, "missing durationSec", {}, ""},
        {"pmcKills boolean", {{"pmcKills", "true"}}, "missing pmcKills", {}, ""},
        {"aiKills absent", {{"aiKills", ""}}, "missing aiKills", {}, ""},
        {"experience 1.5", {{"experience", "1.5"}}, "missing experience", {}, ""},
        {"id absent", {{"id", ""}}, "missing id", {}, ""},
        {"id number", {{"id", "7"}}, "missing id", {}, ""},
        {"map null", {{"map", "null"}}, "missing map", {}, ""},
        {"startedAt absent", {{"startedAt", ""}}, "missing startedAt", {}, ""},
        {"result absent", {{"result", ""}}, "missing result", {}, ""},
        {"dataQuality absent", {{"dataQuality", ""}}, "missing dataQuality", {}, ""},
        // the first missing member in table order is named
        {"map and durationSec absent", {{"map", ""}, {"durationSec", ""}}, "missing map", {}, ""},
        {"lootValue and dataQuality bad",
         {{"lootValue", "0.5"}, {"dataQuality", "1"}},
         "missing lootValue",
         {},
         ""},
        {"durationSec and id absent", {{"durationSec", ""}, {"id", ""}}, "missing id", {}, ""},
        // optional killer
        {"killer text", {{"killer", "\"Tagilla\""}}, "ok", "Tagilla", "killer"},
        {"killer number", {{"killer", "5"}}, "ok", {}, "killer"},
        {"killer absent", {{"killer", ""}}, "ok", {}, "killer"},
        {"started text as received",
         {{"startedAt", "\"not a time\""}},
         "ok",
         "not a time",
         "started_at"},
        {"unknown members ignored", {{"extra", "[1,2]"}}, "ok", "customs", "map"},
    };
    // Each case starts from a database seeded with s0 and r0, so a refusal can be checked against
    // that earlier state.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshDatabase database;
        const auto previous = journal({session("s0", {raid("r0")})});
        ASSERT_EQ(error_of(storage_set(*database, "nox-journal-v1", previous)), "ok");
        const auto before = dump_tables(*database);
        // The new journal replaces s0 with s1, which holds the one modified raid r1.
        EXPECT_EQ(error_of(storage_set(*database, "nox-journal-v1",
                                       journal({session("s1", {raid("r1", c.overrides)})}))),
                  c.error);
        if (c.error == "ok") {
            // Only r1 exists after an accepted write, so the select yields exactly one row.
            EXPECT_EQ(query(*database, "SELECT " + c.column_name + " FROM raids"),
                      (Rows{{c.column}}));
        } else {
            // refused: the previous journal text and tables stay as they were
            EXPECT_EQ(*storage_get(*database, "nox-journal-v1"), previous);
            EXPECT_EQ(dump_tables(*database), before);
        }
    }
}

TEST(JournalTables, SessionMemberMapping) {
    // A session must be an object with profileStart, which may be any JSON value, null included,
    // and is checked before id and startedAt; both of those must be strings. endedAt that is not a
    // string and a null profileEnd become NULL. Profiles are written again compactly with keys in
    // ascending order, a raids member that is not an array gives no raids, and a raid that is not
    // an object is refused as missing id.
    const struct {
        std::string name;
        std::string session;
        std::string error;
        Rows row; // id, ended_at, profile_start, profile_end
    } cases[] = {
        {"endedAt absent",
         R"({"id":"s","startedAt":"t","profileStart":{}})",
         "ok",
         {{"s", {}, "{}", {}}}},
        {"endedAt null",
         R"({"id":"s","startedAt":"t","endedAt":null,"profileStart":{}})",
         "ok",
         {{"s", {}, "{}", {}}}},
        {"endedAt number",
         R"({"id":"s","startedAt":"t","endedAt":5,"profileStart":{}})",
         "ok",
         {{"s", {}, "{}", {}}}},
        {"endedAt text",
         R"({"id":"s","startedAt":"t","endedAt":"e","profileStart":{}})",
         "ok",
         {{"s", "e", "{}", {}}}},
        {"profileStart null is the text null",
         R"({"id":"s","startedAt":"t","profileStart":null})",
         "ok",
         {{"s", {}, "null", {}}}},
        {"profileEnd null is NULL",
         R"({"id":"s","startedAt":"t","profileStart":1,"profileEnd":null})",
         "ok",
         {{"s", {}, "1", {}}}},
        {"profiles compact with ascending keys",
         R"({"id":"s","startedAt":"t","profileStart":{ "z" : 1, "a" : {"y":[1, 2.5, "x"], "b":true} },)"
         R"("profileEnd":{"b":null,"a":-0.1}})",
         "ok",
         {{"s", {}, R"({"a":{"b":true,"y":[1,2.5,"x"]},"z":1})", R"({"a":-0.1,"b":null})"}}},
        {"doubles read exactly",
         R"({"id":"s","startedAt":"t","profileStart":[0.30000000000000004,2.2250738585072014e-308,)"
         R"(9007199254740993.0,1.7976931348623157e308,5e-324,123456789012345678901234567890]})",
         "ok",
         {{"s",
           {},
           "[0.30000000000000004,2.2250738585072014e-308,9007199254740992.0,1.7976931348623157e308,"
           "5e-324,"
           "1.2345678901234568e29]",
           {}}}},
        {"profileStart absent", R"({"id":"s","startedAt":"t"})", "missing profileStart", {}},
        {"profileStart checked before id", R"({"startedAt":"t"})", "missing profileStart", {}},
        {"session not an object", R"("s")", "missing profileStart", {}},
        {"session null in history", R"(null)", "missing profileStart", {}},
        {"id absent", R"({"startedAt":"t","profileStart":{}})", "missing id", {}},
        {"startedAt absent", R"({"id":"s","profileStart":{}})", "missing startedAt", {}},
        {"startedAt number",
         R"({"id":"s","startedAt":1,"profileStart":{}})",
         "missing startedAt",
         {}},
        {"raids not an array",
         R"({"id":"s","startedAt":"t","profileStart":{},"raids":{}})",
         "ok",
         {{"s", {}, "{}", {}}}},
        {"raid not an object",
         R"({"id":"s","startedAt":"t","profileStart":{},"raids":[5]})",
         "missing id",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshDatabase database;
        // journal({c.session}) pastes the case text straight into history, so non-objects such as
        // "s" or null reach the rebuild.
        EXPECT_EQ(error_of(storage_set(*database, "nox-journal-v1", journal({c.session}))),
                  c.error);
        // In the doubles case numbers pass through a double: 9007199254740993.0 comes back as its
        // nearest double 9007199254740992.0, and the 30-digit integer comes back as
        // 1.2345678901234568e29.
        if (c.error == "ok")
            EXPECT_EQ(
                query(*database, "SELECT id,ended_at,profile_start,profile_end FROM sessions"),
                c.row);
        else
            EXPECT_EQ(count_rows(*database, "sessions"), 0);
    }
}

TEST(JournalTables, EncounterMemberMapping) {
    // level, prestige, faction, weapon and killerNickname are optional: a wrong type, a fraction
    // or a value outside signed 64-bit range stores NULL and the write is accepted. nickname,
    // outcome, observedAt, confidence and source are required, and confidence must be a whole
    // number. When both confidence and source are missing, confidence is named.
    const struct {
        std::string name;
        std::map<std::string, std::string> overrides;
        std::string error;
        Rows row; // level, prestige, faction, weapon, killer_nickname, confidence
    } cases[] = {
        {"all members", {}, "ok", {{"42", "1", "usec", "M4A1", {}, "87"}}},
        {"level as a string", {{"level", "\"12\""}}, "ok", {{{}, "1", "usec", "M4A1", {}, "87"}}},
        {"level 12.5", {{"level", "12.5"}}, "ok", {{{}, "1", "usec", "M4A1", {}, "87"}}},
        {"prestige above i64",
         {{"prestige", "9223372036854775808"}},
         "ok",
         {{"42", {}, "usec", "M4A1", {}, "87"}}},
        {"faction number",
         {{"faction", "3"}, {"weapon", ""}},
         "ok",
         {{"42", "1", {}, {}, {}, "87"}}},
        {"killerNickname text",
         {{"killerNickname", "\"K\""}},
         "ok",
         {{"42", "1", "usec", "M4A1", "K", "87"}}},
        {"confidence absent", {{"confidence", ""}}, "missing confidence", {}},
        {"confidence 87.5", {{"confidence", "87.5"}}, "missing confidence", {}},
        {"source absent", {{"source", ""}}, "missing source", {}},
        {"nickname absent", {{"nickname", ""}}, "missing nickname", {}},
        {"outcome absent", {{"outcome", ""}}, "missing outcome", {}},
        {"observedAt absent", {{"observedAt", ""}}, "missing observedAt", {}},
        {"confidence and source absent",
         {{"confidence", ""}, {"source", ""}},
         "missing confidence",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshDatabase database;
        EXPECT_EQ(error_of(storage_set(
                      *database, "nox-journal-v1",
                      journal({}, "null", fmt::format("[{}]", encounter("e1", c.overrides))))),
                  c.error);
        // The row check also runs after a refusal, where the fresh database must hold no
        // encounters and the expected Rows is empty.
        EXPECT_EQ(
            query(
                *database,
                "SELECT level,prestige,faction,weapon,killer_nickname,confidence FROM encounters"),
            c.row);
    }
}

TEST(JournalTables, EncountersNotAnArrayGiveNoRows) {
    // An encounters member that is an object, a number, a string or null is accepted and gives no
    // rows.
    for (const std::string encounters : {"{}", "5", "\"x\"", "null"}) {
        FreshDatabase database;
        EXPECT_EQ(
            error_of(storage_set(*database, "nox-journal-v1", journal({}, "null", encounters))),
            "ok");
        EXPECT_EQ(count_rows(*database, "encounters"), 0);
    }
    // An envelope with no encounters member at all is also accepted.
    FreshDatabase database;
    EXPECT_EQ(error_of(storage_set(*database, "nox-journal-v1", R"({"state":{"history":[]}})")),
              "ok");
}

TEST(JournalTables, DuplicateIdsGiveTheUniqueConstraintText) {
    // Raid ids must be unique across the whole journal, not only within a session, and an id
    // shared by a history session and the active session collides as well. The error is SQLite's
    // own unique-constraint text.
    const struct {
        std::string name;
        std::string text;
        std::string error;
    } cases[] = {
        {"raid id twice in one session", journal({session("s1", {raid("r1"), raid("r1")})}),
         "UNIQUE constraint failed: raids.id"},
        {"raid id in two sessions",
         journal({session("s1", {raid("r1")}), session("s2", {raid("r1")})}),
         "UNIQUE constraint failed: raids.id"},
        {"session id in history and active", journal({session("s1", {})}, session("s1", {})),
         "UNIQUE constraint failed: sessions.id"},
        {"encounter id twice",
         journal({}, "null", fmt::format("[{},{}]", encounter("e1"), encounter("e1"))),
         "UNIQUE constraint failed: encounters.id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshDatabase database;
        const auto previous = journal({session("s0", {raid("r0")})});
        ASSERT_EQ(error_of(storage_set(*database, "nox-journal-v1", previous)), "ok");
        EXPECT_EQ(error_of(storage_set(*database, "nox-journal-v1", c.text)), c.error);
        // After each refusal the stored text and r0 from the seeded journal survive.
        EXPECT_EQ(*storage_get(*database, "nox-journal-v1"), previous);
        EXPECT_EQ(query(*database, "SELECT id FROM raids"), (Rows{{"r0"}}));
    }
}

TEST(JournalTables, RefusedWriteKeepsThePreviousText) {
    FreshDatabase database;
    const auto previous = journal({session("s1", {raid("r1")})});
    ASSERT_EQ(error_of(storage_set(*database, "nox-journal-v1", previous)), "ok");
    const auto before = dump_tables(*database);
    // valid history, but the session lacks profileStart
    EXPECT_EQ(error_of(storage_set(*database, "nox-journal-v1",
                                   R"({"state":{"history":[{"id":"s2","startedAt":"t"}]}})")),
              "missing profileStart");
    EXPECT_EQ(*storage_get(*database, "nox-journal-v1"), previous);
    EXPECT_EQ(dump_tables(*database), before);
    // the missing history is the storage outline's text
    EXPECT_EQ(error_of(storage_set(*database, "nox-journal-v1", R"({"state":{}})")),
              "journal state has an invalid shape");
    // A shape refusal also leaves the tables untouched.
    EXPECT_EQ(dump_tables(*database), before);
}

TEST(JournalTables, RebuildOnItsOwnChecksTheEnvelope) {
    FreshDatabase database;
    // Calls the rebuild directly under the database lock, skipping storage_set, so the rebuild's
    // own envelope checks are seen. With a missing history they give the history text, not the
    // state text that storage_set gives above.
    const auto rebuild = [&](std::string_view text) {
        return error_of((*database).locked(
            [&](Connection& connection) { return rebuild_journal_tables(connection, text); }));
    };
    EXPECT_EQ(rebuild("[]"), "journal state has an invalid shape");
    EXPECT_EQ(rebuild(R"({"state":5})"), "journal state has an invalid shape");
    EXPECT_EQ(rebuild(R"({"state":{}})"), "journal history has an invalid shape");
    EXPECT_EQ(rebuild(R"({"state":{"history":{}}})"), "journal history has an invalid shape");
    // Malformed JSON yields the parser's message, so only the failure is asserted.
    EXPECT_NE(rebuild("{"), "ok"); // the reader's own text
    EXPECT_EQ(rebuild(R"({"state":{"history":[]}})"), "ok");
}

TEST(StateDatabase, ConstraintsOfTheJournalTables) {
    FreshDatabase database;
    ASSERT_EQ(error_of(storage_set(*database, "nox-journal-v1",
                                   journal({session("s1", {raid("r1"), raid("r2")})}))),
              "ok");
    // Runs raw SQL under the lock and returns SQLite's error text, or "ok".
    const auto run = [&](const char* sql) {
        return error_of(
            (*database).locked([&](Connection& connection) { return connection.execute(sql); }));
    };
    // is_active accepts only 0 and 1.
    EXPECT_EQ(run("INSERT INTO sessions VALUES('s9','t',NULL,2,'null',NULL)"),
              "CHECK constraint failed: is_active IN(0,1)");
    // raids.session_id must name an existing session.
    EXPECT_EQ(run("INSERT INTO raids VALUES('r9','nope','m','t',1,'r',0,0,0,0,'q',NULL)"),
              "FOREIGN KEY constraint failed");
    // the texts that a journal with a repeated id gives are SQLite's own
    EXPECT_EQ(run("INSERT INTO raids VALUES('r1','s1','m','t',1,'r',0,0,0,0,'q',NULL)"),
              "UNIQUE constraint failed: raids.id");
    EXPECT_EQ(run("INSERT INTO sessions VALUES('s1','t',NULL,0,'null',NULL)"),
              "UNIQUE constraint failed: sessions.id");
    // Two equal rows in one INSERT, because the journal written above has no encounters to collide
    // with.
    EXPECT_EQ(run("INSERT INTO encounters VALUES('e1','n','o','t',NULL,NULL,NULL,NULL,NULL,1,'s'),"
                  "('e1','n','o','t',NULL,NULL,NULL,NULL,NULL,1,'s')"),
              "UNIQUE constraint failed: encounters.id");
    EXPECT_EQ(run("DELETE FROM sessions WHERE id='s1'"), "ok");
    // The delete succeeds and takes r1 and r2 with it.
    EXPECT_EQ(count_rows(*database, "raids"), 0); // deleting a session deletes its raids
}

} // namespace
} // namespace nox::persistence

namespace nox::persistence {
namespace {

// The rows of the three tables in id order, for comparing two databases.
std::string table_contents(Database& database) {
    // Cells are quoted and NULL is written bare, so SQL NULL and the text NULL never compare
    // equal; ORDER BY id makes the output independent of insertion order.
    std::string out;
    for (const char* table : {"sessions", "raids", "encounters"}) {
        out += std::string("[") + table + "]\n";
        for (const auto& row :
             query(database, std::string("SELECT * FROM ") + table + " ORDER BY id")) {
            for (const auto& cell : row)
                out += cell ? "'" + *cell + "'," : std::string("NULL,");
            out += "\n";
        }
    }
    return out;
}

// A sequence of journals where sessions, raids and encounters come, change, move and go: after
// each write the tables hold exactly what writing that journal into empty tables gives.
TEST(JournalTables, EveryWriteLeavesTheRowsOfItsJournalAlone) {
    // A fixed seed makes the 60 steps the same on every run.
    std::mt19937 random(7);
    // pick(n) returns a value in [0, n) from the seeded generator.
    const auto pick = [&](int n) {
        return static_cast<int>(random() % static_cast<unsigned>(n));
    };
    FreshDatabase written;
    // Starts as the contents of empty tables, which a refused first step must leave unchanged.
    std::string last_accepted = table_contents(*written);
    int accepted = 0, refused = 0;
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Ids come from small pools, so that rows are often kept, changed or moved.
        std::vector<std::string> sessions_text;
        std::set<int> used_raids;
        const int sessions = pick(5);
        // Builds sessions + 1 sessions, from one to five; the last one is the candidate for the
        // active session.
        for (int s = 0; s < sessions + 1; ++s) {
            std::vector<std::string> raids;
            for (int r = pick(4); r > 0; --r) {
                const int id = pick(12);
                // Raid ids are kept unique across the whole journal, so raids never trigger a
                // unique error and only session ids can collide.
                if (!used_raids.insert(id).second)
                    continue;
                std::map<std::string, std::string> overrides = {
                    {"lootValue", std::to_string(pick(3) * 1000)},
                    {"killer", pick(2) ? "\"K\"" : "null"}};
                if (pick(3) == 0)
                    overrides["map"] = "\"woods\"";
                raids.push_back(raid("r" + std::to_string(id), overrides));
            }
            const std::string extra =
                pick(2) ? R"(,"profileEnd":{"level":)" + std::to_string(pick(3)) + "}" : "";
            // Session ids repeat often: s=0 with pick 1 and s=1 with pick 0 both give s1.
            std::string text = session("s" + std::to_string(s + pick(3)), raids, extra);
            sessions_text.push_back(text);
        }
        // Session ids may repeat in this pool: such journals are refused.
        const std::string active = sessions_text.back();
        sessions_text.pop_back();
        std::string encounters = "[";
        std::set<int> used_encounters;
        for (int e = pick(5); e > 0; --e) {
            const int id = pick(6);
            if (!used_encounters.insert(id).second)
                continue;
            // level is either 7 or the string "x", which stores NULL, so rows change between
            // writes without being refused.
            encounters += (encounters.size() > 1 ? "," : "") +
                          encounter("e" + std::to_string(id), {{"level", pick(2) ? "7" : "\"x\""}});
        }
        encounters += "]";
        const auto text = journal(sessions_text, pick(2) ? active : "null", encounters);

        FreshDatabase fresh;
        // Writing the same text into a fresh database gives the expected outcome and rows.
        const auto expected = storage_set(*fresh, "nox-journal-v1", text);
        const auto got = storage_set(*written, "nox-journal-v1", text);
        // Both databases must agree on acceptance and on the error text.
        ASSERT_EQ(error_of(got), error_of(expected));
        if (got) {
            ++accepted;
            last_accepted = table_contents(*fresh);
        } else {
            ++refused; // a session id met twice: the tables stay as they were
            // Raid and encounter ids are unique by construction, so a repeated session id is the
            // only refusal possible.
            EXPECT_EQ(error_of(got), "UNIQUE constraint failed: sessions.id");
        }
        // After an accepted write the long-lived tables equal the fresh ones; after a refusal they
        // still equal those of the last accepted journal.
        EXPECT_EQ(table_contents(*written), last_accepted);
    }
    // The bounds make sure both the accepted and the refused branches run many times.
    EXPECT_GT(accepted, 20);
    EXPECT_GT(refused, 5);
}

// Rows that no journal wrote (a damaged or older file) are gone after the next write.
TEST(JournalTables, RowsOutsideTheJournalAreRemoved) {
    FreshDatabase database;
    // query inserts rows directly, outside any journal: an active session old with a raid, an
    // encounter, and s1 with a different started_at and is_active.
    query(*database, "INSERT INTO sessions VALUES('old','t',NULL,1,'{}',NULL)");
    query(*database, "INSERT INTO raids VALUES('old-raid','old','m','t',1,'r',0,0,0,0,'q',NULL)");
    query(*database,
          "INSERT INTO encounters VALUES('old-e','n','o','t',NULL,NULL,NULL,NULL,NULL,1,'s')");
    query(*database, "INSERT INTO sessions VALUES('s1','other',NULL,1,'null',NULL)");
    ASSERT_EQ(
        error_of(storage_set(*database, "nox-journal-v1", journal({session("s1", {raid("r1")})}))),
        "ok");
    // s1 now carries the journal's started_at and is_active 0 instead of the directly inserted
    // values.
    EXPECT_EQ(query(*database, "SELECT id,started_at,is_active FROM sessions"),
              (Rows{{"s1", "2025-03-01T09:00:00.000Z", "0"}}));
    // old-raid is gone along with the session old, leaving only the journal's raid.
    EXPECT_EQ(query(*database, "SELECT id FROM raids"), (Rows{{"r1"}}));
    EXPECT_EQ(count_rows(*database, "encounters"), 0);
}

} // namespace
} // namespace nox::persistence
