/*
 * Registers system-wide key shortcuts on an X11 display through GDK. The constructor finds the X
 * display and root window, works out the lock-key modifier variants, and installs an event filter
 * for all windows. add turns a key name into a keycode and grabs it on the root window once per
 * variant. The filter matches key events against the grabs and posts each handler to the main loop
 * once per press. Without an X11 display, add always fails and the destructor does nothing.
 */
#include "platform/global_shortcuts.hpp"

#include "support/main_thread.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <gdk/gdkx.h>
#include <utility>
#include <vector>

namespace nox::platform {

namespace {

// Only these bits are compared when matching an event, so lock keys and other modifiers never stop
// a match.
constexpr unsigned relevant_modifiers = ControlMask | Mod1Mask | ShiftMask | Mod4Mask;

// Translates the application's modifier flags bit by bit into X modifier masks, with alt as Mod1
// and meta as Mod4.
unsigned x_modifiers(unsigned modifiers) {
    unsigned out = 0;
    if (modifiers & modifier_ctrl)
        out |= ControlMask;
    if (modifiers & modifier_alt)
        out |= Mod1Mask;
    if (modifiers & modifier_shift)
        out |= ShiftMask;
    if (modifiers & modifier_meta)
        out |= Mod4Mask;
    return out;
}

struct NamedKeysym {
    std::string_view key;
    KeySym keysym;
};

// Looked up by exact name after the letter, digit, numpad-digit and function-key cases in
// keysym_of.
constexpr NamedKeysym named_keysyms[] = {
    {"SPACE", XK_space},
    {"ENTER", XK_Return},
    {"ESCAPE", XK_Escape},
    {"TAB", XK_Tab},
    {"BACKSPACE", XK_BackSpace},
    {"INSERT", XK_Insert},
    {"DELETE", XK_Delete},
    {"HOME", XK_Home},
    {"END", XK_End},
    {"PAGEUP", XK_Page_Up},
    {"PAGEDOWN", XK_Page_Down},
    {"UP", XK_Up},
    {"DOWN", XK_Down},
    {"LEFT", XK_Left},
    {"RIGHT", XK_Right},
    {"MINUS", XK_minus},
    {"EQUAL", XK_equal},
    {"BRACKETLEFT", XK_bracketleft},
    {"BRACKETRIGHT", XK_bracketright},
    {"BACKSLASH", XK_backslash},
    {"SEMICOLON", XK_semicolon},
    {"QUOTE", XK_apostrophe},
    {"BACKQUOTE", XK_grave},
    {"COMMA", XK_comma},
    {"PERIOD", XK_period},
    {"SLASH", XK_slash},
    {"PRINTSCREEN", XK_Print},
    {"PAUSE", XK_Pause},
    {"SCROLLLOCK", XK_Scroll_Lock},
    {"NUMPADADD", XK_KP_Add},
    {"NUMPADSUBTRACT", XK_KP_Subtract},
    {"NUMPADMULTIPLY", XK_KP_Multiply},
    {"NUMPADDIVIDE", XK_KP_Divide},
    {"NUMPADDECIMAL", XK_KP_Decimal},
    {"NUMPADENTER", XK_KP_Enter},
};

// Letters map to lowercase keysyms, since X grabs by keycode and the lowercase symbol finds the
// key; "C" gives XK_a + 2. "NUMPAD7" gives XK_KP_0 + 7, and "F12" gives XK_F1 + 11. An unknown
// name gives NoSymbol.
KeySym keysym_of(const std::string& key) {
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z')
        return XK_a + (key[0] - 'A');
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9')
        return XK_0 + (key[0] - '0');
    if (key.starts_with("NUMPAD") && key.size() == 7)
        return XK_KP_0 + (key[6] - '0');
    if (key.size() >= 2 && key[0] == 'F' && key[1] >= '1' && key[1] <= '9')
        return XK_F1 + (std::stoi(key.substr(1)) - 1);
    const auto* named = std::ranges::find(named_keysyms, std::string_view(key), &NamedKeysym::key);
    return named == std::end(named_keysyms) ? NoSymbol : named->keysym;
}

// The modifier bit a lock key sets, or 0 when the keyboard has no such key.
unsigned lock_mask(Display* display, KeySym lock) {
    const KeyCode code = XKeysymToKeycode(display, lock);
    // No keycode means the keyboard lacks the key, so no modifier bit is contributed.
    if (!code)
        return 0;
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned mask = 0;
    // Walks the eight modifier rows, from Shift through Mod5, and stops at the first row holding
    // the keycode; row n gives bit 1 << n.
    for (int modifier = 0; modifier < 8 && !mask; ++modifier)
        for (int i = 0; i < map->max_keypermod; ++i)
            if (map->modifiermap[modifier * map->max_keypermod + i] == code) {
                mask = 1u << modifier;
                break;
            }
    XFreeModifiermap(map);
    return mask;
}

// Every combination of the lock keys' bits, so the shortcut works with Caps, Num or Scroll
// Lock on.
std::vector<unsigned> lock_variants(Display* display) {
    // LockMask, the Caps Lock bit, is always included. The Num Lock and Scroll Lock bits are added
    // only when present and not already listed.
    std::vector<unsigned> locks{LockMask};
    for (KeySym lock : {XK_Num_Lock, XK_Scroll_Lock})
        if (const unsigned mask = lock_mask(display, lock);
            mask && std::ranges::find(locks, mask) == locks.end())
            locks.push_back(mask);
    std::vector<unsigned> variants;
    // Every subset of the lock bits is produced. With three bits that makes 8 variants, from 0 up
    // to all three combined.
    for (unsigned subset = 0; subset < (1u << locks.size()); ++subset) {
        unsigned bits = 0;
        for (std::size_t i = 0; i < locks.size(); ++i)
            if (subset & (1u << i))
                bits |= locks[i];
        variants.push_back(bits);
    }
    return variants;
}

} // namespace

struct GlobalShortcuts::State {
    struct Grab {
        KeyCode keycode;
        unsigned modifiers;
        // The handler is shared, so a posted call keeps it alive even if the grab is removed
        // before the main loop runs it.
        std::shared_ptr<Handler> handler;
        // True between a key-down and its release, and used to drop repeated key-downs.
        bool down = false;
    };

