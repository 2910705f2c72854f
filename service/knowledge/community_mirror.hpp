#pragma once

#include "knowledge/knowledge_base.hpp"

#include <boost/json.hpp>
#include <optional>

namespace nox::service {

// The community data files this service mirrors, in the community service's own format:
// "items" ({data: {items: {id: item}}}), and "items_<lang>", "traders_<lang>", "maps_<lang>"
// ({data: {"<id> Name" or "<id> Nickname": name}}). Nothing for another file name.
std::optional<boost::json::object> community_file(const KnowledgeBase& knowledge,
                                                  std::string_view name);

} // namespace nox::service
