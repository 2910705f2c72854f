#pragma once

#include "data/world.hpp"
#include "data/world_revisions.hpp"

#include <boost/json.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace nox::service {

// One difference between two revisions of the world: an entity of a table (`file`) added,
// removed, or one of its properties changed (nested members named with dots, lists compared
// whole).
struct WorldChange {
    std::string file;
    std::string category;
    std::string entity;
    std::string property;
    std::string kind; // "added", "changed", "removed"
    boost::json::value old_value;
    boost::json::value new_value;
};

std::vector<WorldChange> world_changes(const World& before, const World& after);

// The interface's operations file: the newest world's items, the weapon presets of the project's
// facts, one patch per pair of consecutive revisions, newest first, and the maps' briefing facts
// (`briefing_maps`). Patches published within `safety_delay_hours` before `generated_at` are held
// back and only counted.
boost::json::object operations_file(const World& world, const std::vector<WorldRevision>& revisions,
                                    std::int64_t generated_at, boost::json::array maps = {},
                                    std::int64_t safety_delay_hours = 12);

} // namespace nox::service
