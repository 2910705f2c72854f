#pragma once

#include "knowledge/knowledge_base.hpp"

#include <boost/json.hpp>
#include <optional>

namespace nox::service {

// A player's public profile from the newest snapshot; nothing for an unknown player.
std::optional<boost::json::object> player_profile(const KnowledgeBase& knowledge,
                                                  const std::string& mode,
                                                  const std::string& nickname, std::int64_t now);

// The newest `limit` snapshots, newest first, and the change of the newest against the one before.
std::optional<boost::json::object> player_history(const KnowledgeBase& knowledge,
                                                  const std::string& mode,
                                                  const std::string& nickname, std::size_t limit);

} // namespace nox::service
