#include "lib/overlay_commands.hpp"

#include "lib/app_identity.hpp"

namespace nox {

namespace {

// Reads one member of a record; a missing member is named the way the channel names it.
template <class T>
bool read_member(const json::object& record, std::string_view key, T& out, std::string& error) {
    const auto* value = record.if_contains(key);
    if (!value) {
        error = "missing field `" + std::string(key) + "`";
        return false;
    }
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

void define_overlay_commands(CommandRouter& router, EventEmitter& events) {
    // Only the overlay's page receives the figures; the window is neither created nor shown.
    router.define("desktop_update_overlay", params<OverlaySnapshot>("snapshot"),
                  [&events](const OverlaySnapshot& snapshot) -> CommandResult {
                      events.emit_to(std::string(app::overlay_label), "nox://overlay-state",
                                     to_json(snapshot));
                      return nullptr;
                  });
}

} // namespace nox
