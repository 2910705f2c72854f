#pragma once

#include "platform/global_shortcuts.hpp"

#include <array>
#include <boost/json/object.hpp>
#include <expected>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nox::overlay {

// The six hotkey actions, always handled in this order.
inline constexpr std::array<std::string_view, 6> hotkey_actions = {
    "overlay", "knowledge", "market", "ocr", "stash_sync", "squad_position"};

// Action to shortcut text, in action order.
using HotkeyBindings = std::array<std::string, hotkey_actions.size()>;

// The bindings the core registers at start-up, before the interface has sent its own.
HotkeyBindings default_hotkey_bindings();

// Trims each action's shortcut and checks that every action has one and that no two mean the
// same keys: "Missing shortcut for <action>" or "Each shortcut must be unique".
std::expected<HotkeyBindings, std::string>
validate_hotkey_bindings(const boost::json::object& bindings);

struct RegistrationResult {
    std::vector<std::string> registered;       // in action order
    std::map<std::string, std::string> failed; // action to the parser's or the system's text
};

// Members in ascending order, as the core writes its JSON.
boost::json::object to_json(const RegistrationResult& result);

// The registered set of global hotkeys. Each registration replaces the whole set; one action
// that cannot be registered never stops the others. Main thread only.
class HotkeyRegistry {
  public:
    using ActionHandler = std::function<void(std::string_view action)>;

    explicit HotkeyRegistry(ActionHandler on_press) : on_press_(std::move(on_press)) {}

    // Validates, then registers: the error of validation leaves the current set in force.
    std::expected<RegistrationResult, std::string> configure(const boost::json::object& bindings);
    RegistrationResult register_bindings(const HotkeyBindings& bindings);

  private:
    ActionHandler on_press_;
    platform::GlobalShortcuts shortcuts_;
};

// The defaults at start-up; failures become the standard-error lines of the setup step.
void register_default_hotkeys(HotkeyRegistry& registry, std::ostream& errors);

} // namespace nox::overlay
