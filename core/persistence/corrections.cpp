/*
 * Validates JSON records sent by the page and stores them as rows of ocr_corrections or
 * inventory_snapshots; it can also empty ocr_corrections. Checks that need no database, such as
 * the confidence or capacity range and the object or array members, run before the lock is taken,
 * so a bad record gets its own message even when the lock is poisoned. The string members are
 * checked inside the locked call, in a fixed order that decides which "missing" message wins.
 * Nested JSON is stored as canonical text, and each write is one prepared statement run to
 * completion.
 */
#include "persistence/corrections.hpp"

#include "support/json_text.hpp"

namespace nox::persistence {

namespace {

using Error = std::unexpected<std::string>;

// An integer member within [low, high]: a JSON number without fraction.
bool integer_between(const json::object& object, std::string_view name, std::int64_t low,
                     std::int64_t high) {
    const auto* found = object.if_contains(name);
    // Only values held as int64 pass, so 50.0, 99.5 and the string "50" are rejected even when
    // their value is in range.
    if (!found || !found->is_int64())
        return false;
    const auto n = found->get_int64();
    return n >= low && n <= high;
}

// The view points into the record's own string storage, so it stays valid only while the record
// lives unchanged.
std::expected<std::string_view, std::string> required_string(const json::object& object,
                                                             std::string_view name) {
    const auto* found = object.if_contains(name);
    if (!found || !found->is_string())
        return Error("missing " + std::string(name));
    const auto& text = found->get_string();
    return std::string_view(text.data(), text.size());
}

bool is_object_member(const json::object& object, std::string_view name) {
    const auto* found = object.if_contains(name);
    return found && found->is_object();
}

} // namespace

// Members other than the six stored ones are accepted and ignored.
std::expected<void, std::string> ocr_record_correction(Database& database,
                                                       const json::value& record) {
    const auto* object = record.if_object();
    if (!object || !integer_between(*object, "confidence", 0, 100))
        return Error("invalid confidence");
    if (!is_object_member(*object, "original"))
        return Error("invalid original fields");
    if (!is_object_member(*object, "corrected"))
        return Error("invalid corrected fields");
    // Read directly because integer_between has already shown the member exists as an int64 in
    // range.
    const std::int64_t confidence = object->at("confidence").get_int64();
    return database.locked([&](Connection& connection) -> std::expected<void, std::string> {
        // Checks id, scenario and createdAt in that order, so a record missing both id and
        // createdAt reports "missing id".
        std::string_view fields[3];
        const std::string_view names[3] = {"id", "scenario", "createdAt"};
        for (int i = 0; i < 3; ++i) {
            auto text = required_string(*object, names[i]);
            if (!text)
                return Error(std::move(text.error()));
            fields[i] = *text;
        }
        // Canonical text sorts object members, so {"name","count"} is stored as
        // {"count":...,"name":...}; both strings stay alive until run() returns, as the text
        // binding requires.
        const std::string original = to_canonical_json(object->at("original"));
        const std::string corrected = to_canonical_json(object->at("corrected"));
        // OR IGNORE keeps the first row for an id: a later record with the same id reports success
        // but changes nothing.
        auto statement =
            connection.prepare("INSERT OR IGNORE INTO ocr_corrections VALUES(?1,?2,?3,?4,?5,?6)");
        if (!statement)
            return Error(std::move(statement.error()));
        return statement->bind(1, fields[0])
            .bind(2, fields[1])
            .bind(3, fields[2])
            .bind(4, confidence)
            .bind(5, std::string_view(original))
            .bind(6, std::string_view(corrected))
            .run();
    });
}

// Deletes every row; running it on an already empty table still succeeds.
std::expected<void, std::string> ocr_clear_corrections(Database& database) {
    return database.locked([](Connection& connection) -> std::expected<void, std::string> {
        auto statement = connection.prepare("DELETE FROM ocr_corrections");
        if (!statement)
            return Error(std::move(statement.error()));
        return statement->run();
    });
}

std::expected<void, std::string> inventory_save_snapshot(Database& database,
                                                         const json::value& record) {
    const auto* object = record.if_object();
    // Capacity must be an int64 in 1..500 and items an array of at most 500 entries, both checked
    // before the lock is taken.
    if (!object || !integer_between(*object, "capacity", 1, 500))
        return Error("invalid inventory capacity");
    const auto* items = object->if_contains("items");
    if (!items || !items->is_array() || items->get_array().size() > 500)
        return Error("invalid inventory items");
    const std::int64_t capacity = object->at("capacity").get_int64();
    return database.locked([&](Connection& connection) -> std::expected<void, std::string> {
        // The order id, capturedAt, containerType, source decides which missing member is reported
        // when several are absent.
        auto id = required_string(*object, "id");
        if (!id)
            return Error(std::move(id.error()));
        auto captured_at = required_string(*object, "capturedAt");
        if (!captured_at)
            return Error(std::move(captured_at.error()));
        auto container_type = required_string(*object, "containerType");
        if (!container_type)
            return Error(std::move(container_type.error()));
        const std::string items_json = to_canonical_json(*items);
        auto source = required_string(*object, "source");
        if (!source)
            return Error(std::move(source.error()));
        // OR REPLACE keeps the latest snapshot for each id, unlike the corrections table, which
        // keeps the first.
        auto statement = connection.prepare(
            "INSERT OR REPLACE INTO inventory_snapshots VALUES(?1,?2,?3,?4,?5,?6)");
        if (!statement)
            return Error(std::move(statement.error()));
        return statement->bind(1, *id)
            .bind(2, *captured_at)
            .bind(3, *container_type)
            .bind(4, capacity)
            .bind(5, std::string_view(items_json))
            .bind(6, *source)
            .run();
    });
}

} // namespace nox::persistence
