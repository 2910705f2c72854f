/*
 * Turns the text of a world-layer JSON file into a list of map briefings. It parses the text,
 * checks for schema version 1 and a maps array, then copies a fixed set of members and the three
 * briefing lists from each map. Any parse or shape problem stops the whole run with a message
 * instead of skipping that map.
 */
#include "data/map_briefings.hpp"

#include <string>

namespace nox::service {

namespace json = boost::json;

std::expected<json::array, std::string> briefing_maps(std::string_view world_layers) {
    boost::system::error_code error;
    const json::value file = json::parse(world_layers, error);
    const json::object* root = error ? nullptr : file.if_object();
    const json::value* maps = root ? root->if_contains("maps") : nullptr;
    // A parse error leaves root null. As a result, bad JSON, a non-object, another version and a
    // missing or non-array maps member all get the same refusal.
    if (!root || !root->contains("schema_version") || root->at("schema_version") != 1 || !maps ||
        !maps->is_array())
        return std::unexpected("not a world-layer file of schema version 1");
    json::array briefings;
    for (const auto& entry : maps->as_array()) {
        const json::object* map = entry.if_object();
        if (!map || !map->contains("id") || !map->at("id").is_string())
            return std::unexpected("a map of the world-layer file has no id");
        json::object briefing{{"id", map->at("id")}};
        for (const char* member : {"normalized_name", "names", "raid_duration_min", "players"})
            briefing[member] = map->contains(member) ? map->at(member) : json::value(nullptr);
        const json::value* facts = map->if_contains("briefing");
        for (const char* list : {"extracts", "bosses", "hazards"}) {
            const json::value* known =
                facts && facts->is_object() ? facts->as_object().if_contains(list) : nullptr;
            // A missing briefing or list becomes an empty array. A list that is present but is not
            // an array is refused.
            if (known && !known->is_array())
                return std::unexpected(std::string("a map briefing's ") + list + " is not a list");
            briefing[list] = known ? *known : json::array();
        }
        briefings.push_back(std::move(briefing));
    }
    return briefings;
}

} // namespace nox::service
