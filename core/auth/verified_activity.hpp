#pragma once

#include <boost/json.hpp>
#include <cstdint>
#include <expected>
#include <string>

namespace nox::auth {

// The evidence bound to the session: SHA-256 of "token:kind:entity:value:occurred_at" in
// lower-case hexadecimal.
std::string evidence_hash(std::string_view token, std::string_view kind, std::string_view entity_id,
                          std::uint32_t value, std::int64_t occurred_at);

// Reports a game achievement the core saw ("quest_completed" or "player_level"); answers the
// service's JSON unchanged.
std::expected<boost::json::value, std::string> send_verified_activity(const std::string& kind,
                                                                      const std::string& entity_id,
                                                                      std::uint32_t value,
                                                                      std::int64_t occurred_at);

} // namespace nox::auth
