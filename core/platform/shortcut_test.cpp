/*
 * Checks that parse_shortcut accepts modifiers and keys in any case, order, spacing and alias
 * form, and that it refuses bad text with exact messages. It also checks that shortcut_text always
 * writes the canonical modifier order. Every case passes through the parser, so the tests cover
 * canonical_key's browser codes, F-key range and alias table indirectly.
 */
#include "platform/shortcut.hpp"

#include <gtest/gtest.h>

namespace nox::platform {
namespace {

// The cases cover letter case, blanks, every kind of key name canonical_key takes, and the forms
// the settings card writes.
TEST(ShortcutParser, ReadsModifiersAndKeysInAnyCaseAndOrder) {
    const struct {
        std::string_view text;
        unsigned modifiers;
        std::string_view key;
    } cases[] = {
        {"F8", 0, "F8"},
        {"f8", 0, "F8"},
        {"  F24 ", 0, "F24"},
        {"CTRL+SHIFT+Y", modifier_ctrl | modifier_shift, "Y"},
        {"shift + ctrl + y", modifier_ctrl | modifier_shift, "Y"},
        {"Control+Alt+k", modifier_ctrl | modifier_alt, "K"},
        {"CmdOrCtrl+Option+1", modifier_ctrl | modifier_alt, "1"},
        {"Super+Space", modifier_meta, "SPACE"},
        {"META+SHIFT+F12", modifier_meta | modifier_shift, "F12"},
        {"ALT+KeyQ", modifier_alt, "Q"},
        {"CTRL+Digit7", modifier_ctrl, "7"},
        {"CTRL+ArrowUp", modifier_ctrl, "UP"},
        {"ctrl+esc", modifier_ctrl, "ESCAPE"},
        {"ALT+Return", modifier_alt, "ENTER"},
        {"CTRL+PageDown", modifier_ctrl, "PAGEDOWN"},
        {"CTRL+-", modifier_ctrl, "MINUS"},
        {"Numpad5", 0, "NUMPAD5"},
        // What the settings card forms from the physical key.
        {"CTRL+NUMPAD1", modifier_ctrl, "NUMPAD1"},
        {"CTRL+SHIFT+EQUAL", modifier_ctrl | modifier_shift, "EQUAL"},
        {"CTRL+NUMPADADD", modifier_ctrl, "NUMPADADD"},
        {"CTRL+UP", modifier_ctrl, "UP"},
        {"ALT+SLASH", modifier_alt, "SLASH"},
    };
    // ASSERT_TRUE returns from the test on the first failed parse, which keeps parsed-> from
    // reaching an error value.
    for (const auto& c : cases) {
        const auto parsed = parse_shortcut(c.text);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        EXPECT_EQ(parsed->modifiers, c.modifiers) << c.text;
        EXPECT_EQ(parsed->key, c.key) << c.text;
    }
}

// The messages are compared word for word, so any change to a message text in parse_shortcut must
// be made here too.
TEST(ShortcutParser, RefusesWhatIsNotAShortcut) {
    const struct {
        std::string_view text;
        std::string_view error;
    } cases[] = {
        {"", "empty shortcut"},
        {"   ", "empty shortcut"},
        {"CTRL+SHIFT", "shortcut `CTRL+SHIFT` has no key"},
        {"CTRL++Y", "empty part in shortcut `CTRL++Y`"},
        {"CTRL+", "empty part in shortcut `CTRL+`"},
        {"HYPER+Y", "unknown modifier `HYPER` in shortcut `HYPER+Y`"},
        {"Y+CTRL+X", "unknown modifier `Y` in shortcut `Y+CTRL+X`"},
        {"CTRL+F25", "unknown key `F25` in shortcut `CTRL+F25`"},
        {"F0", "unknown key `F0` in shortcut `F0`"},
        {"CTRL+ÄPFEL", "unknown key `ÄPFEL` in shortcut `CTRL+ÄPFEL`"},
        {"CTRL+AB", "unknown key `AB` in shortcut `CTRL+AB`"},
    };
    // ASSERT_FALSE guards parsed.error(), which needs an error value to be present.
    for (const auto& c : cases) {
        const auto parsed = parse_shortcut(c.text);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_EQ(parsed.error(), c.error);
    }
}

// Two spellings with different modifier orders, one using CONTROL, must both come out as the
// single canonical string.
TEST(ShortcutParser, TextIsTheSettingsForm) {
    for (std::string_view text : {"shift+meta+alt+ctrl+y", "META+SHIFT+ALT+CONTROL+Y"})
        EXPECT_EQ(shortcut_text(*parse_shortcut(text)), "CTRL+ALT+SHIFT+META+Y");
    EXPECT_EQ(shortcut_text(*parse_shortcut("space")), "SPACE");
}

} // namespace
} // namespace nox::platform
