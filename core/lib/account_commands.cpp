#include "lib/account_commands.hpp"

#include "auth/account.hpp"
#include "auth/guide_administration.hpp"
#include "auth/verified_activity.hpp"

#include <fmt/format.h>

namespace nox {

namespace {

CommandResult answer(std::expected<json::value, std::string> result) {
    if (!result)
        return std::unexpected(std::move(result.error()));
    return std::move(*result);
}

// The device object the interface builds; its members' texts follow the argument errors'.
std::expected<auth::DesktopDevice, std::string> device_from(std::string_view command,
                                                            const json::object& device) {
    auth::DesktopDevice out;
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

} // namespace

void define_account_commands(CommandRouter& router) {
    router.define("desktop_account_login",
                  params<std::string, std::string, json::object>("email", "password", "device"),
                  [](const std::string& email, const std::string& password,
                     const json::object& device) -> CommandResult {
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
    router.define(
        "desktop_admin_guides_request",
        params<std::string, std::string, std::optional<json::value>>("method", "path", "body"),
        [](const std::string& method, const std::string& path,
           const std::optional<json::value>& body) -> CommandResult {
            return answer(auth::send_guide_request(method, path, body.value_or(nullptr)));
        });
}

} // namespace nox
