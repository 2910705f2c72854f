#pragma once

#include "data/world.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace nox::service {

// Reads a folder in the community API's dump format (tasks, traders, maps, hideout, crafts,
// barters; items when present) into a world. The folder may be the dump's own folder of JSON
// files or a folder above it (".../community-api-dump/data/latest" is searched for); map
// pictures named after the maps are taken from its "community-svg-maps" folder (regular files
// only, no links). Any malformed file, a quest id given twice or a quest requiring itself
// refuses the whole import with a message naming the file, the row and the fault.
std::expected<World, std::string> import_community_folder(const std::filesystem::path& folder);

// The community data has no seasons nor prices: an import into a data file keeps the seasons
// it held and the price series of the items the import still has.
void keep_market_history(const World& before, World& imported);

} // namespace nox::service
