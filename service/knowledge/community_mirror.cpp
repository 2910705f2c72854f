/*
 * Builds mirrored community files as JSON from the knowledge base's world: the full item file, or
 * a name file in one language chosen by the suffix after the last underscore. "items" is matched
 * before any suffix is read, and any other kind or any language other than en, ru and zh gives
 * nothing.
 */
#include "knowledge/community_mirror.hpp"

namespace nox::service {

namespace json = boost::json;

namespace {

// Items are keyed by id with English names; iconLink is null for an item without an icon seed, and
// both prices go through json_roubles.
json::object items_file(const KnowledgeBase& knowledge) {
    json::object items;
    for (const auto& item : knowledge.world().items) {
        json::array sell;
        for (const auto& offer : item.sell_to_traders)
            sell.push_back(json::object{{"trader", offer.trader_id}, {"priceRUB", offer.price}});
        items[item.id] = json::object{
            {"id", item.id},
            {"name", localized(item.names, "en")},
            {"shortName", localized(item.short_names, "en")},
            {"iconLink", item.icon_seed ? json::value(knowledge.icon_url(item)) : nullptr},
            {"avg24hPrice", json_roubles(item.avg_24h_price)},
            {"lastLowPrice", json_roubles(item.flea_price)},
            {"width", item.width},
            {"height", item.height},
            {"sellToTrader", std::move(sell)}};
    }
    return {{"data", json::object{{"items", std::move(items)}}}};
}

// Flattens rows into one map from "<id> <field>" to the row's name in `lang`, e.g. an item "abc"
// in items_ru gives the key "abc Name".
template <typename Rows>
json::object names_file(const Rows& rows, const std::string& lang, std::string_view field) {
    json::object names;
    for (const auto& row : rows)
        names[row.id + " " + std::string(field)] = localized(row.names, lang);
    return {{"data", std::move(names)}};
}

} // namespace

std::optional<json::object> community_file(const KnowledgeBase& knowledge, std::string_view name) {
    if (name == "items")
        return items_file(knowledge);
    // The last underscore splits "traders_zh" into kind "traders" and language "zh"; a name with
    // no underscore, or an empty language, gives nothing.
    const auto underscore = name.rfind('_');
    if (underscore == std::string_view::npos)
        return std::nullopt;
    const std::string lang(name.substr(underscore + 1));
    if (lang != "en" && lang != "ru" && lang != "zh")
        return std::nullopt;
    const auto kind = name.substr(0, underscore);
    const auto& world = knowledge.world();
    if (kind == "items")
        return names_file(world.items, lang, "Name");
    if (kind == "traders")
        return names_file(world.traders, lang, "Nickname");
    if (kind == "maps")
        return names_file(world.maps, lang, "Name");
    return std::nullopt;
}

} // namespace nox::service
