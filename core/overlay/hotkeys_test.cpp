/*
 * Tests validation and JSON output as plain functions, then drives HotkeyRegistry against a real X
 * server. A second connection grabs keys to make registration fail and sends key events through
 * XTEST, while the default GLib main context is iterated until the handler has recorded the
 * expected actions. The fixture is skipped when no display can be opened.
 */
#include "overlay/hotkeys.hpp"

#include <boost/json.hpp>
#include <chrono>
#include <gtest/gtest.h>
#include <sstream>

// After the test framework: the X headers define names such as None and Bool as macros.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>

namespace nox::overlay {
namespace {

namespace json = boost::json;

json::object bindings(std::string_view text) {
    return json::parse(text).as_object();
}

constexpr std::string_view defaults = R"({"overlay":"F8","knowledge":"CTRL+ALT+K",
    "market":"CTRL+ALT+M","ocr":"CTRL+SHIFT+Y","stash_sync":"CTRL+SHIFT+S","squad_position":"F9"})";

// A null value removes the action, and any other value replaces it; the other five defaults stay
// as they are.
json::object defaults_with(std::string_view action, json::value value) {
    auto out = bindings(defaults);
    if (value.is_null())
        out.erase(action);
    else
        out[action] = value;
    return out;
}

TEST(HotkeyValidation, TrimsEveryShortcutAndIgnoresOtherMembers) {
    auto input = defaults_with("ocr", json::value("  ctrl+shift+y\t"));
    input["unknown"] = "F8";
    const auto valid = validate_hotkey_bindings(input);
    ASSERT_TRUE(valid) << valid.error();
    // Index 3 is ocr in hotkey_actions order: the spaces and the tab are gone, and the case is
    // kept.
    EXPECT_EQ((*valid)[3], "ctrl+shift+y");
    EXPECT_EQ((*valid)[0], "F8");
}

TEST(HotkeyValidation, FirstFailureInActionOrder) {
    const struct {
        json::object bindings;
        std::string_view error;
    } cases[] = {
        {defaults_with("market", nullptr), "Missing shortcut for market"},
        {defaults_with("overlay", json::value("  ")), "Missing shortcut for overlay"},
        {defaults_with("knowledge", json::value(8)), "Missing shortcut for knowledge"},
        {defaults_with("squad_position", json::value("")), "Missing shortcut for squad_position"},
        {defaults_with("market", json::value("f8")), "Each shortcut must be unique"},
        // The same keys in another order and spelling are the same shortcut.
        {defaults_with("ocr", json::value("Control+Alt+K")), "Each shortcut must be unique"},
        {defaults_with("stash_sync", json::value("SHIFT+CTRL+Y")), "Each shortcut must be unique"},
        // Unparsable texts are compared as written, ignoring ASCII case.
        {bindings(R"({"overlay":"BAD+X","knowledge":"bad+x","market":"M","ocr":"O",
                      "stash_sync":"S","squad_position":"P"})"),
         "Each shortcut must be unique"},
        // A missing action is reported before a later duplicate.
        {[] {
             // knowledge is the second action and squad_position the last, so the missing one is
             // found before the duplicate F8 is reached.
             auto b = defaults_with("knowledge", nullptr);
             b["squad_position"] = "F8";
             return b;
         }(),
         "Missing shortcut for knowledge"},
    };
    for (const auto& c : cases) {
        const auto valid = validate_hotkey_bindings(c.bindings);
        ASSERT_FALSE(valid) << json::serialize(c.bindings);
        EXPECT_EQ(valid.error(), c.error) << json::serialize(c.bindings);
    }
}

TEST(HotkeyRegistration, ResultAsJson) {
    // The struct declares registered first, yet the JSON lists failed first.
    RegistrationResult result{{"overlay", "market"}, {{"ocr", "unknown key"}}};
    EXPECT_EQ(json::serialize(to_json(result)),
              R"({"failed":{"ocr":"unknown key"},"registered":["overlay","market"]})");
}

// Real global shortcuts on the X display, pressed through XTEST from a second connection.
class HotkeyRegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A separate client, so its grabs compete with the registry's and the keys it fakes arrive
        // at the server like real key presses.
        other_ = XOpenDisplay(nullptr);
        if (!other_)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        ASSERT_TRUE(gdk_init_check(nullptr, nullptr));
        registry_ = std::make_unique<HotkeyRegistry>(
            [this](std::string_view action) { pressed_.emplace_back(action); });
    }
    void TearDown() override {
        // The registry goes first. Caps Lock is then unlocked so that a test which turned it on
        // leaves no lock behind, and closing other_ ends its key grabs.
        registry_.reset();
        if (other_) {
            XkbLockModifiers(other_, XkbUseCoreKbd, LockMask, 0);
            XCloseDisplay(other_);
        }
    }

    void key(KeySym keysym, bool down) {
        XTestFakeKeyEvent(other_, XKeysymToKeycode(other_, keysym), down, CurrentTime);
        // XSync sends the event and waits for the server, so each key has arrived before the next
        // one is faked.
        XSync(other_, False);
    }
    void press(std::initializer_list<KeySym> keys) {
        for (KeySym k : keys)
            key(k, true);
        // Keys are released in reverse order, so the modifiers are still down when the main key
        // goes up.
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
            key(*it, false);
    }

    // Runs the main loop until `count` presses arrived, or a while longer when none should.
    void settle(std::size_t count) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(count ? 5 : 1);
        while (std::chrono::steady_clock::now() < deadline &&
               (count == 0 || pressed_.size() < count))
            g_main_context_iteration(nullptr, FALSE);
    }

    Display* other_ = nullptr;
    std::unique_ptr<HotkeyRegistry> registry_;
    std::vector<std::string> pressed_;
};

