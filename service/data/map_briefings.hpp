#pragma once

#include <boost/json.hpp>
#include <expected>
#include <string>
#include <string_view>

namespace nox::service {

// The operations file's maps, taken from the interface's world-layer file (its text): each map's
// id, names, raid minutes and players, and the extracts, bosses and hazards of its `briefing`.
// A map without a briefing gets empty lists; a text that is not a world-layer file is refused.
std::expected<boost::json::array, std::string> briefing_maps(std::string_view world_layers);

} // namespace nox::service
