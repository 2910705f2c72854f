/*
 * Checks the key-value commands against fresh databases: which keys are accepted, the order of the
 * value rules and their exact error texts, and the nesting the reader allows. It also covers
 * verbatim round trips, the journal tables following the journal key, all-or-nothing imports, the
 * integrity check and behaviour once the database lock is poisoned. Helper builders produce values
 * of an exact byte length or element count, so each limit is tested at its bound and one past it.
 * Refused commands are checked to leave app_state without rows, and refused imports to leave every
 * table as dumped before.
 */
#include "persistence/key_value.hpp"
#include "persistence/test_support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stdexcept>

namespace nox::persistence {
namespace {

using testing::count_rows;
using testing::dump_tables;
using testing::error_of;
using testing::FreshDatabase;
using testing::query;

// A minimal journal that passes every value rule and yields no sessions when rebuilt; it is 73
// bytes long.
constexpr std::string_view journal_ok =
    R"({"state":{"history":[],"activeSession":null,"encounters":[]},"version":1})";

// An object of the form {"state":{},"pad":"xxx..."} with exactly `bytes` bytes.
std::string padded_value(std::size_t bytes) {
    // The frame is 21 bytes, so `bytes` must be at least 21; padded_value(2 000 000) puts 1 999
    // 979 'x' characters between the quotes of pad.
    const std::string frame = R"({"state":{},"pad":""})";
    return R"({"state":{},"pad":")" + std::string(bytes - frame.size(), 'x') + R"("})";
}

// A journal without sessions, padded to exactly `bytes` bytes.
std::string padded_journal(std::size_t bytes) {
    std::string journal(journal_ok);
    const std::string frame = R"(,"pad":""})";
    // Dropping the closing brace leaves 72 bytes, and the pad member with its new brace adds 10
    // bytes besides the x's, so padded_journal(2 000 001) holds 1 999 919 of them.
    journal.pop_back();
    return journal + R"(,"pad":")" + std::string(bytes - journal.size() - frame.size(), 'x') +
           R"("})";
}

// A JSON array of n copies of the element text, used for counting-limit cases; n = 0 gives "[]".
std::string array_of(std::size_t n, std::string_view element) {
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i)
        out += (i ? "," : "") + std::string(element);
    return out + "]";
}

// An object of n members named q0, q1, and so on, each holding {}, used to reach the knowledge
// limit of 5000 records.
std::string object_of(std::size_t n) {
    std::string out = "{";
    for (std::size_t i = 0; i < n; ++i)
        out += fmt::format("{}\"q{}\":{{}}", i ? "," : "", i);
    return out + "}";
}

// Wraps one member in a state object beside a version field; e.g. state_with("items", "[]") gives
// {"state":{"items":[]},"version":1}.
std::string state_with(std::string_view member, std::string_view value) {
    return fmt::format(R"({{"state":{{"{}":{}}},"version":1}})", member, value);
}

