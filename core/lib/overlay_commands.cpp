/*
 * Binds the overlay window and the hotkey registry to named router commands, decodes the overlay's
 * session figures from a JSON record, and turns a pressed hotkey's action name into an overlay
 * call or a page event. Immediate commands return a JSON result or an error string straight away.
 * The two scan commands are deferred: each keeps the router's reply inside the overlay's callback
 * and answers when the capture ends. Every command lambda holds a reference to the overlay,
 * emitter or registry passed in, so those must outlive the router's use of the commands.
 */
#include "lib/overlay_commands.hpp"

#include "lib/app_identity.hpp"

namespace nox {

namespace {

// Reads one member of a record; a missing member is named the way the channel names it.
template <class T>
bool read_member(const json::object& record, std::string_view key, T& out, std::string& error) {
    // An absent key gives null here, and the message names the key in backticks, as in missing
    // field `raidCount`, which the router then wraps with the argument's name.
    const auto* value = record.if_contains(key);
    if (!value) {
        error = "missing field `" + std::string(key) + "`";
        return false;
    }
    // Each member decodes through its own ArgDecoder specialisation, and that decoder's error
    // passes through unchanged.
    auto decoded = ArgDecoder<T>::decode(*value);
    if (!decoded) {
        error = decoded.error();
        return false;
    }
    out = *decoded;
    return true;
}

} // namespace

std::expected<OverlaySnapshot, std::string>
ArgDecoder<OverlaySnapshot>::decode(const json::value& v) {
    if (!v.is_object())
        return std::unexpected(invalid_type(v, "struct OverlaySnapshot"));
    const auto& record = v.get_object();
    OverlaySnapshot snapshot;
    std::string error;
    // The && chain stops at the first member that fails, so `error` holds only that member's
    // message, and the members are checked in this order, elapsedSec first.
    const bool ok = read_member(record, "elapsedSec", snapshot.elapsed_sec, error) &&
                    read_member(record, "pmcKd", snapshot.pmc_kd, error) &&
                    read_member(record, "lootValue", snapshot.loot_value, error) &&
                    read_member(record, "raidCount", snapshot.raid_count, error) &&
                    read_member(record, "survivalRate", snapshot.survival_rate, error) &&
                    read_member(record, "active", snapshot.active, error);
    if (!ok)
        return std::unexpected(error);
    return snapshot;
}

void define_overlay_commands(CommandRouter& router, OverlayWindow& overlay, EventEmitter& events) {
    // Turns an overlay call's void-or-error outcome into the command's answer: the error string,
    // or the given result when the call succeeded.
    const auto done_or_error = [](std::expected<void, std::string> done,
                                  json::value result) -> CommandResult {
        if (!done)
            return std::unexpected(done.error());
        return result;
    };
    router.define("desktop_toggle_overlay", params<>(),
                  [&overlay, done_or_error]() { return done_or_error(overlay.toggle(), nullptr); });
    router.define("desktop_overlay_show_mode", params<std::string>("mode"),
                  [&overlay, done_or_error](const std::string& mode) {
                      // Every mode but the dashboard takes the mouse, and success answers true
                      // rather than null.
                      return done_or_error(overlay.show_in_mode(mode, mode != "dashboard"), true);
                  });
    router.define("desktop_overlay_set_interactive", params<bool>("interactive"),
                  [&overlay](bool interactive) -> CommandResult {
                      overlay.set_interactive(interactive);
                      return nullptr;
                  });
    router.define("desktop_overlay_close", params<>(), [&overlay]() -> CommandResult {
        overlay.close();
        return nullptr;
    });
    router.define("desktop_overlay_cursor_position", params<>(), [&overlay]() -> CommandResult {
        const auto point = overlay.cursor_position();
        if (!point)
            return std::unexpected(point.error());
        return json::object{{"x", point->x}, {"y", point->y}};
    });
    router.define("desktop_overlay_set_drawn_area", params<json::array>("rects"),
                  [&overlay](const json::array& rects) -> CommandResult {
                      // A rectangle lacking a numeric member is refused here, for example with a
                      // drawn rectangle needs a number `y`, and then the overlay's area is left as
                      // it was.
                      auto area = overlay::parse_drawn_area(rects);
                      if (!area)
                          return std::unexpected(area.error());
                      overlay.set_drawn_area(std::move(*area));
                      return nullptr;
                  });
    // Only the overlay's page receives the figures; the window is neither created nor shown.
    router.define("desktop_update_overlay", params<OverlaySnapshot>("snapshot"),
                  [&events](const OverlaySnapshot& snapshot) -> CommandResult {
                      events.emit_to(std::string(app::overlay_label), "nox://overlay-state",
                                     to_json(snapshot));
                      return nullptr;
                  });
    router.define_deferred("desktop_overlay_inventory_scan", params<>(),
                           [&overlay](CommandReply reply) {
                               // The reply stays inside the overlay's callback until the single
                               // capture succeeds or fails, and success answers with the frame as
                               // JSON.
                               overlay.scan([reply](auto frame) {
                                   if (!frame)
                                       return reply(std::unexpected(frame.error()));
                                   reply(game::to_json(*frame));
                               });
                           });
    router.define_deferred("desktop_overlay_inventory_scan_burst", params<>(),
                           [&overlay](CommandReply reply) {
                               // A successful burst answers null, because its frames reach the
                               // page through the overlay's own burst events rather than through
                               // this reply.
                               overlay.scan_burst([reply](auto frames) {
                                   if (!frames)
                                       return reply(std::unexpected(frames.error()));
                                   // The frames vector is discarded here, so only the fact of
                                   // success travels back.
                                   reply(nullptr);
                               });
                           });
}

void define_hotkey_commands(CommandRouter& router, overlay::HotkeyRegistry& hotkeys) {
    router.define("desktop_configure_hotkeys", params<json::object>("bindings"),
                  [&hotkeys](const json::object& bindings) -> CommandResult {
                      const auto result = hotkeys.configure(bindings);
                      if (!result)
                          return std::unexpected(result.error());
                      return overlay::to_json(*result);
                  });
}

// Maps a pressed hotkey's action name to its effect, and every outcome, failure included, is
// dropped.
void perform_hotkey_action(std::string_view action, OverlayWindow& overlay, EventEmitter& events,
                           DiagnosticsLog& log) {
    // Errors of the actions end that action only; the player is not told.
    if (action == "overlay") {
        (void)log.write("overlay_hotkey", "pressed");
        (void)overlay.toggle();
    } else if (action == "knowledge") {
        (void)overlay.show_in_mode("map", true);
    } else if (action == "ocr") {
        // The burst's outcome is ignored, but scan_burst still gets a callback it can call when
        // the burst ends.
        overlay.scan_burst([](auto) {});
    } else if (action == "stash_sync") {
        events.emit_all("nox://stash-sync-toggle", nullptr);
    } else if (action == "squad_position") {
        events.emit_all("nox://squad-position-hotkey", nullptr);
    } else {
        events.emit_all("nox://hotkey", json::value(action));
    }
}

} // namespace nox
