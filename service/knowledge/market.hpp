#pragma once

#include "http/answer.hpp"
#include "knowledge/knowledge_base.hpp"

#include <boost/json.hpp>
#include <expected>

namespace nox::service {

// The season an id names; "current-wipe" names the newest.
const Season* find_season(const KnowledgeBase& knowledge, std::string_view season_id);

// Price history, forecast and the forecast's gates for an item in a season.
std::expected<boost::json::object, HttpError> market_trend(const KnowledgeBase& knowledge,
                                                           const std::string& item_id,
                                                           const std::string& season_id,
                                                           int forecast_hours, std::int64_t now);

// The item's price course in every season, as an index that starts at 100.
std::expected<boost::json::array, HttpError> market_seasons(const KnowledgeBase& knowledge,
                                                            const std::string& item_id);

} // namespace nox::service
