/*
 * Answers player lookups from the snapshots kept for each player. Both functions find the player
 * by mode and nickname and read the snapshot list from its end, taking the last entry as the
 * newest. The profile needs at least one snapshot, while the history also answers for a player
 * with none.
 */
#include "knowledge/players.hpp"

#include <cmath>

namespace nox::service {

namespace json = boost::json;

namespace {

// The provider refreshes a profile once a day; older snapshots are out of date.
constexpr std::int64_t profile_lifetime = 26 * 3600;

// Rounds to steps of 1/scale: 0.256 with scale 100 gives 25.6, rounded 26, so 0.26.
double rounded(double value, double scale) {
    return std::round(value * scale) / scale;
}

json::object snapshot_answer(const PlayerSnapshot& snapshot) {
    return {{"taken_at", unix_timestamp(snapshot.taken_at)},
            {"kd", snapshot.kd},
            {"survival_rate", snapshot.survival_rate},
            {"raids", snapshot.raids},
            {"hours", snapshot.hours}};
}

} // namespace

// A known player with no snapshots is answered like an unknown one.
std::optional<json::object> player_profile(const KnowledgeBase& knowledge, const std::string& mode,
                                           const std::string& nickname, std::int64_t now) {
    const auto* player = knowledge.player(mode, nickname);
    if (!player || player->snapshots.empty())
        return std::nullopt;
    const auto& latest = player->snapshots.back();
    // stale uses a strict comparison: a snapshot exactly 26 hours old is still fresh, and one a
    // second older is stale. The cache object is fixed text and is not read from any cache.
    return json::object{
        {"profile", json::object{{"nickname", player->nickname},
                                 {"mode", player->mode},
                                 {"level", player->level},
                                 {"kd", latest.kd},
                                 {"survival_rate", latest.survival_rate},
                                 {"hours", latest.hours},
                                 {"raids", latest.raids},
                                 {"source", player->source},
                                 {"stale", now - latest.taken_at > profile_lifetime},
                                 {"source_updated_at", unix_timestamp(latest.taken_at)},
                                 {"fetched_at", unix_timestamp(now)}}},
        {"cache", json::object{{"status", "hit"}, {"max_age_seconds", 1800}}}};
}

std::optional<json::object> player_history(const KnowledgeBase& knowledge, const std::string& mode,
                                           const std::string& nickname, std::size_t limit) {
    const auto* player = knowledge.player(mode, nickname);
    if (!player)
        return std::nullopt;
    const auto& snapshots = player->snapshots;
    json::array newest_first;
    // Walks back from the end until limit entries are taken. A limit of 0 gives an empty list, but
    // latest_delta is still filled.
    for (auto at = snapshots.rbegin(); at != snapshots.rend() && newest_first.size() < limit; ++at)
        newest_first.push_back(snapshot_answer(*at));
    json::value delta = nullptr;
    // kd is rounded to two decimals and survival_rate to one, while raids is a plain difference.
    // With fewer than two snapshots the delta stays null.
    if (snapshots.size() >= 2) {
        const auto& latest = snapshots.back();
        const auto& before = snapshots[snapshots.size() - 2];
        delta = json::object{
            {"kd", rounded(latest.kd - before.kd, 100)},
            {"survival_rate", rounded(latest.survival_rate - before.survival_rate, 10)},
            {"raids", latest.raids - before.raids}};
    }
    return json::object{{"nickname", player->nickname},
                        {"mode", player->mode},
                        {"latest_delta", std::move(delta)},
                        {"snapshots", std::move(newest_first)}};
}

} // namespace nox::service
