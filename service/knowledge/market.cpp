/*
 * Turns an item's price series into market answers. market_trend resolves the item and season,
 * hands the season's observations to analyse_market and lays the result out as JSON.
 * market_seasons lists the item's price course per season as an index of its first price. Both
 * give 404 through HttpError for an unknown item, while an item with no prices gives empty
 * results.
 */
#include "knowledge/market.hpp"

#include "knowledge/forecast.hpp"

namespace nox::service {

namespace json = boost::json;

// The alias is checked before the scan and means the last season in world order, so a season whose
// id is literally current-wipe is never reached by the scan. With no seasons, every id gives null.
const Season* find_season(const KnowledgeBase& knowledge, std::string_view season_id) {
    const auto& seasons = knowledge.world().seasons;
    if (season_id == "current-wipe")
        return seasons.empty() ? nullptr : &seasons.back();
    for (const auto& season : seasons)
        if (season.id == season_id)
            return &season;
    return nullptr;
}

std::expected<json::object, HttpError> market_trend(const KnowledgeBase& knowledge,
                                                    const std::string& item_id,
                                                    const std::string& season_id,
                                                    int forecast_hours, std::int64_t now) {
    const auto* item = knowledge.item(item_id);
    if (!item)
        return std::unexpected(HttpError{404, "unknown item"});
    // Data without seasons (a community import into a new file) still has a current one.
    const auto* season = find_season(knowledge, season_id);
    // The only missing season accepted is the alias with no seasons at all. In that case
    // served_season stays "current-wipe", and the series lookup uses that literal id.
    if (!season && !(season_id == "current-wipe" && knowledge.world().seasons.empty()))
        return std::unexpected(HttpError{404, "unknown season"});
    const std::string& served_season = season ? season->id : season_id;
    // An item without prices (yet) has an empty trend, not a failure.
    const auto points = knowledge.series(item_id, served_season);
    const auto analysis = analyse_market(points, forecast_hours, now);
    const auto& quality = analysis.quality;

    json::array history;
    for (const auto& observation : analysis.history)
        history.push_back(json::object{{"observed_at", unix_timestamp(observation.at)},
                                       {"price", json_roubles(observation.price)},
                                       {"source", observation.source}});
    json::array forecast;
    for (const auto& point : analysis.forecast)
        forecast.push_back(json::object{{"at", unix_timestamp(point.at)},
                                        {"predicted_price", json_roubles(point.predicted)},
                                        {"lower_price", json_roubles(point.lower)},
                                        {"upper_price", json_roubles(point.upper)}});
    // dataset_version pairs revision and served season, so it changes when either does: revision
    // r7 and season s2 give r7:s2. quality_score is cut to three decimals, so 0.87654 becomes
    // 876.54, rounds to 877, then 0.877. last_observed_at and expected_interval_hours appear as
    // null when absent rather than being left out.
    return json::object{
        {"item_id", item_id},
        {"item_name", localized(item->names, "en")},
        {"season_id", served_season},
        {"model", "damped-trend-exponential-smoothing"},
        {"dataset_version", knowledge.revision() + ":" + served_season},
        {"history", std::move(history)},
        {"forecast", std::move(forecast)},
        {"forecast_hours", forecast_hours},
        {"forecast_available", analysis.forecast_available},
        {"forecast_reason", analysis.forecast_reason},
        {"confidence", analysis.confidence},
        {"backtest", json::object{{"baseline", "last-value"},
                                  {"improvement_percent", analysis.improvement_percent},
                                  {"model_mae", json_roubles(analysis.model_error)},
                                  {"baseline_mae", json_roubles(analysis.baseline_error)},
                                  {"folds", analysis.backtest_folds}}},
        {"samples", quality.unique_timestamps},
        {"change_percent", analysis.change_percent},
        {"direction", analysis.direction},
        {"last_observed_at", analysis.history.empty()
                                 ? json::value(nullptr)
                                 : json::value(unix_timestamp(analysis.history.back().at))},
        {"stale", analysis.stale},
        {"drift_score", analysis.drift_score},
        {"retraining_recommended", analysis.retraining_recommended},
        {"data_quality",
         json::object{
             {"quality_score", std::round(quality.quality_score * 1000) / 1000},
             {"unique_timestamps", quality.unique_timestamps},
             {"outlier_count", quality.outlier_count},
             {"source_conflict_count", quality.source_conflict_count},
             {"gap_count", quality.gap_count},
             {"sources", json::value_from(quality.sources)},
             {"expected_interval_hours", quality.expected_interval_hours
                                             ? json::value(*quality.expected_interval_hours)
                                             : nullptr},
             {"largest_gap_hours", quality.largest_gap_hours}}},
    };
}

// Seasons are listed in world order, and any season without an observation of the item is skipped.
std::expected<json::array, HttpError> market_seasons(const KnowledgeBase& knowledge,
                                                     const std::string& item_id) {
    if (!knowledge.item(item_id))
        return std::unexpected(HttpError{404, "unknown item"});
    json::array seasons;
    for (const auto& season : knowledge.world().seasons) {
        const auto points = knowledge.series(item_id, season.id);
        if (points.empty())
            continue;
        json::array indexed;
        // first is the earliest observation, and among same-time points it is the first one
        // imported.
        const double first = points.front().price;
        std::int64_t previous = -1;
        // For same-time points from other sources, only the first is kept. -1 marks that no time
        // has been seen yet.
        for (const auto& point : points) {
            if (point.at == previous)
                continue; // one point per time
            previous = point.at;
            // price_index is price over first times 100, to two decimals. For example, first 200
            // and price 333 give 333/200*10000 = 16650, rounded, then /100 = 166.5. If first is
            // zero or below, every point gets 100.
            indexed.push_back(
                json::object{{"observed_at", unix_timestamp(point.at)},
                             {"price", json_roubles(point.price)},
                             {"price_index",
                              first > 0 ? std::round(point.price / first * 10000) / 100 : 100.0}});
        }
        seasons.push_back(json::object{{"season_id", season.id},
                                       {"starts_at", unix_timestamp(season.starts_at)},
                                       {"points", std::move(indexed)}});
    }
    return seasons; // empty for an item without prices yet
}

} // namespace nox::service
