/*
 * Validates a JSON object of shortcut texts keyed by action and registers them as global
 * shortcuts, each of which calls the registry's handler with its action name. configure runs
 * validate_hotkey_bindings and calls register_bindings only on success; register_bindings first
 * removes every registered shortcut, then adds each action in turn, collecting successes and
 * per-action errors. register_default_hotkeys sends the defaults through the same path and prints
 * any failures.
 */
#include "overlay/hotkeys.hpp"

#include "support/ascii.hpp"

#include <algorithm>
#include <boost/json.hpp>
#include <ostream>

namespace nox::overlay {

HotkeyBindings default_hotkey_bindings() {
    return {"F8", "CTRL+ALT+K", "CTRL+ALT+M", "CTRL+SHIFT+Y", "CTRL+SHIFT+S", "F9"};
}

std::expected<HotkeyBindings, std::string>
validate_hotkey_bindings(const boost::json::object& bindings) {
    HotkeyBindings trimmed;
    // What each earlier shortcut means; a text the parser refuses is compared as written.
    std::vector<std::variant<platform::Shortcut, std::string>> meanings;
    // Only the names in hotkey_actions are looked up, so extra members are ignored, and failures
    // are reported in action order.
    for (std::size_t i = 0; i < hotkey_actions.size(); ++i) {
        const auto* value = bindings.if_contains(hotkey_actions[i]);
        const auto* text = value ? value->if_string() : nullptr;
        // A missing member, a non-string value and a blank string all end up empty and are
        // reported as missing.
        const std::string_view shortcut = text ? trim_ascii_space(*text) : std::string_view{};
        if (shortcut.empty())
            return std::unexpected("Missing shortcut for " + std::string(hotkey_actions[i]));
        trimmed[i] = std::string(shortcut);
        auto parsed = platform::parse_shortcut(shortcut);
        std::variant<platform::Shortcut, std::string> meaning;
        if (parsed)
            meaning = std::move(*parsed);
        else
            meaning = ascii_lower(shortcut);
        // Parsed shortcuts compare by meaning, so "f8" and "F8", or the same modifiers in another
        // order, collide; a parsed meaning and an unparsed one never compare equal.
        if (std::ranges::find(meanings, meaning) != meanings.end())
            return std::unexpected("Each shortcut must be unique");
        meanings.push_back(std::move(meaning));
    }
    return trimmed;
}

boost::json::object to_json(const RegistrationResult& result) {
    boost::json::array registered;
    for (const auto& action : result.registered)
        registered.emplace_back(action);
    boost::json::object failed;
    for (const auto& [action, error] : result.failed)
        failed[action] = error;
    // boost::json::object keeps insertion order, so putting failed first gives ascending member
    // order; failed itself is a std::map and is already sorted.
    return {{"failed", std::move(failed)}, {"registered", std::move(registered)}};
}

std::expected<RegistrationResult, std::string>
HotkeyRegistry::configure(const boost::json::object& bindings) {
    auto valid = validate_hotkey_bindings(bindings);
    if (!valid)
        return std::unexpected(valid.error());
    return register_bindings(*valid);
}

RegistrationResult HotkeyRegistry::register_bindings(const HotkeyBindings& bindings) {
    // The old set is removed before anything is parsed, so a list in which every action fails
    // leaves no shortcut registered.
    shortcuts_.remove_all();
    RegistrationResult result;
    for (std::size_t i = 0; i < hotkey_actions.size(); ++i) {
        const std::string action(hotkey_actions[i]);
        // register_bindings is public and can receive texts that never went through validation, so
        // each one is parsed again; a parse error fails only this action.
        const auto shortcut = platform::parse_shortcut(bindings[i]);
        if (!shortcut) {
            result.failed[action] = shortcut.error();
            continue;
        }
        auto added = shortcuts_.add(*shortcut, [this, action] { on_press_(action); });
        if (added)
            result.registered.push_back(action);
        else
            result.failed[action] = added.error();
    }
    return result;
}

void register_default_hotkeys(HotkeyRegistry& registry, std::ostream& errors) {
    boost::json::object bindings;
    const auto defaults = default_hotkey_bindings();
    for (std::size_t i = 0; i < hotkey_actions.size(); ++i)
        bindings[hotkey_actions[i]] = defaults[i];
    const auto result = registry.configure(bindings);
    if (!result) {
        errors << "NOX hotkeys unavailable: " << result.error() << std::endl;
        return;
    }
    if (!result->failed.empty()) {
        errors << "Some NOX hotkeys are unavailable:";
        for (const auto& [action, error] : result->failed)
            errors << ' ' << action << ": " << error << ';';
        errors << std::endl;
    }
}

} // namespace nox::overlay
