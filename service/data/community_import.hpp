#pragma once

#include "data/world.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace nox::service {

// Reads a folder in the community API's dump format (tasks, traders, maps, hideout, crafts,
// barters; items when present) into a world. The folder may be the dump's own folder of JSON
// files or a folder above it (".../community-api-dump/data/latest" is searched for); map
// pictures named after the maps are taken from a "community-svg-maps" folder beside it.
// Any malformed file refuses the whole import with a message naming the file and the fault.
std::expected<World, std::string> import_community_folder(const std::filesystem::path& folder);

} // namespace nox::service
