#pragma once

#include <boost/json/object.hpp>
#include <cstdint>

namespace nox {

// The live session figures the main window sends for the overlay's session bar.
struct OverlaySnapshot {
    std::uint64_t elapsed_sec = 0;
    double pmc_kd = 0;
    std::uint64_t loot_value = 0;
    std::uint32_t raid_count = 0;
    double survival_rate = 0;
    bool active = false;
};

boost::json::object to_json(const OverlaySnapshot& snapshot);

} // namespace nox
