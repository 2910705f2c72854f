/*
 * Serves the desktop apps' sync on top of a SyncStore. exchange validates the whole body first,
 * including the device, the cursor, the list size and each mutation through change_from, so one
 * bad item refuses the request with 422 before the store is touched. Inside the callback that
 * store_.exchange runs with a SyncTransaction, it applies the mutations, sorts them into accepted
 * and conflicting, and reads one page of changes after the cursor. The page is bounded by a count
 * and by value bytes. The JSON answer is built only after the store reports success. The
 * desktop-state calls keep one records object per account as serialized text, stamped by now_.
 */
#include "sync/cloud_sync.hpp"

#include "accounts/accounts.hpp"
#include "accounts/request_body.hpp"

#include <fmt/format.h>
#include <vector>

namespace nox::service {

namespace json = boost::json;

namespace {

// An empty current is sent as JSON null.
struct Conflict {
    std::string mutation_id;
    std::optional<SyncEntity> current;
};

// Takes an int64 of at least 0 or a uint64 no larger than INT64_MAX; a missing member, -1, 5.0 or
// "5" all give nullopt.
std::optional<std::int64_t> non_negative(const json::value* value) {
    if (value && value->is_int64() && value->as_int64() >= 0)
        return value->as_int64();
    if (value && value->is_uint64() && value->as_uint64() <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<std::int64_t>(value->as_uint64());
    return std::nullopt;
}

// Lengths count bytes. A mutation_id of 7 bytes gives 422 with "mutation_id must have 8 to 100
// bytes", and any error from text_member passes through unchanged.
std::expected<std::string, HttpError>
bounded_text(const json::object& object, std::string_view name, std::size_t low, std::size_t high) {
    auto text = text_member(object, name);
    if (text && (text->size() < low || text->size() > high))
        return std::unexpected(
            HttpError{422, fmt::format("{} must have {} to {} bytes", name, low, high)});
    return text;
}

// The change a mutation asks for, made by `device` at `now`.
std::expected<SyncChange, HttpError> change_from(const json::value& item, const SyncLimits& limits,
                                                 const std::string& device, std::int64_t now) {
    if (!item.is_object())
        return std::unexpected(HttpError{422, "each mutation must be an object"});
    const auto& object = item.as_object();
    auto id = bounded_text(object, "mutation_id", 8, 100);
    if (!id)
        return std::unexpected(id.error());
    auto domain = bounded_text(object, "domain", 1, 100);
    if (!domain)
        return std::unexpected(domain.error());
    auto entity = bounded_text(object, "entity_id", 1, 180);
    if (!entity)
        return std::unexpected(entity.error());
    const auto base = non_negative(object.if_contains("base_revision"));
    if (!base)
        return std::unexpected(HttpError{422, "base_revision must be a non-negative integer"});
    const auto* deleted = object.if_contains("deleted");
    if (deleted && !deleted->is_bool())
        return std::unexpected(HttpError{422, "deleted must be a boolean"});
    // The change starts as a deletion with no value; only a real JSON value below fills the value
    // in and clears deleted.
    SyncChange change{{std::move(*domain), std::move(*entity), std::nullopt, 0, true, now, device},
                      *base,
                      std::move(*id)};
    const auto* value = object.if_contains("value");
    // An explicit deleted of true wins, and any value sent alongside it is ignored.
    if (deleted && deleted->as_bool())
        return change;
    if (!value || value->is_null())
        return change; // no value is a deletion too
    // The value travels as a JSON string holding JSON text, and the limit counts the bytes of that
    // decoded string.
    if (!value->is_string() || value->as_string().size() > limits.value_bytes)
        return std::unexpected(HttpError{
            422, fmt::format("value must be JSON text of at most {} bytes", limits.value_bytes)});
    boost::system::error_code error;
    // The parse only checks that the text is valid: its result is discarded, and the text is
    // stored as sent, not re-serialized.
    json::parse(value->as_string(), error);
    if (error)
        return std::unexpected(HttpError{422, "value must be JSON text"});
    change.entity.value = std::string(value->as_string());
    change.entity.deleted = false;
    return change;
}

json::value entity_json(const SyncEntity& entity) {
    return json::object{{"domain", entity.domain},
                        {"entity_id", entity.entity_id},
                        {"value", entity.value ? json::value(*entity.value) : json::value(nullptr)},
                        {"revision", entity.revision},
                        {"deleted", entity.deleted},
                        {"updated_at", entity.updated_at},
                        {"device_id", entity.device_id}};
}

} // namespace

CloudSync::CloudSync(SyncStore& store, std::function<std::int64_t()> now, SyncLimits limits)
    : store_(store), now_(std::move(now)), limits_(limits) {}

std::expected<json::value, HttpError> CloudSync::exchange(std::string_view account,
                                                          std::string_view body) {
    auto request = body_object(body);
    if (!request)
        return std::unexpected(request.error());
    auto device = bounded_text(*request, "device_id", 1, 200);
    if (!device)
        return std::unexpected(device.error());
    // device_name must pass text_member's check but is not used afterwards.
    if (auto name = text_member(*request, "device_name"); !name)
        return std::unexpected(name.error());
    const auto cursor = non_negative(request->if_contains("cursor"));
    if (!cursor)
        return std::unexpected(HttpError{422, "cursor must be a non-negative integer"});
    const auto* list = request->if_contains("mutations");
    if (!list || !list->is_array())
        return std::unexpected(HttpError{422, "mutations must be an array"});
    // The count is checked before any item is examined.
    if (list->as_array().size() > limits_.mutations_per_request)
        return std::unexpected(HttpError{
            422, fmt::format("at most {} mutations per request", limits_.mutations_per_request)});
    // One timestamp serves the request: every mutation's updated_at and the answer's server_time
    // share it.
    const auto now = now_();
    std::vector<SyncChange> mutations;
    for (const auto& item : list->as_array()) {
        auto change = change_from(item, limits_, *device, now);
        if (!change)
            return std::unexpected(change.error());
        mutations.push_back(std::move(*change));
    }

    std::vector<std::string> accepted;
    std::vector<Conflict> conflicts;
    std::vector<SyncEntity> changes;
    // These are filled inside the callback and read only after store_.exchange succeeds.
    std::int64_t next_cursor = 0;
    bool has_more = false;
    auto done = store_.exchange(
        account, [&](SyncTransaction& transaction) -> std::expected<void, std::string> {
            auto outcomes = transaction.apply(mutations);
            if (!outcomes)
                return std::unexpected(outcomes.error());
            for (std::size_t i = 0; i < mutations.size(); ++i) {
                // Outcome i answers mutation i, so the ids keep the request's order within each
                // list.
                auto& outcome = (*outcomes)[i];
                if (outcome.accepted)
                    accepted.push_back(mutations[i].mutation_id);
                else
                    conflicts.push_back({mutations[i].mutation_id, std::move(outcome.current)});
            }
            auto last = transaction.last_revision();
            if (!last)
                return std::unexpected(last.error());
            // A cursor beyond the account's revisions (the service's data was restored from an
            // older copy) would never see a change again: such a device reads from the start.
            const auto from = *cursor > *last ? 0 : *cursor;
            // Asks for one change more than a page can hold, so the extra row shows whether more
            // remain: with the default 500, it asks for 501.
            auto after = transaction.changes_after(from, limits_.changes_per_answer + 1);
            if (!after)
                return std::unexpected(after.error());
            std::size_t bytes = 0;
            for (auto& entity : *after) {
                // The running total includes the change being considered, and the first change is
                // always taken. With a 4 MiB budget and values of 3 and 2 MiB, the first is sent,
                // the second brings the total to 5 MiB and stops the page, and has_more is true.
                bytes += entity.value ? entity.value->size() : 0;
                if (changes.size() == limits_.changes_per_answer ||
                    (!changes.empty() && bytes > limits_.answer_value_bytes))
                    break;
                changes.push_back(std::move(entity));
            }
            has_more = changes.size() < after->size();
            // The next cursor is the revision of the last change sent. An empty page keeps from,
            // which is 0 after a reset.
            next_cursor = changes.empty() ? from : changes.back().revision;
            return {};
        });
    if (!done)
        return std::unexpected(store_failure(done.error()));

    json::array change_list;
    for (const auto& entity : changes)
        change_list.push_back(entity_json(entity));
    json::array accepted_list(accepted.begin(), accepted.end());
    json::array conflict_list;
    for (const auto& conflict : conflicts)
        conflict_list.push_back(json::object{
            {"mutation_id", conflict.mutation_id},
            {"reason", "revision_mismatch"},
            {"current", conflict.current ? entity_json(*conflict.current) : json::value(nullptr)}});
    return json::object{{"cursor", next_cursor},
                        {"has_more", has_more},
                        {"changes", std::move(change_list)},
                        {"accepted", std::move(accepted_list)},
                        {"conflicts", std::move(conflict_list)},
                        {"server_time", now}};
}

std::expected<json::value, HttpError> CloudSync::desktop_state(std::string_view account) {
    auto state = store_.desktop_state(account);
    if (!state)
        return std::unexpected(store_failure(state.error()));
    if (!*state)
        return std::unexpected(HttpError{404, "no desktop state stored for this account"});
    boost::system::error_code error;
    auto records = json::parse((*state)->records_json, error);
    // Stored text that fails to parse is reported as a store failure, not as the client's error.
    if (error)
        return std::unexpected(store_failure("a stored desktop state does not parse"));
    return json::object{{"records", std::move(records)}, {"updated_at", (*state)->updated_at}};
}

std::expected<json::value, HttpError> CloudSync::put_desktop_state(std::string_view account,
                                                                   std::string_view body) {
    auto request = body_object(body);
    if (!request)
        return std::unexpected(request.error());
    const auto* records = request->if_contains("records");
    // An empty object passes, since all_of holds on no members, and it stores an empty record set.
    if (!records || !records->is_object() ||
        !std::ranges::all_of(records->as_object(),
                             [](const auto& member) { return member.value().is_string(); }))
        return std::unexpected(HttpError{422, "records must be an object of store keys to texts"});
    const DesktopState state{json::serialize(*records), now_()};
    if (auto stored = store_.put_desktop_state(account, state); !stored)
        return std::unexpected(store_failure(stored.error()));
    // The answer echoes the records as sent and is not read back from the store.
    return json::object{{"records", *records}, {"updated_at", state.updated_at}};
}

} // namespace nox::service