    GdkDisplay* display = nullptr;
    Display* xdisplay = nullptr;
    Window root = 0;
    std::vector<unsigned> variants;
    std::vector<Grab> grabs;

    void ungrab(const Grab& grab) {
        // Errors are trapped and ignored, so ungrabbing a variant that was never granted does not
        // raise an X error.
        gdk_x11_display_error_trap_push(display);
        for (unsigned variant : variants)
            XUngrabKey(xdisplay, grab.keycode, grab.modifiers | variant, root);
        gdk_x11_display_error_trap_pop_ignored(display);
    }

    GdkFilterReturn on_event(const XEvent& event) {
        // Grabbed keys are delivered with the root as both root and event window, so any other
        // event is left to GDK.
        if ((event.type != KeyPress && event.type != KeyRelease) || event.xkey.root != root ||
            event.xkey.window != root)
            return GDK_FILTER_CONTINUE;
        bool handled = false;
        for (auto& grab : grabs) {
            if (grab.keycode != event.xkey.keycode)
                continue;
            // A release clears the held state for every grab on that keycode, whatever the
            // modifiers, so letting go of a modifier first still resets it.
            if (event.type == KeyRelease) {
                grab.down = false;
                handled = true;
                continue;
            }
            // Locks are masked out before the comparison. Ctrl+Alt+K with Num Lock on still
            // matches a Ctrl+Alt grab.
            if ((event.xkey.state & relevant_modifiers) != grab.modifiers)
                continue;
            handled = true;
            // A held key repeats its key-down (detectable auto-repeat): act on the first only.
            if (std::exchange(grab.down, true))
                continue;
            // Outside the event filter, so the action may change windows freely.
            post_to_main([handler = grab.handler] { (*handler)(); });
        }
        // Returning remove keeps GDK from processing a key event that a shortcut consumed.
        return handled ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
    }

    // A static trampoline for GDK's C callback; self is the State pointer given to
    // gdk_window_add_filter.
    static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
        return static_cast<State*>(self)->on_event(*static_cast<XEvent*>(xevent));
    }
};

// state_ always exists, so add and the destructor can test display to tell whether X11 setup
// happened.
GlobalShortcuts::GlobalShortcuts() : state_(std::make_unique<State>()) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return;
    state_->display = display;
    state_->xdisplay = gdk_x11_display_get_xdisplay(display);
    state_->root = DefaultRootWindow(state_->xdisplay);
    state_->variants = lock_variants(state_->xdisplay);
    // Without it a held key arrives as release and press pairs, which look like new presses.
    XkbSetDetectableAutoRepeat(state_->xdisplay, True, nullptr);
    // A null window installs the filter for every window, which includes the root window's grabbed
    // key events.
    gdk_window_add_filter(nullptr, &State::filter, state_.get());
}

GlobalShortcuts::~GlobalShortcuts() {
    if (!state_->display)
        return;
    remove_all();
    // Grabs are released before the filter is removed, so no grabbed event arrives that nothing
    // would handle.
    gdk_window_remove_filter(nullptr, &State::filter, state_.get());
}

std::expected<void, std::string> GlobalShortcuts::add(const Shortcut& shortcut, Handler handler) {
    if (!state_->display)
        return std::unexpected("global shortcuts need an X11 display");
    const KeySym keysym = keysym_of(shortcut.key);
    const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(state_->xdisplay, keysym);
    if (!keycode)
        return std::unexpected("key " + shortcut.key + " is not on this keyboard");
    State::Grab grab{keycode, x_modifiers(shortcut.modifiers),
                     std::make_shared<Handler>(std::move(handler))};
    // A second grab with the same keycode and modifiers is refused before any request reaches the
    // server.
    const auto taken = std::ranges::find_if(state_->grabs, [&](const State::Grab& other) {
        return other.keycode == grab.keycode && other.modifiers == grab.modifiers;
    });
    if (taken != state_->grabs.end())
        return std::unexpected("shortcut " + shortcut_text(shortcut) + " is already registered");

    // The server answers a grab held by another client with an error, not with the call's
    // result; the trap waits for it.
    gdk_x11_display_error_trap_push(state_->display);
    for (unsigned variant : state_->variants)
        XGrabKey(state_->xdisplay, keycode, grab.modifiers | variant, state_->root, False,
                 GrabModeAsync, GrabModeAsync);
    // A nonzero result means at least one variant failed. All variants are then ungrabbed, so no
    // partial grab is left behind.
    if (gdk_x11_display_error_trap_pop(state_->display) != 0) {
        state_->ungrab(grab);
        return std::unexpected("shortcut " + shortcut_text(shortcut) +
                               " is held by another program");
    }
    state_->grabs.push_back(std::move(grab));
    return {};
}

void GlobalShortcuts::remove_all() {
    for (const auto& grab : state_->grabs)
        state_->ungrab(grab);
    // Clearing after the ungrab loop keeps add's duplicate check in step with what the server
    // still holds.
    state_->grabs.clear();
}

} // namespace nox::platform
