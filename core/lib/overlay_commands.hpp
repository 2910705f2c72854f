#pragma once

#include "lib/command_router.hpp"
#include "lib/overlay_window.hpp"
#include "overlay/hotkeys.hpp"
#include "overlay/overlay_snapshot.hpp"
#include "support/event_emitter.hpp"

namespace nox {

template <> struct ArgDecoder<OverlaySnapshot> {
    static std::expected<OverlaySnapshot, std::string> decode(const json::value& v);
};

// The overlay window's commands and the feed of its session bar.
void define_overlay_commands(CommandRouter& router, OverlayWindow& overlay, EventEmitter& events);

// `desktop_configure_hotkeys`.
void define_hotkey_commands(CommandRouter& router, overlay::HotkeyRegistry& hotkeys);

// What a pressed hotkey does: the overlay, the scan, or an event to the pages.
void perform_hotkey_action(std::string_view action, OverlayWindow& overlay, EventEmitter& events,
                           DiagnosticsLog& log);

} // namespace nox
