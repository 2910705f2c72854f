#pragma once

#include "knowledge/knowledge_base.hpp"

#include <optional>
#include <string>

namespace nox::service {

// The picture of a map as SVG: the one imported with the data, else one drawn from the map's
// id (terrain, roads, buildings and its name), the same every time. Nothing for an unknown map.
std::optional<std::string> map_picture(const KnowledgeBase& knowledge, std::string_view name);

} // namespace nox::service
