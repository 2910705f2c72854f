/*
 * Serializes an OverlaySnapshot into a JSON object, one camelCase key per field, with values
 * unchanged.
 */
#include "overlay/overlay_snapshot.hpp"

namespace nox {

boost::json::object to_json(const OverlaySnapshot& snapshot) {
    return {
        {"elapsedSec", snapshot.elapsed_sec},     {"pmcKd", snapshot.pmc_kd},
        {"lootValue", snapshot.loot_value},       {"raidCount", snapshot.raid_count},
        {"survivalRate", snapshot.survival_rate}, {"active", snapshot.active},
    };
}

} // namespace nox
