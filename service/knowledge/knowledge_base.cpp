/*
 * Builds the lookup indexes for one data revision and answers lookups from them. The constructor
 * takes ownership of the World and fills maps keyed by string_view, holding pointers into the
 * world's vectors, so world_ must not change after construction or every index would dangle.
 * Prices are regrouped into sorted per-item, per-season series and removed from the world. Each
 * seeded item's icon is rendered and fingerprinted once here. The getters only read.
 */
#include "knowledge/knowledge_base.hpp"

#include "data/item_icons.hpp"
#include "support/timestamp.hpp"

namespace nox::service {

namespace {

// Answers kept per revision: every large answer of the service in its languages and modes
// several times over; beyond this, answers used least recently are built again.
constexpr std::size_t cache_bytes = 64 * 1024 * 1024;

// Only the nickname goes through fold_case, so the mode must match exactly. The constructor and
// player() both build keys here, which keeps them consistent.
std::string player_key(std::string_view mode, std::string_view nickname) {
    return std::string(mode) + "/" + fold_case(nickname);
}

} // namespace

std::string unix_timestamp(std::int64_t seconds) {
    return format_timestamp(std::chrono::system_clock::time_point(std::chrono::seconds(seconds)));
}

// revision_ is computed from world_ in the initialiser list, which relies on world_ being declared
// before it.
KnowledgeBase::KnowledgeBase(World world, std::string public_url)
    : world_(std::move(world)), revision_(world_revision(world_)),
      public_url_(std::move(public_url)), cache_(cache_bytes) {
    // Trailing slashes are stripped so picture addresses, which add their own leading slash, never
    // contain a doubled one. A URL made only of slashes becomes empty.
    while (!public_url_.empty() && public_url_.back() == '/')
        public_url_.pop_back();
    for (const auto& quest : world_.quests)
        quests_.emplace(quest.id, &quest);
    for (const auto& trader : world_.traders)
        traders_.emplace(trader.id, &trader);
    // emplace keeps the first entry for a key, so when two maps share a normalised name, the
    // earlier map in world order wins.
    for (const auto& map : world_.maps) {
        maps_.emplace(map.id, &map);
        map_names_.emplace(normalized_name(map.id), &map);
        map_names_.emplace(normalized_name(map.normalized_name), &map);
        for (const auto& [lang, name] : map.names)
            map_names_.emplace(normalized_name(name), &map);
    }
    for (const auto& player : world_.players)
        players_.emplace(player_key(player.mode, player.nickname), &player);
    for (const auto& guide : world_.guides)
        guides_[guide.task_id].push_back(&guide);
    // Each price point is moved into its (item, season) series. Then the vector is emptied and its
    // memory released, so world().prices is empty after construction.
    for (auto& point : world_.prices)
        series_[{point.item_id, point.season_id}].push_back(
            {point.observed_at, point.price, std::move(point.source)});
    world_.prices.clear();
    world_.prices.shrink_to_fit();
    // The stable sort keeps import order among points that share a timestamp.
    for (auto& [key, points] : series_)
        std::ranges::stable_sort(points, {}, &Observation::at);
    // Only items with an icon seed get a Picture, and icon() returns null for the rest. Rendering
    // happens once here, not per request.
    for (const auto& item : world_.items) {
        items_.emplace(item.id, &item);
        if (!item.icon_seed)
            continue;
        const auto pixels = render_icon(item.icon_seed, static_cast<int>(item.width),
                                        static_cast<int>(item.height));
        icons_.emplace(item.id,
                       Picture{make_payload("image/png", encode_png(pixels), false),
                               fingerprint_of(pixels.rgba.data(), pixels.width, pixels.height)});
    }
    placeholder_png_ =
        make_payload("image/png", encode_png(render_icon(std::nullopt, 1, 1)), false);
}

template <typename T>
static const T* lookup(const std::unordered_map<std::string_view, const T*>& index,
                       std::string_view key) {
    const auto found = index.find(key);
    return found == index.end() ? nullptr : found->second;
}

const Quest* KnowledgeBase::quest(std::string_view id) const {
    return lookup(quests_, id);
}
const Item* KnowledgeBase::item(std::string_view id) const {
    return lookup(items_, id);
}
const Trader* KnowledgeBase::trader(std::string_view id) const {
    return lookup(traders_, id);
}
const GameMap* KnowledgeBase::map(std::string_view id) const {
    return lookup(maps_, id);
}

const GameMap* KnowledgeBase::find_map(std::string_view name) const {
    const auto found = map_names_.find(normalized_name(name));
    return found == map_names_.end() ? nullptr : found->second;
}

const Player* KnowledgeBase::player(std::string_view mode, std::string_view nickname) const {
    const auto found = players_.find(player_key(mode, nickname));
    return found == players_.end() ? nullptr : found->second;
}

// Returns a copy of the pointer list, so callers may filter or reorder it freely.
std::vector<const Guide*> KnowledgeBase::guides(std::string_view task_id) const {
    const auto found = guides_.find(task_id);
    return found == guides_.end() ? std::vector<const Guide*>{} : found->second;
}

// The key owns its strings, so each call allocates two. An unknown pair gives an empty span. The
// span points into series_ and lasts as long as this object.
std::span<const Observation> KnowledgeBase::series(std::string_view item_id,
                                                   std::string_view season_id) const {
    const auto found = series_.find({std::string(item_id), std::string(season_id)});
    return found == series_.end() ? std::span<const Observation>{}
                                  : std::span<const Observation>(found->second);
}

const KnowledgeBase::Picture* KnowledgeBase::icon(std::string_view item_id) const {
    const auto found = icons_.find(item_id);
    return found == icons_.end() ? nullptr : &found->second;
}

std::string KnowledgeBase::icon_url(const Item& item) const {
    return public_url_ + "/community/images/" + item.id + "-icon.webp";
}

std::string KnowledgeBase::trader_picture_url(std::string_view trader_id) const {
    return public_url_ + "/community/images/" + std::string(trader_id) + ".webp";
}

} // namespace nox::service
