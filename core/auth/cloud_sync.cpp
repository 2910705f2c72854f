/*
 * Reads and sends the account's synchronization data. Each answer object is validated against a
 * list of members and their Kind: read_object copies only those members, in that order, into a new
 * object, so unknown members are dropped. exchange_sync_changes posts the device's mutations and
 * validates the answer. sync_desktop_state gets the stored records, lays the local ones over them
 * and puts the result back. Both go through send_authenticated, so a missing session or a 401 ends
 * them before any answer is read.
 */
#include "auth/cloud_sync.hpp"

#include "auth/authenticated_request.hpp"

#include <fmt/format.h>

namespace nox::auth {

namespace json = boost::json;

namespace {

// What a member must hold. optional_text also allows null or absence; entity allows null or an
// object read by read_entity.
enum class Kind { text, unsigned_number, signed_number, boolean, list, optional_text, entity };

// For example, ("cursor", "invalid type of") gives "invalid type of field `cursor`".
std::string field_error(std::string_view name, std::string_view problem) {
    return fmt::format("{} field `{}`", problem, name);
}

// Any uint64 passes. An int64 passes when it is not negative, unless negatives are allowed: -5
// fits signed_number but -1 fails unsigned_number. A double fails both.
bool is_whole(const json::value& value, bool allow_negative) {
    if (value.is_uint64())
        return true;
    return value.is_int64() && (allow_negative || value.as_int64() >= 0);
}

// Declared ahead because copy_member reads entity members through it, and it reads through
// copy_member. Entities hold no entity member, so the recursion is one level deep.
std::expected<json::object, std::string> read_entity(const json::value& value);

// Copies `name` from `from` into `to` when it has the kind; absent optional texts become null.
std::expected<void, std::string> copy_member(const json::object& from, json::object& to,
                                             std::string_view name, Kind kind) {
    const auto* value = from.if_contains(name);
    // Only an absent optional_text is filled in, with null; any other absent member is an error,
    // entity included.
    if (!value) {
        if (kind == Kind::optional_text) {
            to[name] = nullptr;
            return {};
        }
        return std::unexpected(field_error(name, "missing"));
    }
    bool fits = false;
    switch (kind) {
    case Kind::text:
        fits = value->is_string();
        break;
    case Kind::unsigned_number:
        fits = is_whole(*value, false);
        break;
    case Kind::signed_number:
        fits = is_whole(*value, true);
        break;
    case Kind::boolean:
        fits = value->is_bool();
        break;
    case Kind::list:
        fits = value->is_array();
        break;
    case Kind::optional_text:
        fits = value->is_string() || value->is_null();
        break;
    case Kind::entity:
        // A present entity is stored as its rebuilt copy and returns here, so the generic copy
        // below cannot overwrite it with the raw value.
        if (value->is_null()) {
            to[name] = nullptr;
            return {};
        }
        if (auto entity = read_entity(*value); !entity)
            return std::unexpected(entity.error());
        else
            to[name] = std::move(*entity);
        return {};
    }
    if (!fits)
        return std::unexpected(field_error(name, "invalid type of"));
    // Copied as is: lists are not checked here, so read_sync_response rebuilds their items
    // afterwards.
    to[name] = *value;
    return {};
}

std::expected<json::object, std::string>
read_object(const json::value& value,
            std::initializer_list<std::pair<std::string_view, Kind>> members) {
    // Members are read in the listed order and the first failure stops the read, so with both
    // cursor and server_time broken only cursor is reported.
    if (!value.is_object())
        return std::unexpected("invalid type: expected an object");
    json::object out;
    for (const auto& [name, kind] : members)
        if (auto copied = copy_member(value.as_object(), out, name, kind); !copied)
            return std::unexpected(copied.error());
    return out;
}

std::expected<json::object, std::string> read_entity(const json::value& value) {
    return read_object(value, {{"domain", Kind::text},
                               {"entity_id", Kind::text},
                               {"value", Kind::optional_text},
                               {"revision", Kind::unsigned_number},
                               {"deleted", Kind::boolean},
                               {"updated_at", Kind::signed_number},
                               {"device_id", Kind::text}});
}

// list must be an array; both callers pass members already checked as Kind::list. The first item
// that fails gives the error.
std::expected<json::array, std::string>
read_list(const json::value& list,
          const std::function<std::expected<json::value, std::string>(const json::value&)>& item) {
    json::array out;
    for (const auto& element : list.as_array()) {
        auto read = item(element);
        if (!read)
            return std::unexpected(read.error());
        out.push_back(std::move(*read));
    }
    return out;
}

// A mutation without a value sends null for it, as a deletion does. A value text is sent as a JSON
// string, not parsed.
json::value request_body(const SyncRequest& request) {
    json::array mutations;
    for (const auto& mutation : request.mutations)
        mutations.push_back(json::object{
            {"mutation_id", mutation.mutation_id},
            {"domain", mutation.domain},
            {"entity_id", mutation.entity_id},
            {"base_revision", mutation.base_revision},
            {"value", mutation.value ? json::value(*mutation.value) : json::value(nullptr)},
            {"deleted", mutation.deleted}});
    return json::object{{"device_id", request.device_id},
                        {"device_name", request.device_name},
                        {"cursor", request.cursor},
                        {"mutations", std::move(mutations)}};
}

std::string api_failure(long status) {
    return "Synchronization API returned " + status_text(status);
}

// {records, updated_at} of a desktop-state answer.
std::expected<json::value, std::string> read_desktop_state(const ServiceReply& reply) {
    auto body = json_body(reply);
    if (!body)
        return std::unexpected(body.error());
    if (!body->is_object())
        return std::unexpected("invalid type: expected an object");
    const auto& object = body->as_object();
    const auto* records = object.if_contains("records");
    if (!records)
        return std::unexpected(field_error("records", "missing"));
    if (!records->is_object() || !std::ranges::all_of(records->as_object(), [](const auto& member) {
            return member.value().is_string();
        }))
        return std::unexpected(field_error("records", "invalid type of"));
    const auto* updated_at = object.if_contains("updated_at");
    if (updated_at && !updated_at->is_null() && !is_whole(*updated_at, true))
        return std::unexpected(field_error("updated_at", "invalid type of"));
    return json::object{{"records", *records},
                        {"updated_at", updated_at ? *updated_at : json::value(nullptr)}};
}

} // namespace

std::expected<json::value, std::string> read_sync_response(const json::value& body) {
    // The top level is checked first. Then each list is rebuilt item by item: changes as entities,
    // accepted as strings, and conflicts as mutation_id, reason and an entity or null.
    auto out = read_object(body, {{"cursor", Kind::unsigned_number},
                                  {"has_more", Kind::boolean},
                                  {"changes", Kind::list},
                                  {"accepted", Kind::list},
                                  {"conflicts", Kind::list},
                                  {"server_time", Kind::signed_number}});
    if (!out)
        return std::unexpected(out.error());
    auto changes = read_list(
        out->at("changes"), [](const json::value& item) -> std::expected<json::value, std::string> {
            auto entity = read_entity(item);
            if (!entity)
                return std::unexpected(entity.error());
            return std::move(*entity);
        });
    if (!changes)
        return std::unexpected(changes.error());
    auto accepted =
        read_list(out->at("accepted"),
                  [](const json::value& item) -> std::expected<json::value, std::string> {
                      // A non-string item names the list, not its position in it.
                      if (!item.is_string())
                          return std::unexpected(field_error("accepted", "invalid type of"));
                      return item;
                  });
    if (!accepted)
        return std::unexpected(accepted.error());
    auto conflicts =
        read_list(out->at("conflicts"),
                  [](const json::value& item) -> std::expected<json::value, std::string> {
                      auto conflict = read_object(item, {{"mutation_id", Kind::text},
                                                         {"reason", Kind::text},
                                                         {"current", Kind::entity}});
                      if (!conflict)
                          return std::unexpected(conflict.error());
                      return std::move(*conflict);
                  });
    if (!conflicts)
        return std::unexpected(conflicts.error());
    (*out)["changes"] = std::move(*changes);
    (*out)["accepted"] = std::move(*accepted);
    (*out)["conflicts"] = std::move(*conflicts);
    // The checked lists have replaced the raw copies by this point.
    return std::move(*out);
}

std::expected<json::value, std::string> exchange_sync_changes(const SyncRequest& request) {
    // The body ignores the token. It is made inside send_authenticated while request is still
    // alive.
    auto reply = send_authenticated({"POST", "/v1/account/sync", sync_signed_out_text,
                                     [&](const std::string&) -> std::optional<std::string> {
                                         return json::serialize(request_body(request));
                                     }});
    if (!reply)
        return std::unexpected(reply.error());
    // Any other non-2xx, such as a 422, becomes "Synchronization API returned 422 Unprocessable
    // Entity".
    if (reply->status < 200 || reply->status > 299)
        return std::unexpected(api_failure(reply->status));
    auto body = json_body(*reply);
    if (!body)
        return std::unexpected(body.error());
    return read_sync_response(*body);
}

std::expected<json::value, std::string>
sync_desktop_state(const std::map<std::string, std::string>& local_records) {
    // An empty body function means the GET carries no body.
    auto stored =
        send_authenticated({"GET", "/v1/account/desktop-state", sync_signed_out_text, {}});
    if (!stored)
        return std::unexpected(stored.error());
    json::object merged;
    // Any other status than success is an account without a stored state.
    if (stored->status >= 200 && stored->status <= 299) {
        // A success whose body is not a valid state fails the whole call before anything is
        // written.
        auto remote = read_desktop_state(*stored);
        if (!remote)
            return std::unexpected(remote.error());
        merged = remote->at("records").as_object();
    }
    // Local texts win: stored {loot: one, routes} with local {loot: two} gives {loot: two,
    // routes}. Keys that are only stored stay.
    for (const auto& [key, text] : local_records)
        merged[key] = text;
    // A second authenticated request: the session is read again, and a 401 here also deletes it.
    // merged is moved into the body, which send_authenticated makes once.
    auto reply = send_authenticated(
        {"PUT", "/v1/account/desktop-state", sync_signed_out_text,
         [&](const std::string&) -> std::optional<std::string> {
             return json::serialize(json::object{{"records", std::move(merged)}});
         }});
    if (!reply)
        return std::unexpected(reply.error());
    if (reply->status < 200 || reply->status > 299)
        return std::unexpected(api_failure(reply->status));
    // The PUT's answer is read as a state too, so the caller gets what the service now holds.
    return read_desktop_state(*reply);
}

} // namespace nox::auth
