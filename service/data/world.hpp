#pragma once

#include <boost/describe.hpp>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nox::service {

// Text per language ("en", "ru", "zh"); "en" is the fallback of every lookup.
using Localized = std::map<std::string, std::string>;

// The text for `lang`, else English, else any, else empty.
const std::string& localized(const Localized& text, const std::string& lang);

struct Trader {
    std::string id;
    std::string normalized_name;
    Localized names;
};
BOOST_DESCRIBE_STRUCT(Trader, (), (id, normalized_name, names))

struct GameMap {
    std::string id;
    std::string normalized_name;
    Localized names;
    // A picture imported with the data (SVG text); empty means a generated picture.
    std::string svg;
};
BOOST_DESCRIBE_STRUCT(GameMap, (), (id, normalized_name, names, svg))

struct ItemCount {
    std::string item_id;
    double count = 1; // barters may take part of a stack or of a resource
};
BOOST_DESCRIBE_STRUCT(ItemCount, (), (item_id, count))

struct QuestObjective {
    std::string id;
    std::string type;
    Localized descriptions;
    std::vector<std::string> map_ids;
    std::optional<std::string> map_floor;
    std::vector<std::string> item_ids;
    std::int64_t required_count = 1;
    bool found_in_raid = false;
    bool optional = false;
    std::optional<double> map_x_percent;
    std::optional<double> map_y_percent;
};
BOOST_DESCRIBE_STRUCT(QuestObjective, (),
                      (id, type, descriptions, map_ids, map_floor, item_ids, required_count,
                       found_in_raid, optional, map_x_percent, map_y_percent))

struct StandingReward {
    std::string trader_id;
    double standing = 0;
};
BOOST_DESCRIBE_STRUCT(StandingReward, (), (trader_id, standing))

struct SkillReward {
    std::string skill;
    double level = 0; // some rewards are half a level
};
BOOST_DESCRIBE_STRUCT(SkillReward, (), (skill, level))

struct UnlockReward {
    std::string kind; // "offer", "craft", "trader"
    std::string id;
    std::optional<std::string> item_id;
    std::optional<std::string> trader_id;
    std::optional<std::int64_t> level;
};
BOOST_DESCRIBE_STRUCT(UnlockReward, (), (kind, id, item_id, trader_id, level))

struct QuestRewards {
    std::vector<ItemCount> items;
    std::vector<StandingReward> trader_standing;
    std::vector<SkillReward> skill_levels;
    std::vector<UnlockReward> unlocks;
};
BOOST_DESCRIBE_STRUCT(QuestRewards, (), (items, trader_standing, skill_levels, unlocks))

struct Quest {
    std::string id;
    Localized names;
    std::string trader_id;
    std::optional<std::string> map_id;
    std::optional<std::int64_t> min_player_level;
    std::int64_t experience = 0;
    std::vector<std::string> prerequisites;
    std::string verification_status; // "verified" or "partial"
    std::vector<QuestObjective> objectives;
    QuestRewards finish_rewards;
};
BOOST_DESCRIBE_STRUCT(Quest, (),
                      (id, names, trader_id, map_id, min_player_level, experience, prerequisites,
                       verification_status, objectives, finish_rewards))

struct TraderOffer {
    std::string trader_id;
    std::int64_t price = 0;
};
BOOST_DESCRIBE_STRUCT(TraderOffer, (), (trader_id, price))

struct Item {
    std::string id;
    Localized names;
    Localized short_names;
    std::string category;
    std::int64_t width = 1;
    std::int64_t height = 1;
    std::optional<double> avg_24h_price;
    std::optional<double> flea_price;
    std::optional<double> change_48h_percent;
    std::vector<TraderOffer> sell_to_traders;
    // Seed of the generated icon; absent for an item without an icon.
    std::optional<std::uint64_t> icon_seed;
};
BOOST_DESCRIBE_STRUCT(Item, (),
                      (id, names, short_names, category, width, height, avg_24h_price, flea_price,
                       change_48h_percent, sell_to_traders, icon_seed))

// Exchanges and productions: a trader barter (trader_id set) or a hideout craft (station set).
struct Exchange {
    std::string id;
    std::optional<std::string> trader_id;
    std::optional<std::string> station;
    std::int64_t level = 1;
    std::optional<std::string> task_unlock_id;
    std::vector<ItemCount> required;
    std::vector<ItemCount> rewards;
};
BOOST_DESCRIBE_STRUCT(Exchange, (),
                      (id, trader_id, station, level, task_unlock_id, required, rewards))

struct HideoutLevel {
    std::int64_t level = 1;
    std::vector<ItemCount> required;
};
BOOST_DESCRIBE_STRUCT(HideoutLevel, (), (level, required))

struct HideoutStation {
    std::string id;
    Localized names;
    std::vector<HideoutLevel> levels;
};
BOOST_DESCRIBE_STRUCT(HideoutStation, (), (id, names, levels))

struct Season {
    std::string id;
    std::int64_t starts_at = 0; // Unix seconds
};
BOOST_DESCRIBE_STRUCT(Season, (), (id, starts_at))

struct PricePoint {
    std::string item_id;
    std::string season_id;
    std::int64_t observed_at = 0; // Unix seconds
    double price = 0;
    std::string source;
};
BOOST_DESCRIBE_STRUCT(PricePoint, (), (item_id, season_id, observed_at, price, source))

struct PlayerSnapshot {
    std::int64_t taken_at = 0; // Unix seconds
    double kd = 0;
    double survival_rate = 0;
    std::int64_t raids = 0;
    double hours = 0;
};
BOOST_DESCRIBE_STRUCT(PlayerSnapshot, (), (taken_at, kd, survival_rate, raids, hours))

struct Player {
    std::string mode;
    std::string nickname;
    std::int64_t level = 1;
    std::string source;
    std::vector<PlayerSnapshot> snapshots; // oldest first
};
BOOST_DESCRIBE_STRUCT(Player, (), (mode, nickname, level, source, snapshots))

struct Guide {
    std::string id;
    std::string task_id;
    std::string lang;
    std::string title;
    std::string summary;
    std::string author;
    std::int64_t updated_at = 0; // Unix seconds
};
BOOST_DESCRIBE_STRUCT(Guide, (), (id, task_id, lang, title, summary, author, updated_at))

struct WorldInfo {
    std::string source;
    std::string game_version;
    std::int64_t generated_at = 0; // Unix seconds
};
BOOST_DESCRIBE_STRUCT(WorldInfo, (), (source, game_version, generated_at))

// Everything the service knows about the game, as stored and as served.
struct World {
    WorldInfo info;
    std::vector<Trader> traders;
    std::vector<GameMap> maps;
    std::vector<Quest> quests;
    std::vector<Item> items;
    std::vector<Exchange> barters;
    std::vector<Exchange> crafts;
    std::vector<HideoutStation> hideout;
    std::vector<Season> seasons; // oldest first
    std::vector<PricePoint> prices;
    std::vector<Player> players;
    std::vector<Guide> guides;
};

// A content digest of the world: equal worlds give equal revisions.
std::string world_revision(const World& world);

} // namespace nox::service