// Each allowed key must read back as a successful nullopt on an empty database, and each refused
// key must make all four key-taking commands fail with the same text.
TEST(StorageKeys, AcceptanceTable) {
    // Pins the lengths of the shortest and longest quest-graph keys named in the table's comment
    // below.
    static_assert(std::string_view("nox-quest-graph-v2:zh:pve").size() == 25);
    static_assert(std::string_view("nox-quest-graph-v2:zh:regular").size() == 29);
    const struct {
        std::string_view key;
        bool allowed;
    } cases[] = {
        {"nox-journal-v1", true},
        {"nox-loot-v1", true},
        {"nox-knowledge-v1", true},
        {"nox-preferences-v1", true},
        {"nox-routes-v1", true},
        {"nox-inventory-accounting-v1", true},
        {"nox-operations-v1", true},
        {"nox-preparation-needs-v1", true},
        // version 1 and 2 quest-graph caches: 25 and 29 characters
        {"nox-quest-graph-v1:ru:pve", true},
        {"nox-quest-graph-v1:en:pve", true},
        {"nox-quest-graph-v1:zh:pve", true},
        {"nox-quest-graph-v1:ru:regular", true},
        {"nox-quest-graph-v1:en:regular", true},
        {"nox-quest-graph-v1:zh:regular", true},
        {"nox-quest-graph-v2:ru:pve", true},
        {"nox-quest-graph-v2:en:pve", true},
        {"nox-quest-graph-v2:zh:pve", true},
        {"nox-quest-graph-v2:ru:regular", true},
        {"nox-quest-graph-v2:en:regular", true},
        {"nox-quest-graph-v2:zh:regular", true},
        // the core keeps the interface's version 3 quest-graph cache
        {"nox-quest-graph-v3:ru:pve", true},
        {"nox-quest-graph-v3:en:regular", true},
        {"nox-quest-graph-v3:zh:regular", true},
        // refused
        {"nox-quest-graph-v2:de:pve", false},
        {"nox-quest-graph-v2:zh:REGULAR", false},
        {"nox-quest-graph-v2:ZH:regular", false},
        {"nox-quest-graph-v0:ru:pve", false},
        {"nox-quest-graph-v4:ru:pve", false},
        {"nox-quest-graph-v3:de:pve", false},
        {"nox-quest-graph-v2:", false},
        {"nox-quest-graph-v2:ru", false},
        {"nox-quest-graph-v2:ru:pve:", false},
        {"nox-quest-graph-v2:ru:pvE", false},
        {"nox-quest-graph-v2:ru-pve", false},
        {"nox-quest-graph:ru:pve", false},
        {"nox-journal-v2", false},
        {"NOX-JOURNAL-V1", false},
        {" nox-journal-v1", false},
        {"nox-journal-v1 ", false},
        {"nox-onboarding-v1", false},
        {"nox-cloud-sync-v2-meta", false},
        {"", false},
        {std::string_view("nox-journal-v1\0", 15), false},
    };
    // One database serves every case, so the row count at the end shows that no refused command
    // wrote anything.
    FreshDatabase database;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key));
        EXPECT_EQ(is_allowed_storage_key(c.key), c.allowed);
        const auto got = storage_get(*database, c.key);
        if (c.allowed) {
            ASSERT_TRUE(got.has_value()) << got.error();
            EXPECT_EQ(*got, std::nullopt); // never written: null
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), "storage key is not allowed");
            // Set and import receive a value that would pass every value rule, so only the key can
            // cause the refusal.
            EXPECT_EQ(error_of(storage_set(*database, c.key, R"({"state":{}})")),
                      "storage key is not allowed");
            EXPECT_EQ(error_of(storage_remove(*database, c.key)), "storage key is not allowed");
            EXPECT_EQ(
                error_of(storage_import(*database, {{std::string(c.key), R"({"state":{}})"}})),
                "storage key is not allowed");
        }
    }
    EXPECT_EQ(count_rows(*database, "app_state"), 0);
}

