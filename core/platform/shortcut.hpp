#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace nox::platform {

// Modifier keys of a shortcut, as bits.
enum ShortcutModifier : unsigned {
    modifier_ctrl = 1u << 0,
    modifier_alt = 1u << 1,
    modifier_shift = 1u << 2,
    modifier_meta = 1u << 3,
};

// A parsed global shortcut: what it means, whatever order and letter case it was written in.
struct Shortcut {
    unsigned modifiers = 0;
    std::string key; // canonical key name: "Y", "7", "F8", "SPACE", "ESCAPE", "UP", ...

    bool operator==(const Shortcut&) const = default;
};

// Reads "modifier+...+key": modifier and key names in any letter case, blanks around the parts
// ignored. Modifiers: CTRL/CONTROL, ALT/OPTION, SHIFT, META/SUPER/WIN/CMD/COMMAND and
// CMDORCTRL (CTRL here). Keys: letters, digits, F1 to F24, SPACE and the usual named keys.
std::expected<Shortcut, std::string> parse_shortcut(std::string_view text);

// The shortcut in the settings' form: [CTRL+][ALT+][SHIFT+][META+]KEY.
std::string shortcut_text(const Shortcut& shortcut);

} // namespace nox::platform
