/*
 * Holds the fixed table of weapon presets, built once on the first call of weapon_presets() and
 * handed out by reference for the rest of the program. Each entry lists its parts with the weapon
 * first, then the magazine if it has one. Parts are filled positionally in PresetPart field order,
 * so a part that omits the trailing count keeps a count of 1.
 */
#include "data/weapon_presets.hpp"

namespace nox::service {

const std::vector<WeaponPreset>& weapon_presets() {
    // As a function-local static, the table is initialised once, even when the first calls run
    // concurrently. Every string_view points at a literal, so no view can dangle. The PM "spare
    // magazines" preset is the only one that is not default, and its magazine is the only part
    // with a count of 3.
    static const std::vector<WeaponPreset> presets{
        {"nox-preset-ak74n-base",
         "AK-74N",
         "base",
         true,
         {{"5644bd2b4bdc2d3b4c8b4572", "Kalashnikov AK-74N 5.45x39 assault rifle", "AK-74N",
           "weapon", "5.45x39mm", 4, 2},
          {"55d480c04bdc2d1d4e8b456a", "AK-74 5.45x39 6L23 30-round magazine", "6L23", "weapon_mod",
           "", 1, 2}}},
        {"nox-preset-m4a1-base",
         "Colt M4A1",
         "base",
         true,
         {{"5447a9cd4bdc2dbd208b4567", "Colt M4A1 5.56x45 assault rifle", "M4A1", "weapon",
           "5.56x45mm", 4, 2},
          {"55d4887d4bdc2d962f8b4570", "5.56x45 Colt AR-15 STANAG 30-round magazine", "Colt",
           "weapon_mod", "", 1, 2}}},
        {"nox-preset-mp5-base",
         "HK MP5",
         "base",
         true,
         {{"5926bb2186f7744b1c6c6e60", "HK MP5 9x19 submachine gun (Navy 3 Round Burst)", "MP5",
           "weapon", "9x19mm", 3, 2},
          {"5926c3b286f774640d189b6b", "MP5 9x19 30-round magazine", "MP5", "weapon_mod", "", 1,
           2}}},
        {"nox-preset-pm-base",
         "Makarov PM",
         "base",
         true,
         {{"5448bd6b4bdc2dfc2f8b4569", "Makarov PM 9x18PM pistol", "PM", "weapon", "9x18mm", 2, 1},
          {"5448c12b4bdc2d02308b456f", "PM 9x18PM 8-round magazine", "PM", "weapon_mod", "", 1,
           1}}},
        {"nox-preset-pm-spare",
         "Makarov PM",
         "spare magazines",
         false,
         {{"5448bd6b4bdc2dfc2f8b4569", "Makarov PM 9x18PM pistol", "PM", "weapon", "9x18mm", 2, 1},
          {"5448c12b4bdc2d02308b456f", "PM 9x18PM 8-round magazine", "PM", "weapon_mod", "", 1, 1,
           3}}},
        {"nox-preset-sks-base",
         "SKS",
         "base",
         true,
         {{"574d967124597745970e7c94", "Simonov SKS 7.62x39 carbine", "SKS", "weapon", "7.62x39mm",
           5, 1}}},
    };
    return presets;
}

} // namespace nox::service