// Runs each value through storage_set on a new database, so cases cannot affect each other, and
// compares the exact error text. Each rule's failing cases pass every earlier rule, which shows
// that rule is the one applied.
TEST(StorageValues, RulesInOrderWithTheirTexts) {
    const struct {
        std::string name;
        std::string_view key;
        std::string value;
        // error_of yields "ok" for a successful result, so the same field covers acceptance.
        std::string_view error; // "ok" when accepted
    } cases[] = {
        // rule 1: size, checked before anything else
        {"exactly 2 000 000 bytes", "nox-preferences-v1", padded_value(2'000'000), "ok"},
        {"2 000 001 bytes", "nox-preferences-v1", padded_value(2'000'001),
         "storage value is too large"},
        {"2 000 001 bytes of garbage", "nox-preferences-v1", std::string(2'000'001, '['),
         "storage value is too large"},
        // a long-time player's journal outgrows the common limit
        {"journal of 2 000 001 bytes", "nox-journal-v1", padded_journal(2'000'001), "ok"},
        {"journal of exactly 32 000 000 bytes", "nox-journal-v1", padded_journal(32'000'000), "ok"},
        {"journal of 32 000 001 bytes", "nox-journal-v1", padded_journal(32'000'001),
         "storage value is too large"},
        // rule 2: JSON
        {"not JSON", "nox-preferences-v1", "{state", "storage value must be valid JSON"},
        {"empty text", "nox-preferences-v1", "", "storage value must be valid JSON"},
        {"trailing garbage", "nox-preferences-v1", R"({"state":{}} x)",
         "storage value must be valid JSON"},
        {"two documents", "nox-preferences-v1", R"({"state":{}}{})",
         "storage value must be valid JSON"},
        {"trailing comma", "nox-preferences-v1", R"({"state":{},})",
         "storage value must be valid JSON"},
        {"comment", "nox-preferences-v1", R"({"state":{}} // c)",
         "storage value must be valid JSON"},
        {"invalid UTF-8", "nox-preferences-v1", "{\"state\":{},\"a\":\"\xff\"}",
         "storage value must be valid JSON"},
        // rule 3: object
        {"array", "nox-preferences-v1", "[]", "storage value must be a JSON object"},
        {"string", "nox-preferences-v1", R"("text")", "storage value must be a JSON object"},
        {"null", "nox-preferences-v1", "null", "storage value must be a JSON object"},
        {"array for loot", "nox-loot-v1", "[]", "storage value must be a JSON object"},
        // rule 4: state object
        {"empty object", "nox-preferences-v1", "{}", "persisted state has an invalid shape"},
        {"state array", "nox-preferences-v1", R"({"state":[]})",
         "persisted state has an invalid shape"},
        {"state null", "nox-preferences-v1", R"({"state":null})",
         "persisted state has an invalid shape"},
        {"State capitalised", "nox-preferences-v1", R"({"State":{}})",
         "persisted state has an invalid shape"},
        {"empty object for loot", "nox-loot-v1", "{}", "persisted state has an invalid shape"},
        {"whitespace kept", "nox-preferences-v1", " \n{ \"state\" : { } , \"version\" : 1 }\t",
         "ok"},
        // rule 5: outlines and their limits
        {"loot 500 items", "nox-loot-v1", state_with("items", array_of(500, "{}")), "ok"},
        {"loot 501 items", "nox-loot-v1", state_with("items", array_of(501, "{}")),
         "loot state has an invalid shape"},
        {"loot without items", "nox-loot-v1", R"({"state":{}})", "loot state has an invalid shape"},
        {"loot items object", "nox-loot-v1", state_with("items", "{}"),
         "loot state has an invalid shape"},
        {"routes 200 waypoints", "nox-routes-v1", state_with("waypoints", array_of(200, "1")),
         "ok"},
        {"routes 201 waypoints", "nox-routes-v1", state_with("waypoints", array_of(201, "1")),
         "routes state has an invalid shape"},
        {"routes without waypoints", "nox-routes-v1", R"({"state":{}})",
         "routes state has an invalid shape"},
        {"journal without history", "nox-journal-v1", R"({"state":{"activeSession":null}})",
         "journal state has an invalid shape"},
        {"journal history object", "nox-journal-v1", state_with("history", "{}"),
         "journal state has an invalid shape"},
        {"journal empty history", "nox-journal-v1", std::string(journal_ok), "ok"},
        {"knowledge 5000 records", "nox-knowledge-v1", state_with("records", object_of(5000)),
         "ok"},
        {"knowledge 5001 records", "nox-knowledge-v1", state_with("records", object_of(5001)),
         "knowledge state has an invalid shape"},
        {"knowledge records array", "nox-knowledge-v1", state_with("records", "[]"),
         "knowledge state has an invalid shape"},
        {"knowledge without records", "nox-knowledge-v1", R"({"state":{}})",
         "knowledge state has an invalid shape"},
        {"no outline for operations", "nox-operations-v1", R"({"state":{"items":5}})", "ok"},
        {"no outline for quest graph v2", "nox-quest-graph-v2:en:pve", R"({"state":{}})", "ok"},
        // the version 3 quest-graph cache: rules 1 to 3, then a `graph` object instead of `state`
        {"v3 cache", "nox-quest-graph-v3:en:pve",
         R"({"cachedAt":"2025-01-01T00:00:00.000Z","graph":{"nodes":[]}})", "ok"},
        {"v3 with state only", "nox-quest-graph-v3:en:pve", R"({"state":{}})",
         "persisted state has an invalid shape"},
        {"v3 graph array", "nox-quest-graph-v3:en:pve", R"({"graph":[]})",
         "persisted state has an invalid shape"},
        {"v3 array", "nox-quest-graph-v3:en:pve", "[]", "storage value must be a JSON object"},
        {"v3 not JSON", "nox-quest-graph-v3:en:pve", "{", "storage value must be valid JSON"},
        {"v2 with graph only", "nox-quest-graph-v2:en:pve", R"({"graph":{}})",
         "persisted state has an invalid shape"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshDatabase database;
        EXPECT_EQ(error_of(storage_set(*database, c.key, c.value)), c.error);
        const auto stored = storage_get(*database, c.key);
        ASSERT_TRUE(stored.has_value());
        if (c.error == "ok") {
            EXPECT_EQ(*stored, c.value); // verbatim, never re-serialised
        } else {
            // A refused value must leave no row, and import must refuse it with the same text, so
            // both commands apply the same checks.
            EXPECT_EQ(*stored, std::nullopt);
            EXPECT_EQ(error_of(storage_import(*database, {{std::string(c.key), c.value}})),
                      c.error);
            EXPECT_EQ(count_rows(*database, "app_state"), 0);
        }
    }
}

// The first value nests about 122 levels (outer object, state, the inner object and 119 arrays)
// and must be accepted; the second nests 100 000 levels and must be refused with the JSON error
// text.
TEST(StorageValues, NestingUpToTheReaderLimit) {
    FreshDatabase database;
    // nested(d) is an object whose state holds d - 1 nested arrays; e.g. nested(3) is
    // {"state":[[]]}.
    const auto nested = [](std::size_t depth) {
        return R"({"state":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    };
    EXPECT_EQ(error_of(storage_set(*database, "nox-preferences-v1",
                                   R"({"state":{"a":)" + nested(120) + "}}")),
              "ok");
    // This state would be an array, but the depth failure comes first, from the parse step.
    EXPECT_EQ(error_of(storage_set(*database, "nox-preferences-v1", nested(100000))),
              "storage value must be valid JSON");
}

TEST(Storage, SetGetRemoveRoundTrip) {
    FreshDatabase database;
    // The value has a space, members out of alphabetical order and multi-byte UTF-8 text, none of
    // which may change on the way through.
    const std::string value =
        "{\"version\":2, \"state\":{\"b\":1,\"a\":\"\xd0\xbf\xd1\x80\xd0\xb8\"}}";
    ASSERT_EQ(error_of(storage_set(*database, "nox-operations-v1", value)), "ok");
    EXPECT_EQ(*storage_get(*database, "nox-operations-v1"), value);
    // Checks the extra columns that upsert fills: schema_version 1 on insert, and an updated_at
    // whose text ends in the offset +00:00.
    auto rows = query(*database, "SELECT key,schema_version,updated_at FROM app_state");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(*rows[0][0], "nox-operations-v1");
    EXPECT_EQ(*rows[0][1], "1");
    EXPECT_TRUE(rows[0][2]->ends_with("+00:00")) << *rows[0][2];

    // An existing row keeps its schema_version; the later text wins.
    query(*database, "UPDATE app_state SET schema_version=7");
    // This second set updates the existing row, so the schema_version of 7 written directly must
    // survive while the value changes.
    ASSERT_EQ(error_of(storage_set(*database, "nox-operations-v1", R"({"state":{}})")), "ok");
    rows = query(*database, "SELECT value,schema_version FROM app_state");
    EXPECT_EQ(*rows[0][0], R"({"state":{}})");
    EXPECT_EQ(*rows[0][1], "7");

    ASSERT_EQ(error_of(storage_remove(*database, "nox-operations-v1")), "ok");
    // After removal the key reads as a successful nullopt, the same as a key never written.
    EXPECT_EQ(*storage_get(*database, "nox-operations-v1"), std::nullopt);
    EXPECT_EQ(error_of(storage_remove(*database, "nox-operations-v1")),
              "ok"); // no row: not an error
}

TEST(Storage, RemovingTheJournalEmptiesItsTables) {
    FreshDatabase database;
    const std::string journal =
        R"({"state":{"history":[{"id":"s1","startedAt":"t","profileStart":null,"raids":[)"
        R"({"id":"r1","map":"customs","startedAt":"t","durationSec":1,"result":"survived","pmcKills":0,)"
        R"("aiKills":0,"experience":0,"lootValue":0,"dataQuality":"manual"}]}],"activeSession":null,)"
        R"("encounters":[{"id":"e1","nickname":"n","outcome":"kill","observedAt":"t","confidence":1,"source":"s"}]}})";
    // The journal has one session with one raid and one encounter, so the rebuild fills one row in
    // each of the three tables.
    ASSERT_EQ(error_of(storage_set(*database, "nox-journal-v1", journal)), "ok");
    EXPECT_EQ(count_rows(*database, "sessions"), 1);
    EXPECT_EQ(count_rows(*database, "raids"), 1);
    EXPECT_EQ(count_rows(*database, "encounters"), 1);
    // Removal must empty the journal tables as well as remove the app_state row.
    ASSERT_EQ(error_of(storage_remove(*database, "nox-journal-v1")), "ok");
    EXPECT_EQ(count_rows(*database, "sessions"), 0);
    EXPECT_EQ(count_rows(*database, "raids"), 0);
    EXPECT_EQ(count_rows(*database, "encounters"), 0);
    EXPECT_EQ(count_rows(*database, "app_state"), 0);
}

// dump_tables captures every table, so each comparison shows that a failed import changed neither
// app_state nor the journal tables.
TEST(Storage, ImportWritesAllOrNothing) {
    FreshDatabase database;
    ASSERT_EQ(error_of(storage_set(*database, "nox-routes-v1", R"({"state":{"waypoints":[]}})")),
              "ok");
    ASSERT_EQ(error_of(storage_set(*database, "nox-journal-v1", std::string(journal_ok))), "ok");
    const auto before = dump_tables(*database);

    // One good and one refused entry: neither is written.
    EXPECT_EQ(
        error_of(storage_import(*database, {{"nox-preferences-v1", R"({"state":{"locale":"en"}})"},
                                            {"nox-loot-v1", "[]"}})),
        "storage value must be a JSON object");
    // The loot value fails during validation, before the lock, so the good preferences record is
    // never written.
    EXPECT_EQ(dump_tables(*database), before);
    // An unknown key is refused even though its value is valid.
    EXPECT_EQ(error_of(storage_import(*database, {{"nox-preferences-v1", R"({"state":{}})"},
                                                  {"nox-unknown-v1", R"({"state":{}})"}})),
              "storage key is not allowed");
    EXPECT_EQ(dump_tables(*database), before);

    // A journal refused by the rebuild rolls back the other entries too.
    const std::string bad_journal = R"({"state":{"history":[{"id":"s1","startedAt":"t"}]}})";
    // Here validation passes and the failure comes from the journal rebuild inside the
    // transaction; std::map order puts the journal key first, and the returned error is the
    // rebuild's own text.
    EXPECT_EQ(
        error_of(storage_import(*database, {{"nox-preferences-v1", R"({"state":{}})"},
                                            {"nox-routes-v1", R"({"state":{"waypoints":[1]}})"},
                                            {"nox-journal-v1", bad_journal}})),
        "missing profileStart");
    EXPECT_EQ(dump_tables(*database), before);

    // An empty import commits nothing and succeeds.
    EXPECT_EQ(error_of(storage_import(*database, {})), "ok");
    // Even an empty import takes the lock and commits, and the tables stay unchanged.
    EXPECT_EQ(dump_tables(*database), before);

    // A good import writes every entry and rebuilds the journal.
    const std::string journal =
        R"({"state":{"history":[{"id":"s1","startedAt":"t","profileStart":{}}],"activeSession":null}})";
    // The version 3 cache is accepted with only a graph member, and the journal's one session,
    // which has a profileStart, passes the rebuild.
    ASSERT_EQ(error_of(storage_import(*database, {{"nox-preferences-v1", R"({"state":{"a":1}})"},
                                                  {"nox-quest-graph-v3:ru:pve", R"({"graph":{}})"},
                                                  {"nox-journal-v1", journal}})),
              "ok");
    EXPECT_EQ(*storage_get(*database, "nox-preferences-v1"), R"({"state":{"a":1}})");
    EXPECT_EQ(*storage_get(*database, "nox-quest-graph-v3:ru:pve"), R"({"graph":{}})");
    EXPECT_EQ(*storage_get(*database, "nox-journal-v1"), journal);
    // Routes were not in the import and keep their earlier value: import writes the given keys and
    // deletes nothing.
    EXPECT_EQ(*storage_get(*database, "nox-routes-v1"), R"({"state":{"waypoints":[]}})");
    // The rebuild replaced the journal tables with the imported journal's single session.
    EXPECT_EQ(count_rows(*database, "sessions"), 1);
}

// A database that has taken a write must report true from the integrity check.
TEST(Storage, IntegrityOfAHealthyDatabase) {
    FreshDatabase database;
    ASSERT_EQ(error_of(storage_set(*database, "nox-preferences-v1", R"({"state":{}})")), "ok");
    const auto healthy = storage_integrity(*database);
    ASSERT_TRUE(healthy.has_value()) << healthy.error();
    EXPECT_TRUE(*healthy);
}

// Once a locked() callback throws, the lock stays poisoned, and every command that reaches it
// fails with the poison text.
TEST(Storage, PoisonedLockRefusesEveryLaterCommandButNotBadInput) {
    FreshDatabase database;
    ASSERT_EQ(error_of(storage_set(*database, "nox-preferences-v1", R"({"state":{}})")), "ok");
    // The exception comes back as an error result carrying its message, not as an exception out of
    // locked().
    const auto failed = (*database).locked([](Connection&) -> std::expected<void, std::string> {
        throw std::runtime_error("holder failed");
    });
    EXPECT_EQ(error_of(failed), "holder failed");
    EXPECT_TRUE((*database).poisoned());
    EXPECT_EQ(storage_get(*database, "nox-preferences-v1").error(), "database lock is poisoned");
    EXPECT_EQ(error_of(storage_set(*database, "nox-preferences-v1", R"({"state":{}})")),
              "database lock is poisoned");
    EXPECT_EQ(error_of(storage_remove(*database, "nox-preferences-v1")),
              "database lock is poisoned");
    // An empty import still takes the lock, so it too reports the poison.
    EXPECT_EQ(error_of(storage_import(*database, {})), "database lock is poisoned");
    EXPECT_EQ(storage_integrity(*database).error(), "database lock is poisoned");
    // Input is checked before the lock: its own texts still come first.
    EXPECT_EQ(storage_get(*database, "bad").error(), "storage key is not allowed");
    // A value that fails validation is refused with its own text before the lock is reached.
    EXPECT_EQ(error_of(storage_set(*database, "nox-preferences-v1", "[]")),
              "storage value must be a JSON object");
}

} // namespace
} // namespace nox::persistence
