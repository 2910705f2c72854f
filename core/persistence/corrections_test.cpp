/*
 * Tests the correction and snapshot commands, each case against a fresh database. It checks which
 * message each malformed record produces and the order of the checks, and whether a row was
 * written. It also covers how repeated ids are handled (first kept for corrections, last kept for
 * snapshots), clearing, and behaviour once the database lock is poisoned. Helpers build valid
 * records and copies with one member changed or removed.
 */
#include "persistence/corrections.hpp"
#include "persistence/test_support.hpp"

#include <gtest/gtest.h>

namespace nox::persistence {
namespace {

using testing::count_rows;
using testing::error_of;
using testing::FreshDatabase;
using testing::query;
using testing::Rows;

// A valid correction record; the extra "ignored" member shows unknown members are accepted, and
// the id parameter gives distinct primary keys.
json::object correction(std::string_view id = "c1") {
    return json::object{{"id", id},
                        {"scenario", "inventory-item"},
                        {"createdAt", "2025-03-01T10:00:00.000Z"},
                        {"confidence", 64},
                        {"original", json::object{{"name", "Salewa"}, {"count", 1}}},
                        {"corrected", json::object{{"name", "Salewa first aid kit"}, {"count", 2}}},
                        {"ignored", "member"}};
}

// A valid snapshot record with capacity 48 and one item; the id parameter gives distinct primary
// keys.
json::object snapshot(std::string_view id = "current-backpack") {
    return json::object{{"id", id},
                        {"capturedAt", "2025-03-01T10:00:00.000Z"},
                        {"containerType", "backpack"},
                        {"capacity", 48},
                        {"items", json::array{json::object{{"itemId", "5c94"}, {"count", 1}}}},
                        {"source", "ocr"}};
}

// Takes the record by value, so the shared valid record is never changed; the member is added or
// overwritten in the copy.
json::value with(json::object record, std::string_view member, json::value value) {
    record[member] = std::move(value);
    return record;
}

// Returns a copy without the member; erasing an absent member leaves the copy unchanged.
json::value without(json::object record, std::string_view member) {
    record.erase(member);
    return record;
}

// Each case pairs a record with its expected message, "ok" for success; the combined cases fix the
// check order as confidence, original, corrected, then id, scenario and createdAt.
TEST(OcrCorrections, ChecksInOrder) {
    const auto good = correction();
    const struct {
        std::string name;
        json::value record;
        std::string error;
    } cases[] = {
        {"good", good, "ok"},
        {"record not an object", json::array{}, "invalid confidence"},
        {"record null", nullptr, "invalid confidence"},
        {"confidence 0", with(good, "confidence", 0), "ok"},
        {"confidence 100", with(good, "confidence", 100), "ok"},
        {"confidence 101", with(good, "confidence", 101), "invalid confidence"},
        {"confidence 99.5", with(good, "confidence", 99.5), "invalid confidence"},
        {"confidence 50.0", with(good, "confidence", 50.0), "invalid confidence"},
        {"confidence -1", with(good, "confidence", -1), "invalid confidence"},
        {"confidence \"50\"", with(good, "confidence", "50"), "invalid confidence"},
        {"confidence absent", without(good, "confidence"), "invalid confidence"},
        {"original null, corrected wrong too",
         with(with(good, "original", nullptr).as_object(), "corrected", 1),
         "invalid original fields"},
        {"original array", with(good, "original", json::array{}), "invalid original fields"},
        {"original absent", without(good, "original"), "invalid original fields"},
        {"corrected string", with(good, "corrected", "x"), "invalid corrected fields"},
        {"confidence checked first",
         with(with(good, "original", nullptr).as_object(), "confidence", 101),
         "invalid confidence"},
        {"id absent", without(good, "id"), "missing id"},
        {"id number", with(good, "id", 5), "missing id"},
        {"scenario absent", without(good, "scenario"), "missing scenario"},
        {"createdAt absent", without(good, "createdAt"), "missing createdAt"},
        {"id and createdAt absent", without(without(good, "createdAt").as_object(), "id"),
         "missing id"},
        {"createdAt as received", with(good, "createdAt", "yesterday"), "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh database per case makes the row count show whether this record alone was
        // inserted: one row on success, none on any failure.
        FreshDatabase database;
        EXPECT_EQ(error_of(ocr_record_correction(*database, c.record)), c.error);
        EXPECT_EQ(count_rows(*database, "ocr_corrections"), c.error == "ok" ? 1 : 0);
    }
}

// A second record with the same id succeeds, but the stored row keeps the first record's scenario
// and confidence.
TEST(OcrCorrections, RowsFirstOneKeptAndClear) {
    FreshDatabase database;
    ASSERT_EQ(error_of(ocr_record_correction(*database, correction())), "ok");
    auto second = correction();
    second["scenario"] = "dogtag";
    second["confidence"] = 1;
    ASSERT_EQ(error_of(ocr_record_correction(*database, second)), "ok"); // same id: dropped
    // Rows compare every column as text, so confidence 64 is expected as "64" and both objects as
    // canonical JSON with members sorted.
    EXPECT_EQ(
        query(*database, "SELECT * FROM ocr_corrections"),
        (Rows{{"c1", "inventory-item", "2025-03-01T10:00:00.000Z", "64",
               R"({"count":1,"name":"Salewa"})", R"({"count":2,"name":"Salewa first aid kit"})"}}));
    // A new id adds a second row; clearing removes both, and clearing the now empty table still
    // succeeds.
    ASSERT_EQ(error_of(ocr_record_correction(*database, correction("c2"))), "ok");
    EXPECT_EQ(count_rows(*database, "ocr_corrections"), 2);
    ASSERT_EQ(error_of(ocr_clear_corrections(*database)), "ok");
    EXPECT_EQ(count_rows(*database, "ocr_corrections"), 0);
    ASSERT_EQ(error_of(ocr_clear_corrections(*database)), "ok");
}

// Same pattern for snapshots: capacity and items are checked before any string member, and the
// string members in the order id, capturedAt, containerType, source.
TEST(InventorySnapshots, ChecksInOrder) {
    const auto good = snapshot();
    // Arrays of exactly the 500-entry limit and one past it.
    json::array items500(500, json::object{{"a", 1}});
    json::array items501(501, json::object{{"a", 1}});
    const struct {
        std::string name;
        json::value record;
        std::string error;
    } cases[] = {
        {"good", good, "ok"},
        {"record not an object", "x", "invalid inventory capacity"},
        {"capacity 1", with(good, "capacity", 1), "ok"},
        {"capacity 500", with(good, "capacity", 500), "ok"},
        {"capacity 0", with(good, "capacity", 0), "invalid inventory capacity"},
        {"capacity 501", with(good, "capacity", 501), "invalid inventory capacity"},
        {"capacity 2.5", with(good, "capacity", 2.5), "invalid inventory capacity"},
        {"capacity absent", without(good, "capacity"), "invalid inventory capacity"},
        {"items 500", with(good, "items", items500), "ok"},
        {"items 501", with(good, "items", items501), "invalid inventory items"},
        {"items object", with(good, "items", json::object{}), "invalid inventory items"},
        {"items absent", without(good, "items"), "invalid inventory items"},
        {"capacity checked first", with(with(good, "items", 5).as_object(), "capacity", 0),
         "invalid inventory capacity"},
        {"id absent", without(good, "id"), "missing id"},
        {"capturedAt absent", without(good, "capturedAt"), "missing capturedAt"},
        {"containerType absent", without(good, "containerType"), "missing containerType"},
        {"source absent", without(good, "source"), "missing source"},
        {"source number", with(good, "source", 1), "missing source"},
        {"containerType and source absent",
         without(without(good, "source").as_object(), "containerType"), "missing containerType"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshDatabase database;
        EXPECT_EQ(error_of(inventory_save_snapshot(*database, c.record)), c.error);
        EXPECT_EQ(count_rows(*database, "inventory_snapshots"), c.error == "ok" ? 1 : 0);
    }
}

// The second save for the same id replaces the row, giving capacity 20 and the new items, whose
// members come back sorted with "a" before "z".
TEST(InventorySnapshots, LastOneKept) {
    FreshDatabase database;
    ASSERT_EQ(error_of(inventory_save_snapshot(*database, snapshot())), "ok");
    auto second = snapshot();
    second["capacity"] = 20;
    second["items"] = json::array{json::object{{"z", 1}, {"a", json::array{1, 2}}}};
    ASSERT_EQ(error_of(inventory_save_snapshot(*database, second)), "ok");
    EXPECT_EQ(query(*database, "SELECT * FROM inventory_snapshots"),
              (Rows{{"current-backpack", "2025-03-01T10:00:00.000Z", "backpack", "20",
                     R"([{"a":[1,2],"z":1}])", "ocr"}}));
    // A different id adds a row rather than replacing one.
    ASSERT_EQ(error_of(inventory_save_snapshot(*database, snapshot("stash-1"))), "ok");
    EXPECT_EQ(count_rows(*database, "inventory_snapshots"), 2);
}

// A callback that throws inside locked leaves the lock poisoned. Later calls whose record passes
// the checks made before the lock report "database lock is poisoned", while records that fail
// those checks still get their own message.
TEST(Corrections, PoisonedLock) {
    FreshDatabase database;
    (void)(*database).locked(
        [](Connection&) -> std::expected<void, std::string> { throw std::runtime_error("x"); });
    EXPECT_EQ(error_of(ocr_record_correction(*database, correction())),
              "database lock is poisoned");
    EXPECT_EQ(error_of(ocr_record_correction(*database, json::object{})), "invalid confidence");
    EXPECT_EQ(error_of(ocr_clear_corrections(*database)), "database lock is poisoned");
    EXPECT_EQ(error_of(inventory_save_snapshot(*database, snapshot())),
              "database lock is poisoned");
    EXPECT_EQ(error_of(inventory_save_snapshot(*database, json::object{})),
              "invalid inventory capacity");
}

} // namespace
} // namespace nox::persistence
