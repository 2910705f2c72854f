#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace nox::service {

// Facts of the game the project keeps itself: weapon presets the operations file offers for
// builds, with the weapon and parts they need. Neither the community data nor the sample world
// describes presets.
struct PresetPart {
    std::string_view id;
    std::string_view name;
    std::string_view short_name;
    std::string_view category; // "weapon" or "weapon_mod"
    std::string_view caliber;  // empty when none
    std::int64_t width = 1;
    std::int64_t height = 1;
    std::int64_t count = 1;
};

struct WeaponPreset {
    std::string_view id;
    std::string_view name;
    std::string_view append_name;
    bool is_default = true;
    std::vector<PresetPart> parts; // the weapon first
};

const std::vector<WeaponPreset>& weapon_presets();

} // namespace nox::service
