/*
 * Google Test cases that drive the outbox and activity commands, each against a fresh database,
 * and read the tables back with raw SQL through the test_support helpers. The builders make one
 * valid routes mutation and copies with a single member changed or removed, so each case differs
 * from the good one in one place. Case tables pin each check's boundaries and the order in which
 * checks win. Other tests pin one row per pair, all-or-nothing batches, the 500 caps, list order,
 * cut error texts, activity trimming, and the errors once the database lock is poisoned.
 */
#include "persistence/outbox.hpp"
#include "persistence/test_support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace nox::persistence {
namespace {

using testing::count_rows;
using testing::dump_tables;
using testing::error_of;
using testing::FreshDatabase;
using testing::query;
using testing::Rows;

// The defaults, entity snapshot in nox-routes-v1 with revision 0 and an object value, pass every
// check for any id of 8 to 100 bytes.
json::value mutation(std::string_view id, std::string_view entity = "snapshot",
                     std::string_view domain = "nox-routes-v1") {
    return json::object{{"mutation_id", id},
                        {"domain", domain},
                        {"entity_id", entity},
                        {"base_revision", 0},
                        {"value", json::object{{"waypoints", json::array{}}}}};
}

// Takes m by value and returns the changed copy, so the good mutation stays usable for the other
// cases.
json::value with(json::value m, std::string_view member, json::value value) {
    m.as_object()[member] = std::move(value);
    return m;
}

json::value without(json::value m, std::string_view member) {
    m.as_object().erase(member);
    return m;
}

json::array batch(std::initializer_list<json::value> items) {
    return json::array(items.begin(), items.end());
}

// Queues "mutation-0000" onwards, `numbered` of them in one batch, then "mutation-last" in a
// second batch; "ok" or the first error.
std::string queue_numbered_then_last(Database& database, int numbered) {
    json::array many;
    for (int i = 0; i < numbered; ++i)
        many.push_back(mutation(fmt::format("mutation-{:04}", i), fmt::format("entity-{}", i)));
    if (auto queued = sync_outbox_enqueue(database, many); !queued)
        return queued.error();
    return error_of(sync_outbox_enqueue(database, batch({mutation("mutation-last", "last")})));
}

TEST(SyncOutbox, MutationChecksInOrder) {
    const auto good = mutation("mutation-1");
    // Cases sit on both sides of each bound: ids of 7/8 and 100/101 bytes, entities of 180/181
    // bytes, and value texts of 2 000 000/2 000 001 bytes. The value texts are a quoted run of
    // 'v', so the shorter one is valid JSON of exactly the maximum size. The id of four two-byte
    // letters passes because sizes count bytes.
    const struct {
        std::string name;
        json::value mutation;
        std::string error;
    } cases[] = {
        {"good", good, "ok"},
        {"not an object", json::array{}, "sync mutation must be an object"},
        {"null", nullptr, "sync mutation must be an object"},
        {"id absent", without(good, "mutation_id"), "invalid mutation id"},
        {"id number", with(good, "mutation_id", 12345678), "invalid mutation id"},
        {"id of 7 bytes", with(good, "mutation_id", "1234567"), "invalid mutation id"},
        {"id of 8 bytes", with(good, "mutation_id", "12345678"), "ok"},
        {"id of 100 bytes", with(good, "mutation_id", json::string(100, 'm')), "ok"},
        {"id of 101 bytes", with(good, "mutation_id", json::string(101, 'm')),
         "invalid mutation id"},
        {"id of 4 two-byte letters", with(good, "mutation_id", "\xd0\xb0\xd0\xb1\xd0\xb2\xd0\xb3"),
         "ok"},
        {"domain absent", without(good, "domain"), "missing sync domain"},
        {"domain number", with(good, "domain", 1), "missing sync domain"},
        {"domain not accepted", with(good, "domain", "nox-knowledge-v1"),
         "unsupported sync domain"},
        {"domain in upper case", with(good, "domain", "NOX-ROUTES-V1"), "unsupported sync domain"},
        {"entity empty", with(good, "entity_id", ""), "invalid sync entity"},
        {"entity absent", without(good, "entity_id"), "invalid sync entity"},
        {"entity of 180 bytes", with(good, "entity_id", json::string(180, 'e')), "ok"},
        {"entity of 181 bytes", with(good, "entity_id", json::string(181, 'e')),
         "invalid sync entity"},
        {"revision -1", with(good, "base_revision", -1), "invalid base revision"},
        {"revision 1.5", with(good, "base_revision", 1.5), "invalid base revision"},
        {"revision 3.0", with(good, "base_revision", 3.0), "invalid base revision"},
        {"revision \"3\"", with(good, "base_revision", "3"), "invalid base revision"},
        {"revision absent", without(good, "base_revision"), "invalid base revision"},
        {"revision null", with(good, "base_revision", nullptr), "invalid base revision"},
        {"revision 0", with(good, "base_revision", 0), "ok"},
        {"revision above i64", with(good, "base_revision", std::uint64_t{18446744073709551615u}),
         "ok"},
        {"value object", with(good, "value", json::object{{"a", 1}}), "ok"},
        {"value null", with(good, "value", nullptr), "ok"},
        {"value absent", without(good, "value"), "ok"},
        {"value number", with(good, "value", 5), "ok"},
        {"value JSON text", with(good, "value", R"({"state":{}})"), "ok"},
        {"value opening brace", with(good, "value", "{"), "invalid sync value"},
        {"value empty text", with(good, "value", ""), "invalid sync value"},
        {"value text of 2 000 000 bytes",
         with(good, "value", json::string("\"" + std::string(1'999'998, 'v') + "\"")), "ok"},
        {"value text of 2 000 001 bytes",
         with(good, "value", json::string("\"" + std::string(1'999'999, 'v') + "\"")),
         "invalid sync value"},
        // the first broken rule wins
        {"id and domain broken", with(without(good, "domain"), "mutation_id", "short"),
         "invalid mutation id"},
        {"domain and entity broken", with(with(good, "domain", "x"), "entity_id", ""),
         "unsupported sync domain"},
        {"revision and value broken", with(with(good, "base_revision", -1), "value", "{"),
         "invalid base revision"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh database per case keeps one case's row out of the next case's count.
        FreshDatabase database;
        EXPECT_EQ(error_of(sync_outbox_enqueue(*database, batch({c.mutation}))), c.error);
        EXPECT_EQ(count_rows(*database, "sync_outbox"), c.error == "ok" ? 1 : 0);
    }
}

TEST(SyncOutbox, RowsAndPayloadForm) {
    FreshDatabase database;
    // An extra member the checks ignore is still kept in the payload.
    auto m = with(mutation("mutation-1"), "deleted", false);
    m.as_object()["value"] = json::object{{"z", 1}, {"a", json::array{2.5, "x"}}};
    ASSERT_EQ(error_of(sync_outbox_enqueue(*database, batch({m}))), "ok");
    const auto rows =
        query(*database,
              "SELECT mutation_id,payload_json,created_at,attempts,last_error FROM sync_outbox");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(*rows[0][0], "mutation-1");
    // The payload is canonical: keys sorted at every level, no spaces, and numbers as given.
    EXPECT_EQ(
        *rows[0][1],
        R"({"base_revision":0,"deleted":false,"domain":"nox-routes-v1","entity_id":"snapshot",)"
        R"("mutation_id":"mutation-1","value":{"a":[2.5,"x"],"z":1}})");
    EXPECT_TRUE(rows[0][2]->ends_with("+00:00")) << *rows[0][2];
    // A new row starts with attempts 0 and an empty last_error.
    EXPECT_EQ(*rows[0][3], "0");
    EXPECT_EQ(*rows[0][4], "");
    const auto listed = sync_outbox_list(*database, 10);
    ASSERT_TRUE(listed.has_value()) << listed.error();
    // Listing gives back a value equal to the one enqueued.
    EXPECT_EQ(json::value(*listed), json::value(json::array{m}));
    EXPECT_EQ(*sync_outbox_count(*database), 1);
}

TEST(SyncOutbox, OneQueuedMutationPerEntity) {
    FreshDatabase database;
    ASSERT_EQ(error_of(sync_outbox_enqueue(
                  *database, batch({mutation("first-mutation"), mutation("second-mutation")}))),
              "ok");
    // Both elements share a pair, so the id recorded by add lets the second element delete the
    // first.
    EXPECT_EQ(query(*database, "SELECT mutation_id FROM sync_outbox"), (Rows{{"second-mutation"}}));
    // the same entity in another domain is another pair
    ASSERT_EQ(error_of(sync_outbox_enqueue(
                  *database, batch({mutation("third-mutation", "snapshot", "nox-loot-v1"),
                                    mutation("fourth-mutation", "other")}))),
              "ok");
    // second-mutation stays, and the loot snapshot and routes other pairs each add a row: 3 in
    // all.
    EXPECT_EQ(count_rows(*database, "sync_outbox"), 3);
    // a later call replaces the queued one of its pair
    ASSERT_EQ(error_of(sync_outbox_enqueue(*database, batch({mutation("fifth-mutation")}))), "ok");
    // fifth-mutation replaces second-mutation, the routes snapshot row. third-mutation sits in
    // another domain and stays.
    EXPECT_EQ(query(*database, "SELECT mutation_id FROM sync_outbox ORDER BY mutation_id"),
              (Rows{{"fifth-mutation"}, {"fourth-mutation"}, {"third-mutation"}}));
    // an id already queued for another entity: silently not queued
    ASSERT_EQ(error_of(sync_outbox_enqueue(*database,
                                           batch({mutation("fourth-mutation", "third-entity")}))),
              "ok");
    // Nothing was queued for third-entity, so nothing is removed. The ignored insert leaves
    // fourth-mutation's payload as it was.
    EXPECT_EQ(query(*database,
                    "SELECT json_extract(payload_json,'$.entity_id') FROM sync_outbox WHERE "
                    "mutation_id='fourth-mutation'"),
              (Rows{{"other"}}));
    EXPECT_EQ(count_rows(*database, "sync_outbox"), 3);
}

// Rows are matched on the json_extract values of their payload, whatever the payload's text form.
TEST(SyncOutbox, PairsMatchedOnTheExtractedValues) {
    FreshDatabase database;
    // Writes three rows in the table's column order, with payloads in forms that enqueue itself
    // never writes.
    query(
        *database,
        R"(INSERT INTO sync_outbox VALUES('legacy-form-1','{ "entity_id" : "snap\u0073hot", "domain": "nox-routes-v1" }','t',2,'e'),)"
        R"(('legacy-form-2','{"domain":"nox-routes-v1","entity_id":5}','t',0,''),)"
        R"(('legacy-form-3','{"domain":"nox-routes-v1","entity_id":"Snapshot"}','t',0,''))");
    ASSERT_EQ(error_of(sync_outbox_enqueue(*database, batch({mutation("new-mutation", "snapshot"),
                                                             mutation("new-number", "5")}))),
              "ok");
    // legacy-form-1's spaced and escaped text extracts to the routes snapshot pair, so it is
    // replaced. legacy-form-2's entity is the number 5, not text, so new-number's "5" leaves it.
    // legacy-form-3 differs in case and stays.
    EXPECT_EQ(query(*database, "SELECT mutation_id FROM sync_outbox ORDER BY mutation_id"),
              (Rows{{"legacy-form-2"}, {"legacy-form-3"}, {"new-mutation"}, {"new-number"}}));
}

TEST(SyncOutbox, AQueuedPayloadThatDoesNotParseFailsTheEnqueue) {
    FreshDatabase database;
    ASSERT_EQ(error_of(sync_outbox_enqueue(*database, batch({mutation("mutation-1", "a")}))), "ok");
    // Breaks every stored payload, so the scan's json_extract fails.
    query(*database, "UPDATE sync_outbox SET payload_json='{broken'");
    const auto before = dump_tables(*database);
    // the element's own checks come first
    EXPECT_EQ(error_of(sync_outbox_enqueue(*database, batch({json::value(5)}))),
              "sync mutation must be an object");
    // This element passes its checks, so the scan runs and its error fails the batch.
    EXPECT_EQ(error_of(sync_outbox_enqueue(*database, batch({mutation("mutation-2", "b")}))),
              "malformed JSON");
    // Neither failed call changed any table.
    EXPECT_EQ(dump_tables(*database), before);
}

TEST(SyncOutbox, BatchLimitAndAllOrNothing) {
    FreshDatabase database;
    ASSERT_EQ(error_of(sync_outbox_enqueue(*database, batch({mutation("kept-mutation", "kept")}))),
              "ok");
    const auto before = dump_tables(*database);

    json::array many;
    for (int i = 0; i < 501; ++i)
        many.push_back(mutation(fmt::format("mutation-{:04}", i), fmt::format("entity-{}", i)));
    // 501 elements are refused before any row is touched.
    EXPECT_EQ(error_of(sync_outbox_enqueue(*database, many)), "too many sync mutations");
    EXPECT_EQ(dump_tables(*database), before);

    // the third element's domain is refused: none of the batch is queued, the outbox is as before
    EXPECT_EQ(error_of(sync_outbox_enqueue(
                  *database, batch({mutation("mutation-a", "a"), mutation("mutation-b", "b"),
                                    mutation("mutation-c", "c", "nox-knowledge-v1")}))),
              "unsupported sync domain");
    // The first two inserts are undone along with the failing third.
    EXPECT_EQ(dump_tables(*database), before);
    // a refused element after one that replaced the kept row: the kept row comes back
    EXPECT_EQ(error_of(sync_outbox_enqueue(
                  *database, batch({mutation("replacement", "kept"), json::value(5)}))),
              "sync mutation must be an object");
    EXPECT_EQ(dump_tables(*database), before);

    // Dropping the 501st element leaves 500 distinct pairs, which with kept-mutation make 501
    // rows.
    many.pop_back();
    EXPECT_EQ(error_of(sync_outbox_enqueue(*database, many)), "ok");
    EXPECT_EQ(*sync_outbox_count(*database), 501);
}

TEST(SyncOutbox, ListClampsItsLimitAndKeepsQueueOrder) {
    FreshDatabase database;
    // 500 numbered rows then mutation-last, 501 in all, so any limit past 500 shows the clamp.
    ASSERT_EQ(queue_numbered_then_last(*database, 500), "ok");
    const struct {
        std::size_t limit, expected;
    } cases[] = {{0, 1},     {1, 1},     {2, 2},       {499, 499},
                 {500, 500}, {501, 500}, {10000, 500}, {SIZE_MAX, 500}};
    // 0 is raised to 1, and 501, 10000 and SIZE_MAX fall to 500. mutation-last, the 501st, is
    // never listed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        const auto listed = sync_outbox_list(*database, c.limit);
        ASSERT_TRUE(listed.has_value()) << listed.error();
        ASSERT_EQ(listed->size(), c.expected);
        // oldest first; equal timestamps in insertion order
        for (std::size_t i = 0; i < listed->size(); ++i)
            EXPECT_EQ((*listed)[i].at("mutation_id"),
                      json::value(fmt::format("mutation-{:04}", i)));
    }
}

TEST(SyncOutbox, PayloadThatNoLongerParsesFailsTheList) {
    FreshDatabase database;
    ASSERT_EQ(error_of(sync_outbox_enqueue(*database, batch({mutation("mutation-1")}))), "ok");
    // Unlike an unreadable activity detail, one unreadable payload fails the whole list; the test
    // only asks for a non-empty error.
    query(*database, "UPDATE sync_outbox SET payload_json='{broken'");
    const auto listed = sync_outbox_list(*database, 10);
    ASSERT_FALSE(listed.has_value());
    EXPECT_FALSE(listed.error().empty());
}

TEST(SyncOutbox, AcknowledgeDeletesTheFirst500Ids) {
    FreshDatabase database;
    ASSERT_EQ(queue_numbered_then_last(*database, 500), "ok");

    // 502 ids: one unknown, then mutation-0000 to mutation-0498, with mutation-0499 and
    // mutation-last past the cap. The first 500 ids delete 499 rows, and the unknown id deletes
    // nothing without error.
    std::vector<std::string> ids = {"unknown-mutation"};
    for (int i = 0; i < 499; ++i)
        ids.push_back(fmt::format("mutation-{:04}", i));
    ids.push_back("mutation-0499"); // the 501st id: ignored
    ids.push_back("mutation-last");
    ASSERT_EQ(error_of(sync_outbox_acknowledge(*database, ids)), "ok");
    EXPECT_EQ(query(*database, "SELECT mutation_id FROM sync_outbox ORDER BY mutation_id"),
              (Rows{{"mutation-0499"}, {"mutation-last"}}));
    // An empty id list succeeds with nothing to delete.
    EXPECT_EQ(error_of(sync_outbox_acknowledge(*database, {})), "ok");
}

TEST(SyncOutbox, FailCutsTheTextAndCountsAttempts) {
    FreshDatabase database;
    ASSERT_EQ(queue_numbered_then_last(*database, 500), "ok");

    // 600 characters of two bytes each: the first 500 characters are kept
    std::string text;
    for (int i = 0; i < 600; ++i)
        text += "\xd0\xb6";
    // The unknown id updates nothing and is not an error.
    ASSERT_EQ(error_of(sync_outbox_fail(
                  *database, {"mutation-0000", "mutation-0001", "unknown-mutation"}, text)),
              "ok");
    // A second failure raises mutation-0000 to 2 attempts and replaces its error text.
    ASSERT_EQ(error_of(sync_outbox_fail(*database, {"mutation-0000"}, "timeout")), "ok");
    // 500 kept characters of two bytes each make 1000 bytes of last_error.
    EXPECT_EQ(
        query(
            *database,
            "SELECT mutation_id,attempts,last_error FROM sync_outbox WHERE attempts>0 ORDER BY 1"),
        (Rows{{"mutation-0000", "2", "timeout"}, {"mutation-0001", "1", text.substr(0, 1000)}}));

    std::vector<std::string> ids;
    for (int i = 0; i < 500; ++i)
        ids.push_back(fmt::format("mutation-{:04}", i));
    ids.push_back("mutation-last"); // after the 500th: ignored
    // 600 one-byte characters are cut to 500, and the 501st id is ignored.
    ASSERT_EQ(error_of(sync_outbox_fail(*database, ids, std::string(600, 'e'))), "ok");
    // mutation-0002 and mutation-0499 were among the first 500 ids and were updated. mutation-last
    // keeps 0 attempts and an empty error, whose length is 0.
    EXPECT_EQ(query(*database,
                    "SELECT attempts,length(last_error) FROM sync_outbox WHERE mutation_id IN "
                    "('mutation-0002','mutation-0499','mutation-last') ORDER BY mutation_id"),
              (Rows{{"1", "500"}, {"1", "500"}, {"0", "0"}}));
    EXPECT_EQ(*sync_outbox_count(*database), 501); // failed mutations stay queued
}

TEST(SyncActivity, RecordTrimAndList) {
    FreshDatabase database;
    // Every run whose number divides by 3 is a conflict, and the rest are successes.
    for (int i = 1; i <= 100; ++i)
        ASSERT_EQ(error_of(sync_activity_record(*database, i % 3 == 0 ? "conflict" : "success",
                                                json::object{{"run", i}, {"b", true}, {"a", "x"}})),
                  "ok");
    EXPECT_EQ(count_rows(*database, "sync_activity"), 100);
    // the 101st removes the oldest
    ASSERT_EQ(error_of(sync_activity_record(*database, "failure", json::object{{"run", 101}})),
              "ok");
    EXPECT_EQ(count_rows(*database, "sync_activity"), 100);
    // The 101st record trims id 1, the lowest.
    EXPECT_EQ(query(*database, "SELECT MIN(id),MAX(id) FROM sync_activity"), (Rows{{"2", "101"}}));
    // The stored detail is canonical, with keys sorted.
    EXPECT_EQ(query(*database, "SELECT detail_json FROM sync_activity WHERE id=100"),
              (Rows{{R"({"a":"x","b":true,"run":100})"}}));

    const auto listed = sync_activity_list(*database);
    ASSERT_TRUE(listed.has_value()) << listed.error();
    // 20 of the 100 rows, ids 101 down to 82.
    ASSERT_EQ(listed->size(), 20u);
    for (std::size_t i = 0; i < 20; ++i) {
        const auto& entry = (*listed)[i].as_object();
        EXPECT_EQ(entry.size(), 4u);
        EXPECT_EQ(entry.at("id"), json::value(101 - static_cast<std::int64_t>(i)));
        EXPECT_TRUE(entry.at("createdAt").as_string().ends_with("+00:00"));
    }
    // Row 101 is the failure. 100 does not divide by 3, so row 100 is a success; 99 does, so row
    // 99 is a conflict.
    EXPECT_EQ((*listed)[0].at("status"), json::value("failure"));
    EXPECT_EQ((*listed)[0].at("detail"), json::value(json::object{{"run", 101}}));
    EXPECT_EQ((*listed)[1].at("status"), json::value("success"));
    EXPECT_EQ((*listed)[2].at("status"), json::value("conflict"));
}

TEST(SyncActivity, RefusedEntriesAndUnreadableDetails) {
    FreshDatabase database;
    // Only the three lower-case statuses pass, and the detail must be an object, so an array, null
    // or the string "{}" is refused.
    const struct {
        std::string status;
        json::value detail;
        std::string error;
    } cases[] = {
        {"success", json::object{}, "ok"},
        {"failure", json::object{}, "ok"},
        {"conflict", json::object{}, "ok"},
        {"pending", json::object{}, "invalid sync activity"},
        {"Success", json::object{}, "invalid sync activity"},
        {"", json::object{}, "invalid sync activity"},
        {"success", json::array{}, "invalid sync activity"},
        {"success", nullptr, "invalid sync activity"},
        {"success", "{}", "invalid sync activity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status + " " + json::serialize(c.detail));
        EXPECT_EQ(error_of(sync_activity_record(*database, c.status, c.detail)), c.error);
    }
    // The three accepted records have ids 1 to 3.
    EXPECT_EQ(count_rows(*database, "sync_activity"), 3);
    // Corrupts the newest row, which the list returns first.
    query(*database, "UPDATE sync_activity SET detail_json='not json' WHERE id=3");
    const auto listed = sync_activity_list(*database);
    ASSERT_TRUE(listed.has_value());
    // The unreadable detail lists as null and the list still succeeds.
    EXPECT_EQ((*listed)[0].at("detail"), json::value(nullptr));
    EXPECT_EQ((*listed)[1].at("detail"), json::value(json::object{}));
}

TEST(SyncOutbox, PoisonedLock) {
    FreshDatabase database;
    (void)(*database).locked(
        [](Connection&) -> std::expected<void, std::string> { throw std::runtime_error("x"); });
    // The throwing callback leaves the lock poisoned, as the error texts expected below show.
    json::array many(501, mutation("mutation-1"));
    // The batch-size check runs before the lock is taken, so its own error wins.
    EXPECT_EQ(error_of(sync_outbox_enqueue(*database, many)), "too many sync mutations");
    EXPECT_EQ(error_of(sync_outbox_enqueue(*database, batch({mutation("mutation-1")}))),
              "database lock is poisoned");
    // List, acknowledge, fail and count all reach the lock and report it poisoned.
    EXPECT_EQ(sync_outbox_list(*database, 1).error(), "database lock is poisoned");
    EXPECT_EQ(error_of(sync_outbox_acknowledge(*database, {"a"})), "database lock is poisoned");
    EXPECT_EQ(error_of(sync_outbox_fail(*database, {"a"}, "e")), "database lock is poisoned");
    EXPECT_EQ(sync_outbox_count(*database).error(), "database lock is poisoned");
    // A refused status is reported before the lock is taken; a valid one then meets the poisoned
    // lock.
    EXPECT_EQ(error_of(sync_activity_record(*database, "pending", json::object{})),
              "invalid sync activity");
    EXPECT_EQ(error_of(sync_activity_record(*database, "success", json::object{})),
              "database lock is poisoned");
    EXPECT_EQ(sync_activity_list(*database).error(), "database lock is poisoned");
}

} // namespace
} // namespace nox::persistence
