/*
 * Builds the service's JSON answers from a KnowledgeBase: item search, a value-ordered catalogue,
 * the icon fingerprint manifest, a price update and the uses of a single item. Items are ordered
 * by a default value that prefers the flea price, then the 24-hour average, then the best trader
 * offer. catalog_item is the shared row shape for search and catalogue. Versioned answers prefix
 * knowledge.revision() so clients can tell data generations apart.
 */
#include "knowledge/items.hpp"

#include <algorithm>
#include <cmath>

namespace nox::service {

namespace json = boost::json;

namespace {

// Returns the highest trader price, keeping the first on ties, or null when the item has no
// offers.
const TraderOffer* best_offer(const Item& item) {
    const TraderOffer* best = nullptr;
    for (const auto& offer : item.sell_to_traders)
        if (!best || offer.price > best->price)
            best = &offer;
    return best;
}

// The default value: flea price, else the 24-hour average, else the best trader price.
double default_value(const Item& item) {
    // The fallbacks are tried in order; an item with none of them is worth 0 and sorts last.
    if (item.flea_price)
        return *item.flea_price;
    if (item.avg_24h_price)
        return *item.avg_24h_price;
    const auto* offer = best_offer(item);
    return offer ? static_cast<double>(offer->price) : 0;
}

// An unknown trader id is returned as-is instead of a localized name.
std::string trader_name(const KnowledgeBase& knowledge, const std::string& id,
                        const std::string& lang) {
    const auto* trader = knowledge.trader(id);
    return trader ? localized(trader->names, lang) : id;
}

json::object catalog_item(const KnowledgeBase& knowledge, const Item& item,
                          const std::string& lang) {
    const auto* offer = best_offer(item);
    json::object answer{
        {"id", item.id},
        {"name", localized(item.names, lang)},
        {"icon_url", item.icon_seed ? json::value(knowledge.icon_url(item)) : nullptr},
        {"category", item.category},
        {"width", item.width},
        {"height", item.height},
        {"avg_24h_price", json_roubles(item.avg_24h_price)},
        {"flea_price", json_roubles(item.flea_price)},
        {"best_trader_price", offer ? json::value(offer->price) : nullptr},
        {"best_trader_name",
         offer ? json::value(trader_name(knowledge, offer->trader_id, lang)) : nullptr},
        {"change_48h_percent",
         item.change_48h_percent ? json::value(*item.change_48h_percent) : json::value(nullptr)}};
    // short_name is added only when the localized value is non-empty, so clients see the key
    // missing rather than empty.
    if (const auto& short_name = localized(item.short_names, lang); !short_name.empty())
        answer["short_name"] = short_name;
    return answer;
}

// Sorts descending by default value; the stable sort keeps world order among equal values. The
// pointers refer into knowledge.world().items.
std::vector<const Item*> by_value(const KnowledgeBase& knowledge) {
    std::vector<const Item*> items;
    for (const auto& item : knowledge.world().items)
        items.push_back(&item);
    std::ranges::stable_sort(items, std::greater{},
                             [](const Item* item) { return default_value(*item); });
    return items;
}

} // namespace

json::array search_items(const KnowledgeBase& knowledge, const std::string& text,
                         const std::string& lang, std::size_t limit) {
    // Names are compared in folded case, while the id match uses the raw query text.
    const auto wanted = fold_case(text);
    struct Hit {
        int rank;
        double value;
        const Item* item;
    };
    std::vector<Hit> hits;
    for (const auto& item : knowledge.world().items) {
        const auto name = fold_case(localized(item.names, lang));
        // The English name counts only for a substring match (rank 2), not for exact or prefix
        // ranks.
        const auto english = fold_case(localized(item.names, "en"));
        const auto short_name = fold_case(localized(item.short_names, lang));
        int rank;
        // Rank 0 is an exact id, name or short-name match, 1 a prefix match and 2 a substring
        // match; items matching none of these are left out.
        if (item.id == text || name == wanted || short_name == wanted)
            rank = 0;
        else if (name.starts_with(wanted) || short_name.starts_with(wanted))
            rank = 1;
        else if (name.find(wanted) != std::string::npos ||
                 english.find(wanted) != std::string::npos ||
                 short_name.find(wanted) != std::string::npos)
            rank = 2;
        else
            continue;
        hits.push_back({rank, default_value(item), &item});
    }
    // Better rank first, then higher default value. Equal pairs keep world order because the sort
    // is stable.
    std::ranges::stable_sort(hits, [](const Hit& a, const Hit& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.value > b.value;
    });
    json::array answer;
    // A limit of 0 gives an empty array.
    for (std::size_t i = 0; i < hits.size() && i < limit; ++i)
        answer.push_back(catalog_item(knowledge, *hits[i].item, lang));
    return answer;
}

json::object item_catalog(const KnowledgeBase& knowledge, const std::string& lang,
                          std::size_t limit) {
    const auto items = by_value(knowledge);
    json::array rows;
    for (std::size_t i = 0; i < items.size() && i < limit; ++i)
        rows.push_back(catalog_item(knowledge, *items[i], lang));
    // "total" counts every item, even when `limit` cuts the rows.
    return {{"version", "catalog-" + knowledge.revision()},
            {"total", items.size()},
            {"items", std::move(rows)}};
}

json::object fingerprint_manifest(const KnowledgeBase& knowledge) {
    json::array rows;
    for (const auto* item : by_value(knowledge)) {
        // Items without an icon are left out, so here "total" is the number of rows written,
        // unlike item_catalog.
        const auto* picture = knowledge.icon(item->id);
        if (!picture)
            continue;
        const auto& print = picture->fingerprint;
        rows.push_back(json::object{{"itemId", item->id},
                                    {"hash", hash_text(print.hash)},
                                    {"averageHash", hash_text(print.average_hash)},
                                    {"centerHash", hash_text(print.center_hash)},
                                    {"color", json::value_from(print.color)}});
    }
    const auto total = rows.size();
    return {{"version", "fingerprints-" + knowledge.revision()},
            {"total", total},
            {"items", std::move(rows)}};
}

// Covers every item with no limit, in default-value order.
json::object price_update(const KnowledgeBase& knowledge, const std::string& lang) {
    json::array rows;
    for (const auto* item : by_value(knowledge)) {
        const auto* offer = best_offer(*item);
        rows.push_back(json::object{
            {"id", item->id},
            {"fleaPrice", json_roubles(item->flea_price)},
            {"traderPrice", offer ? json::value(offer->price) : nullptr},
            {"traderName",
             offer ? json::value(trader_name(knowledge, offer->trader_id, lang)) : nullptr}});
    }
    return {{"version", "prices-" + knowledge.revision()},
            {"updatedAt", unix_timestamp(knowledge.world().info.generated_at)},
            {"items", std::move(rows)}};
}

std::optional<json::object> item_context(const KnowledgeBase& knowledge, const std::string& item_id,
                                         const std::string& lang) {
    // An unknown id yields no answer instead of an empty context.
    if (!knowledge.item(item_id))
        return std::nullopt;
    const auto name_of = [&](const std::string& id) {
        const auto* item = knowledge.item(id);
        return item ? localized(item->names, lang) : id;
    };
    // Sums the counts of every entry naming this item, so duplicate entries add up.
    const auto count_of = [&](const std::vector<ItemCount>& counts) {
        double total = 0;
        for (const auto& count : counts)
            total += count.item_id == item_id ? count.count : 0;
        return total;
    };
    const auto counts_answer = [&](const std::vector<ItemCount>& counts) {
        json::array rows;
        for (const auto& count : counts)
            rows.push_back(json::object{{"item_id", count.item_id},
                                        {"name", name_of(count.item_id)},
                                        {"count", json_number(count.count)}});
        return rows;
    };

    json::array quests;
    for (const auto& quest : knowledge.world().quests) {
        std::int64_t needed = 0;
        bool found_in_raid = false;
        // ranges::find counts an objective once even if it lists the item twice. found_in_raid is
        // set if any matching objective requires it.
        for (const auto& goal : quest.objectives)
            if (std::ranges::find(goal.item_ids, item_id) != goal.item_ids.end()) {
                needed += goal.required_count;
                found_in_raid = found_in_raid || goal.found_in_raid;
            }
        // Quests whose matching objectives need 0 items are left out.
        if (needed > 0)
            quests.push_back(json::object{{"id", quest.id},
                                          {"name", localized(quest.names, lang)},
                                          {"trader", trader_name(knowledge, quest.trader_id, lang)},
                                          {"count", needed},
                                          {"found_in_raid", found_in_raid}});
    }
    json::array barters;
    for (const auto& barter : knowledge.world().barters)
        if (const auto needed = count_of(barter.required); needed > 0)
            barters.push_back(json::object{
                {"id", barter.id},
                {"trader", trader_name(knowledge, barter.trader_id.value_or(""), lang)},
                {"trader_id", barter.trader_id.value_or("")},
                {"level", barter.level},
                {"required_count", json_number(needed)},
                {"rewards", counts_answer(barter.rewards)}});
    json::array crafts;
    for (const auto& craft : knowledge.world().crafts)
        if (const auto needed = count_of(craft.required); needed > 0)
            crafts.push_back(json::object{{"id", craft.id},
                                          {"station", craft.station.value_or("")},
                                          {"level", craft.level},
                                          {"required_count", json_number(needed)},
                                          {"rewards", counts_answer(craft.rewards)}});
    json::array hideout;
    // One row per station level that needs the item, so a station can appear several times.
    for (const auto& station : knowledge.world().hideout)
        for (const auto& level : station.levels)
            if (const auto needed = count_of(level.required); needed > 0)
                hideout.push_back(json::object{{"station", localized(station.names, lang)},
                                               {"level", level.level},
                                               {"count", json_number(needed)}});
    return json::object{{"item_id", item_id},          {"name", name_of(item_id)},
                        {"quests", std::move(quests)}, {"barters", std::move(barters)},
                        {"crafts", std::move(crafts)}, {"hideout", std::move(hideout)}};
}

} // namespace nox::service
