/*
 * Registers the account commands on a router, each turning its decoded arguments into one call
 * into the auth functions and wrapping that call's outcome as a CommandResult. Nested JSON
 * arguments (the device object and the sync request) are checked by hand here. Their failures
 * reuse the router's argument-error wording, so a bad nested field reads like a bad top-level
 * argument. The sync request is decoded from the top down: request members first, then each
 * mutation in array order, stopping at the first bad field.
 */
#include "lib/account_commands.hpp"

#include "auth/account.hpp"
#include "auth/cloud_sync.hpp"
#include "auth/guide_administration.hpp"
#include "auth/verified_activity.hpp"

#include <fmt/format.h>

namespace nox {

namespace {

// Passes an auth call's error text through unchanged, so the page sees the auth layer's own
// message; a success value becomes the command's answer.
CommandResult answer(std::expected<json::value, std::string> result) {
    if (!result)
        return std::unexpected(std::move(result.error()));
    return std::move(*result);
}

// The device object the interface builds; its members' texts follow the argument errors'.
std::expected<auth::DesktopDevice, std::string> device_from(std::string_view command,
                                                            const json::object& device) {
    auth::DesktopDevice out;
    // Only `id` and `name` are read, in that order, and other members are ignored. An absent field
    // is reported before a wrongly typed later one, so `{"name": 5}` yields the missing `id`
    // error.
    for (auto [name, target] : {std::pair{"id", &out.id}, std::pair{"name", &out.name}}) {
        const auto* value = device.if_contains(name);
        if (!value)
            return std::unexpected(fmt::format(
                "invalid args `device` for command `{}`: missing field `{}`", command, name));
        if (!value->is_string())
            return std::unexpected(fmt::format("invalid args `device` for command `{}`: {}",
                                               command, invalid_type(*value, "a string")));
        *target = std::string(value->as_string());
    }
    return out;
}

// A member of the sync request, with the argument errors' texts; `fallback` when absent.
template <class T>
std::expected<T, std::string> sync_member(const json::object& object, std::string_view name,
                                          std::optional<T> fallback = std::nullopt) {
    // Matches the prefix that argument_error builds for key `request` and this command, so nested
    // failures read like top-level ones.
    constexpr std::string_view prefix =
        "invalid args `request` for command `desktop_account_sync_v2`: ";
    const auto* value = object.if_contains(name);
    // Only an absent member takes `fallback`; a member present as null is not treated as absent
    // and goes through the decoder like any other value.
    if (!value) {
        if (fallback)
            return *fallback;
        return std::unexpected(fmt::format("{}missing field `{}`", prefix, name));
    }
    // The decoder's own text, such as `invalid type: string "x", expected u64`, is appended after
    // the prefix.
    auto decoded = ArgDecoder<T>::decode(*value);
    if (!decoded)
        return std::unexpected(fmt::format("{}{}", prefix, decoded.error()));
    return decoded;
}

std::expected<auth::SyncMutation, std::string> sync_mutation_from(const json::value& item) {
    // Wraps the array item in a one-member object so a non-object item gets the same error form,
    // e.g. the item 3 gives `...: invalid type: integer `3`, expected a map`.
    auto object = sync_member<json::object>(json::object{{"mutation", item}}, "mutation");
    if (!object)
        return std::unexpected(object.error());
    auth::SyncMutation mutation;
    // The three text members are required and read in this order; the first failure is the one
    // reported.
    for (auto [name, target] :
         {std::pair{"mutation_id", &mutation.mutation_id}, std::pair{"domain", &mutation.domain},
          std::pair{"entity_id", &mutation.entity_id}}) {
        auto text = sync_member<std::string>(*object, name);
        if (!text)
            return std::unexpected(text.error());
        *target = std::move(*text);
    }
    // Both members are decoded before either is checked, and an absent `value` becomes null. When
    // both fail, the base_revision error wins.
    auto base = sync_member<std::uint64_t>(*object, "base_revision");
    auto value = sync_member<json::value>(*object, "value", json::value(nullptr));
    if (!base || !value)
        return std::unexpected(!base ? base.error() : value.error());
    // A null value (absent counts as null) or a string is accepted; anything else is rejected with
    // the same wording a string decoder gives.
    if (!value->is_null() && !value->is_string())
        return std::unexpected(
            "invalid args `request` for command `desktop_account_sync_v2`: invalid type: " +
            describe_unexpected(*value) + ", expected a string");
    // `deleted` defaults to whether value is null, so a mutation with neither `value` nor
    // `deleted` is a deletion, while one with a string value and no `deleted` is not.
    auto deleted = sync_member<bool>(*object, "deleted", value->is_null());
    if (!deleted)
        return std::unexpected(deleted.error());
    mutation.base_revision = *base;
    // A null value leaves mutation.value at its default.
    if (value->is_string())
        mutation.value = std::string(value->as_string());
    mutation.deleted = *deleted;
    return mutation;
}

std::expected<auth::SyncRequest, std::string> sync_request_from(const json::object& object) {
    // Top-level members are checked in the order device_id, device_name, cursor, mutations; the
    // first missing or wrongly typed one ends decoding.
    auto device_id = sync_member<std::string>(object, "device_id");
    if (!device_id)
        return std::unexpected(device_id.error());
    auto device_name = sync_member<std::string>(object, "device_name");
    if (!device_name)
        return std::unexpected(device_name.error());
    auto cursor = sync_member<std::uint64_t>(object, "cursor");
    if (!cursor)
        return std::unexpected(cursor.error());
    auto mutations = sync_member<json::array>(object, "mutations");
    if (!mutations)
        return std::unexpected(mutations.error());
    // One bad mutation rejects the whole request, so exchange_sync_changes only ever sees a fully
    // decoded request.
    auth::SyncRequest request{std::move(*device_id), std::move(*device_name), *cursor, {}};
    for (const auto& item : *mutations) {
        auto mutation = sync_mutation_from(item);
        if (!mutation)
            return std::unexpected(mutation.error());
        request.mutations.push_back(std::move(*mutation));
    }
    return request;
}

} // namespace

// The lambda parameters follow the order of the keys given to params; the keys are the JSON names
// the page sends, such as `displayName` and `entityId`.
void define_account_commands(CommandRouter& router) {
    router.define("desktop_account_login",
                  params<std::string, std::string, json::object>("email", "password", "device"),
                  [](const std::string& email, const std::string& password,
                     const json::object& device) -> CommandResult {
                      // The command name is passed so that a bad device object is reported against
                      // this command.
                      auto desktop = device_from("desktop_account_login", device);
                      if (!desktop)
                          return std::unexpected(desktop.error());
                      return answer(auth::sign_in(email, password, *desktop));
                  });
    router.define("desktop_account_signup",
                  params<std::string, std::string, std::string, json::object>(
                      "email", "password", "displayName", "device"),
                  [](const std::string& email, const std::string& password,
                     const std::string& display_name, const json::object& device) -> CommandResult {
                      auto desktop = device_from("desktop_account_signup", device);
                      if (!desktop)
                          return std::unexpected(desktop.error());
                      return answer(auth::sign_up(email, password, display_name, *desktop));
                  });
    router.define("desktop_account_profile", params<>(),
                  []() -> CommandResult { return answer(auth::profile()); });
    // Sign-out carries no payload: success answers JSON null, and a failure passes its text
    // through.
    router.define("desktop_account_logout", params<>(), []() -> CommandResult {
        if (auto done = auth::sign_out(); !done)
            return std::unexpected(std::move(done.error()));
        return nullptr;
    });
    router.define(
        "desktop_account_verified_activity",
        params<std::string, std::string, std::uint32_t, std::int64_t>("kind", "entityId", "value",
                                                                      "occurredAt"),
        [](const std::string& kind, const std::string& entity_id, std::uint32_t value,
           std::int64_t occurred_at) -> CommandResult {
            return answer(auth::send_verified_activity(kind, entity_id, value, occurred_at));
        });
    router.define("desktop_account_sync_v2", params<json::object>("request"),
                  [](const json::object& request) -> CommandResult {
                      auto decoded = sync_request_from(request);
                      if (!decoded)
                          return std::unexpected(decoded.error());
                      return answer(auth::exchange_sync_changes(*decoded));
                  });
    // A second sync form that takes a flat map of string records rather than the mutation request.
    router.define("desktop_account_sync", params<std::map<std::string, std::string>>("records"),
                  [](const std::map<std::string, std::string>& records) -> CommandResult {
                      return answer(auth::sync_desktop_state(records));
                  });
    router.define(
        "desktop_admin_guides_request",
        params<std::string, std::string, std::optional<json::value>>("method", "path", "body"),
        [](const std::string& method, const std::string& path,
           const std::optional<json::value>& body) -> CommandResult {
            // A missing body reaches send_guide_request as JSON null.
            return answer(auth::send_guide_request(method, path, body.value_or(nullptr)));
        });
}

} // namespace nox
