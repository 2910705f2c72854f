/*
 * Turns shortcut text such as "shift + ctrl + y" into a Shortcut, and a Shortcut back into its
 * settings form. parse_shortcut trims the text and splits it at '+'. It upper-cases each part,
 * looks up every part but the last in modifier_names and ORs in its bit, and hands the last part
 * to canonical_key. canonical_key accepts single letters and digits, browser codes, F1 to F24,
 * named keys and aliases. shortcut_text writes the modifiers in a fixed order and then the key, so
 * any order or case of the same shortcut gives one string.
 */
#include "platform/shortcut.hpp"

#include "support/ascii.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace nox::platform {

namespace {

// Both fields are compared against or returned as upper-case text, because parse_shortcut
// upper-cases every part before any lookup.
struct Alias {
    std::string_view name; // upper case
    std::string_view key;  // canonical
};

// Names other than the canonical ones, including the browser's key codes.
constexpr Alias key_aliases[] = {
    {"RETURN", "ENTER"},
    {"ESC", "ESCAPE"},
    {"DEL", "DELETE"},
    {"INS", "INSERT"},
    {"PGUP", "PAGEUP"},
    {"PGDN", "PAGEDOWN"},
    {"ARROWUP", "UP"},
    {"ARROWDOWN", "DOWN"},
    {"ARROWLEFT", "LEFT"},
    {"ARROWRIGHT", "RIGHT"},
    {"PRINT", "PRINTSCREEN"},
    {"SPACEBAR", "SPACE"},
    {"-", "MINUS"},
    {"=", "EQUAL"},
    {"[", "BRACKETLEFT"},
    {"]", "BRACKETRIGHT"},
    {"\\", "BACKSLASH"},
    {";", "SEMICOLON"},
    {"'", "QUOTE"},
    {"`", "BACKQUOTE"},
    {",", "COMMA"},
    {".", "PERIOD"},
    {"/", "SLASH"},
    {"NUMPADPLUS", "NUMPADADD"},
    {"NUMPADMINUS", "NUMPADSUBTRACT"},
};

// Canonical names accepted as written; every alias target in key_aliases appears here too.
constexpr std::string_view named_keys[] = {
    "SPACE",        "ENTER",         "ESCAPE",         "TAB",
    "BACKSPACE",    "INSERT",        "DELETE",         "HOME",
    "END",          "PAGEUP",        "PAGEDOWN",       "UP",
    "DOWN",         "LEFT",          "RIGHT",          "MINUS",
    "EQUAL",        "BRACKETLEFT",   "BRACKETRIGHT",   "BACKSLASH",
    "SEMICOLON",    "QUOTE",         "BACKQUOTE",      "COMMA",
    "PERIOD",       "SLASH",         "PRINTSCREEN",    "PAUSE",
    "SCROLLLOCK",   "NUMPADADD",     "NUMPADSUBTRACT", "NUMPADMULTIPLY",
    "NUMPADDIVIDE", "NUMPADDECIMAL", "NUMPADENTER",
};

struct ModifierName {
    std::string_view name;
    unsigned bit;
};

// Several spellings share one bit, so "CTRL+CONTROL+Y" just ORs modifier_ctrl twice and parses
// like "CTRL+Y"; a repeated modifier is not an error.
constexpr ModifierName modifier_names[] = {
    {"CTRL", modifier_ctrl},         {"CONTROL", modifier_ctrl},
    {"CMDORCTRL", modifier_ctrl},    {"COMMANDORCONTROL", modifier_ctrl},
    {"CMDORCONTROL", modifier_ctrl}, {"COMMANDORCTRL", modifier_ctrl},
    {"ALT", modifier_alt},           {"OPTION", modifier_alt},
    {"SHIFT", modifier_shift},       {"META", modifier_meta},
    {"SUPER", modifier_meta},        {"WIN", modifier_meta},
    {"CMD", modifier_meta},          {"COMMAND", modifier_meta},
};

// Only ASCII letters change, so the UTF-8 bytes of a name like "ÄPFEL" stay as they are, match
// nothing, and end as an unknown key.
std::string upper(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool all_digits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// The canonical name of a key, or empty when the name is not one.
std::string canonical_key(const std::string& name) {
    // Checks run from most specific to the alias table; a lone letter or digit is already
    // canonical.
    if (name.size() == 1 &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9')))
        return name;
    // The browser's codes: KeyA, Digit1, Numpad1.
    if (name.size() == 4 && name.starts_with("KEY") && name[3] >= 'A' && name[3] <= 'Z')
        return name.substr(3);
    // "DIGIT7" gives "7", the same key as writing "7".
    if (name.size() == 6 && name.starts_with("DIGIT") && all_digits(name.substr(5)))
        return name.substr(5);
    // A numpad digit keeps its full name, e.g. "NUMPAD5", so it stays distinct from the main-row
    // digit.
    if (name.size() == 7 && name.starts_with("NUMPAD") && all_digits(name.substr(6)))
        return name;
    // Two or three characters and no leading zero, so "F0" and "F08" fail here; stoi gets at most
    // two checked digits, and the range test then refuses "F25" to "F99".
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F' && all_digits(name.substr(1)) &&
        name[1] != '0') {
        const int number = std::stoi(name.substr(1));
        if (number >= 1 && number <= 24)
            return name;
    }
    if (std::ranges::find(named_keys, std::string_view(name)) != std::end(named_keys))
        return name;
    // Aliases come last and return the canonical name, e.g. "ESC" gives "ESCAPE".
    const auto* alias = std::ranges::find(key_aliases, std::string_view(name), &Alias::name);
    if (alias != std::end(key_aliases))
        return std::string(alias->key);
    return {};
}

} // namespace

// Each piece of the text is checked as it is cut, and the first bad piece decides the error
// message.
std::expected<Shortcut, std::string> parse_shortcut(std::string_view text) {
    const std::string_view trimmed = trim_ascii_space(text);
    if (trimmed.empty())
        return std::unexpected("empty shortcut");
    Shortcut shortcut;
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = trimmed.find('+', start);
        const bool last = plus == std::string_view::npos;
        const std::string part = upper(
            trim_ascii_space(trimmed.substr(start, last ? std::string_view::npos : plus - start)));
        // An empty piece comes from doubled or trailing pluses: "CTRL++Y" and "CTRL+" both end
        // here.
        if (part.empty())
            return std::unexpected("empty part in shortcut `" + std::string(trimmed) + "`");
        const auto* modifier =
            std::ranges::find(modifier_names, std::string_view(part), &ModifierName::name);
        // Every piece before the last must be a modifier, so "Y+CTRL+X" fails on "Y".
        if (!last) {
            if (modifier == std::end(modifier_names))
                return std::unexpected("unknown modifier `" + part + "` in shortcut `" +
                                       std::string(trimmed) + "`");
            shortcut.modifiers |= modifier->bit;
            start = plus + 1;
            continue;
        }
        // A last piece that names a modifier means no key was given, as in "CTRL+SHIFT".
        if (modifier != std::end(modifier_names))
            return std::unexpected("shortcut `" + std::string(trimmed) + "` has no key");
        shortcut.key = canonical_key(part);
        if (shortcut.key.empty())
            return std::unexpected("unknown key `" + part + "` in shortcut `" +
                                   std::string(trimmed) + "`");
        return shortcut;
    }
}

std::string shortcut_text(const Shortcut& shortcut) {
    std::string out;
    // The fixed order makes the output independent of how the modifiers were written.
    constexpr std::array<std::pair<unsigned, std::string_view>, 4> order{
        {{modifier_ctrl, "CTRL+"},
         {modifier_alt, "ALT+"},
         {modifier_shift, "SHIFT+"},
         {modifier_meta, "META+"}}};
    for (const auto& [bit, name] : order)
        if (shortcut.modifiers & bit)
            out += name;
    // With no modifier bits the result is the bare key, e.g. "SPACE".
    return out + shortcut.key;
}

} // namespace nox::platform
