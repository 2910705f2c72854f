/*
 * Lays the quest data out as JSON: a graph of quests with their objectives and rewards, and the
 * guides written for one quest. Each referenced map, item and trader is resolved through the
 * KnowledgeBase for a localized name. Unknown ids fall back to the raw id or to null, so dangling
 * references never fail an answer. quest_graph walks every quest, and the helpers each shape one
 * part of a node.
 */
#include "knowledge/quest_graph.hpp"

#include <algorithm>

namespace nox::service {

namespace json = boost::json;

namespace {

// Works for any optional-like value: an empty one gives JSON null, otherwise the contained value
// is converted by value_from.
json::value optional_value(const auto& value) {
    return value ? json::value_from(*value) : json::value(nullptr);
}

json::object objective_answer(const KnowledgeBase& knowledge, const QuestObjective& goal,
                              const std::string& lang) {
    // Unknown map ids are left out of maps but kept in map_ids, so the two arrays can differ in
    // length.
    json::array maps;
    for (const auto& id : goal.map_ids)
        if (const auto* map = knowledge.map(id))
            maps.emplace_back(localized(map->names, lang));
    // An empty objective id is sent as null.
    json::object answer{{"id", goal.id.empty() ? json::value(nullptr) : json::value(goal.id)},
                        {"type", goal.type},
                        {"description", localized(goal.descriptions, lang)},
                        {"maps", std::move(maps)},
                        {"map_ids", json::value_from(goal.map_ids)},
                        {"item_ids", json::value_from(goal.item_ids)},
                        {"required_count", goal.required_count},
                        {"found_in_raid", goal.found_in_raid},
                        {"optional", goal.optional},
                        {"map_x_percent", optional_value(goal.map_x_percent)},
                        {"map_y_percent", optional_value(goal.map_y_percent)}};
    // map_floor is left out when absent, unlike the map percentages, which appear as null.
    if (goal.map_floor)
        answer["map_floor"] = *goal.map_floor;
    return answer;
}

json::object rewards_answer(const KnowledgeBase& knowledge, const QuestRewards& rewards,
                            const std::string& lang) {
    json::array items;
    for (const auto& reward : rewards.items) {
        const auto* item = knowledge.item(reward.item_id);
        // icon_url is given only for a known item with an icon seed, which are the same items
        // KnowledgeBase renders icons for.
        items.push_back(json::object{{"item_id", reward.item_id},
                                     {"name", item ? json::value(localized(item->names, lang))
                                                   : json::value(reward.item_id)},
                                     {"icon_url", item && item->icon_seed
                                                      ? json::value(knowledge.icon_url(*item))
                                                      : nullptr},
                                     {"count", json_number(reward.count)}});
    }
    json::array standing;
    for (const auto& reward : rewards.trader_standing) {
        const auto* trader = knowledge.trader(reward.trader_id);
        standing.push_back(json::object{
            {"trader_id", reward.trader_id},
            {"trader_name", trader ? localized(trader->names, lang) : reward.trader_id},
            {"standing", reward.standing}});
    }
    json::array skills;
    for (const auto& reward : rewards.skill_levels)
        skills.push_back(
            json::object{{"skill", reward.skill}, {"level", json_number(reward.level)}});
    json::array unlocks;
    for (const auto& unlock : rewards.unlocks) {
        // name prefers the trader's name. Otherwise it is the item name, which is the raw item id
        // for an unknown item. An empty item_name (no item id) is sent as null.
        const auto* item = unlock.item_id ? knowledge.item(*unlock.item_id) : nullptr;
        const auto* trader = unlock.trader_id ? knowledge.trader(*unlock.trader_id) : nullptr;
        const std::string item_name =
            item ? localized(item->names, lang) : unlock.item_id.value_or("");
        unlocks.push_back(json::object{
            {"kind", unlock.kind},
            {"id", unlock.id},
            {"item_id", optional_value(unlock.item_id)},
            {"item_name", item_name.empty() ? json::value(nullptr) : json::value(item_name)},
            {"name", trader ? json::value(localized(trader->names, lang)) : json::value(item_name)},
            {"level", optional_value(unlock.level)}});
    }
    return {{"items", std::move(items)},
            {"trader_standing", std::move(standing)},
            {"skill_levels", std::move(skills)},
            {"unlocks", std::move(unlocks)}};
}

} // namespace

json::object quest_graph(const KnowledgeBase& knowledge, const std::string& lang,
                         const std::string& mode) {
    const auto& world = knowledge.world();
    json::array nodes;
    json::array edges;
    // Nodes follow world order. mode is only echoed back as game_mode and filters nothing here.
    for (const auto& quest : world.quests) {
        const auto* trader = knowledge.trader(quest.trader_id);
        const auto* map = quest.map_id ? knowledge.map(*quest.map_id) : nullptr;
        json::array objectives;
        for (const auto& goal : quest.objectives)
            objectives.push_back(objective_answer(knowledge, goal, lang));
        // An edge is added only when the prerequisite quest exists, so prerequisites may list ids
        // that have no edge.
        for (const auto& before : quest.prerequisites)
            if (knowledge.quest(before))
                edges.push_back(json::object{{"source", before}, {"target", quest.id}});
        // trader_icon_url is built from the id even when the trader is unknown.
        nodes.push_back(json::object{
            {"id", quest.id},
            {"name", localized(quest.names, lang)},
            {"trader", trader ? localized(trader->names, lang) : quest.trader_id},
            {"trader_id", quest.trader_id},
            {"trader_icon_url", knowledge.trader_picture_url(quest.trader_id)},
            {"map", map ? json::value(localized(map->names, lang)) : json::value(nullptr)},
            {"map_id", optional_value(quest.map_id)},
            {"min_player_level", optional_value(quest.min_player_level)},
            {"experience", quest.experience},
            {"prerequisites", json::value_from(quest.prerequisites)},
            {"verification_status", quest.verification_status},
            {"objectives", std::move(objectives)},
            {"finish_rewards", rewards_answer(knowledge, quest.finish_rewards, lang)},
        });
    }
    // generated_at and game_version come from the world's import info, not from this call.
    return {{"source", world.info.source},
            {"revision", knowledge.revision()},
            {"generated_at", unix_timestamp(world.info.generated_at)},
            {"game_version", world.info.game_version},
            {"game_mode", mode},
            {"language", lang},
            {"nodes", std::move(nodes)},
            {"edges", std::move(edges)}};
}

json::array quest_guides(const KnowledgeBase& knowledge, const std::string& task_id,
                         const std::string& lang) {
    // guides() returns a copy, so the erase below leaves the knowledge base untouched.
    auto guides = knowledge.guides(task_id);
    // Falls back to English only when no guide exists in the requested language. Asking for de
    // with guides in en and fr yields just the en ones, and with no en guide either, the answer is
    // empty.
    const bool any_in_lang =
        std::ranges::any_of(guides, [&](const Guide* guide) { return guide->lang == lang; });
    const std::string wanted = any_in_lang ? lang : "en";
    std::erase_if(guides, [&](const Guide* guide) { return guide->lang != wanted; });
    // Newest first, and guides with the same updated_at keep their world order.
    std::ranges::stable_sort(guides, std::greater{}, &Guide::updated_at);
    json::array answer;
    for (const auto* guide : guides)
        answer.push_back(json::object{{"id", guide->id},
                                      {"task_id", guide->task_id},
                                      {"lang", guide->lang},
                                      {"title", guide->title},
                                      {"summary", guide->summary},
                                      {"author", guide->author},
                                      {"updated_at", unix_timestamp(guide->updated_at)}});
    return answer;
}

} // namespace nox::service