TEST_F(HotkeyRegistryTest, ShortcutHeldByAnotherProgramFailsAndTheOthersWork) {
    const Window root = DefaultRootWindow(other_);
    // other_ holds F9 without modifiers on the root window, so the registry's own grab of F9
    // fails.
    XGrabKey(other_, XKeysymToKeycode(other_, XK_F9), 0, root, False, GrabModeAsync, GrabModeAsync);
    XSync(other_, False);

    const auto result = registry_->configure(bindings(defaults));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->registered,
              (std::vector<std::string>{"overlay", "knowledge", "market", "ocr", "stash_sync"}));
    ASSERT_EQ(result->failed.size(), 1u);
    EXPECT_EQ(result->failed.at("squad_position"), "shortcut F9 is held by another program");

    // Pressing another binding shows that the remaining shortcuts work despite the one failure.
    press({XK_Control_L, XK_Alt_L, XK_m});
    settle(1);
    EXPECT_EQ(pressed_, std::vector<std::string>{"market"});
}

TEST_F(HotkeyRegistryTest, HeldKeyActsOnceAndLockKeysDoNotMatter) {
    auto input = bindings(defaults);
    input["overlay"] = "f7"; // free of anything the desktop might hold
    ASSERT_TRUE(registry_->configure(input));

    // Three key-down events without a release must produce only one action.
    key(XK_F7, true);
    key(XK_F7, true); // what auto-repeat sends while the key is held
    key(XK_F7, true);
    settle(1);
    key(XK_F7, false);
    // settle(0) after the release waits the full second, so a late second action would show up in
    // pressed_.
    settle(0);
    EXPECT_EQ(pressed_, std::vector<std::string>{"overlay"});

    // With Caps Lock on, the lock modifier is set on the key events, yet CTRL+SHIFT+Y must still
    // reach ocr.
    XkbLockModifiers(other_, XkbUseCoreKbd, LockMask, LockMask); // Caps Lock on
    XSync(other_, False);
    press({XK_Control_L, XK_Shift_L, XK_y});
    settle(2);
    EXPECT_EQ(pressed_, (std::vector<std::string>{"overlay", "ocr"}));

    // A modifier more than bound is another shortcut.
    press({XK_Shift_L, XK_F7});
    settle(0);
    EXPECT_EQ(pressed_.size(), 2u);
}

TEST_F(HotkeyRegistryTest, NewSetReplacesTheOldAndUnparsableActionsFail) {
    ASSERT_TRUE(registry_->configure(bindings(defaults)));
    auto changed = bindings(defaults);
    changed["market"] = "CTRL+ALT+J";
    changed["ocr"] = "CTRL+NOPE";
    const auto result = registry_->configure(changed);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->failed.at("ocr"), "unknown key `NOPE` in shortcut `CTRL+NOPE`");
    // Five of six: ocr fails to parse, and the rest are registered, including the new CTRL+ALT+J.
    EXPECT_EQ(result->registered.size(), 5u);

    press({XK_Control_L, XK_Alt_L, XK_m}); // the old binding no longer acts
    press({XK_Control_L, XK_Alt_L, XK_j});
    settle(1);
    // settle(1) returns at the first action, then settle(0) gives the old CTRL+ALT+M a full second
    // to act if it were still registered.
    settle(0);
    EXPECT_EQ(pressed_, std::vector<std::string>{"market"});
}

TEST_F(HotkeyRegistryTest, ValidationErrorKeepsTheCurrentSet) {
    ASSERT_TRUE(registry_->configure(bindings(defaults)));
    // configure returns the validation text and register_bindings never runs, so CTRL+ALT+K from
    // the first set still reaches knowledge.
    EXPECT_EQ(registry_->configure(defaults_with("market", nullptr)).error(),
              "Missing shortcut for market");
    press({XK_Control_L, XK_Alt_L, XK_k});
    settle(1);
    EXPECT_EQ(pressed_, std::vector<std::string>{"knowledge"});
}

TEST_F(HotkeyRegistryTest, StartUpLinesOnStandardError) {
    const Window root = DefaultRootWindow(other_);
    // With F8 held elsewhere only overlay fails, which gives exactly one line ending in a
    // semicolon and a newline.
    XGrabKey(other_, XKeysymToKeycode(other_, XK_F8), 0, root, False, GrabModeAsync, GrabModeAsync);
    XSync(other_, False);
    std::ostringstream errors;
    register_default_hotkeys(*registry_, errors);
    EXPECT_EQ(
        errors.str(),
        "Some NOX hotkeys are unavailable: overlay: shortcut F8 is held by another program;\n");
}

} // namespace
} // namespace nox::overlay
