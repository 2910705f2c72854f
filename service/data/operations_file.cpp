/*
 * Builds the interface's operations file from the newest world and its revision history.
 * world_changes diffs each entity table of two worlds through table_changes. table_changes matches
 * rows by id, flattens them into dotted member paths and emits added, changed and removed records.
 * patch_json wraps one consecutive pair's changes with per-category counts and publication data.
 * operations_file walks the revisions newest first and holds back patches inside the safety delay.
 * It then joins items, presets and the given maps, and hashes that content before adding the
 * timestamped header.
 */
#include "data/operations_file.hpp"

#include "accounts/credentials.hpp"
#include "data/weapon_presets.hpp"

#include <algorithm>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <map>
#include <set>

namespace nox::service {

namespace json = boost::json;

namespace {

// Nested members become "outer.inner"; lists stay whole, so a reordered list is one change.
void flatten(const json::object& object, const std::string& prefix,
             std::map<std::string, json::value>& into) {
    // Only objects are descended into: key ru under names becomes names.ru. Arrays and scalars are
    // stored whole as leaves.
    for (const auto& [key, value] : object) {
        const std::string name = prefix + std::string(key);
        if (value.is_object())
            flatten(value.as_object(), name + ".", into);
        else
            into[name] = value;
    }
}

// Returns the English name if there is one, otherwise the id, otherwise an empty string.
std::string entity_name(const json::object& row) {
    if (const auto* names = row.if_contains("names"); names && names->is_object())
        if (const auto* english = names->as_object().if_contains("en");
            english && english->is_string())
            return std::string(english->as_string());
    if (const auto* id = row.if_contains("id"); id && id->is_string())
        return std::string(id->as_string());
    return {};
}

// Each row is converted with value_from and matched by its string id, so every row type must
// serialise to an object with a string id. Changes are appended in a set order. Added rows and
// changed members come while walking after, with the members of one row in sorted path order.
// Removed rows come last, in id order.
template <typename Row>
void table_changes(const std::string& file, const std::vector<Row>& before,
                   const std::vector<Row>& after, std::vector<WorldChange>& changes) {
    // Rows with a string category are grouped under that category. All others are grouped under
    // the table name, such as quests.
    const auto category = [&](const json::object& row) {
        if (const auto* value = row.if_contains("category"); value && value->is_string())
            return std::string(value->as_string());
        return file;
    };
    std::map<std::string, json::object> old_rows;
    for (const auto& row : before) {
        auto value = json::value_from(row);
        // If before holds a duplicate id, emplace keeps the first row with it.
        old_rows.emplace(std::string(value.at("id").as_string()), std::move(value.as_object()));
    }
    std::set<std::string> seen;
    for (const auto& row : after) {
        const auto value = json::value_from(row);
        const auto& object = value.as_object();
        const std::string id(object.at("id").as_string());
        seen.insert(id);
        const auto old = old_rows.find(id);
        if (old == old_rows.end()) {
            changes.push_back({file, category(object), entity_name(object), "", "added", nullptr,
                               json::string(entity_name(object))});
            continue;
        }
        // The union of both rows' paths is compared, and a path missing on one side counts as
        // null. So a member that appears reads as changed from null, while null on one side and
        // missing on the other is no change.
        std::map<std::string, json::value> old_members, new_members;
        flatten(old->second, "", old_members);
        flatten(object, "", new_members);
        std::set<std::string> names;
        for (const auto& [name, member] : old_members)
            names.insert(name);
        for (const auto& [name, member] : new_members)
            names.insert(name);
        for (const auto& name : names) {
            const auto was = old_members.find(name);
            const auto now = new_members.find(name);
            const json::value old_value = was == old_members.end() ? nullptr : was->second;
            const json::value new_value = now == new_members.end() ? nullptr : now->second;
            if (old_value != new_value)
                changes.push_back({file, category(object), entity_name(object), name, "changed",
                                   old_value, new_value});
        }
    }
    // Any old id never met in after is reported as removed, with its name as the old value.
    for (const auto& [id, object] : old_rows)
        if (!seen.contains(id))
            changes.push_back({file, category(object), entity_name(object), "", "removed",
                               json::string(entity_name(object)), nullptr});
}

// Returns the highest offer, or no value at all when no trader buys the item, rather than zero.
std::optional<double> best_trader_price(const Item& item) {
    std::optional<double> best;
    for (const auto& offer : item.sell_to_traders)
        best = std::max(best.value_or(0), static_cast<double>(offer.price));
    return best;
}

json::value optional_number(const std::optional<double>& number) {
    return number ? json::value(*number) : json::value(nullptr);
}

// World items come first, with their prices. known holds every listed id, so a preset part that
// the world already has, or that several presets share, is listed only once.
json::array items_json(const World& world) {
    json::array items;
    std::set<std::string_view> known;
    for (const auto& item : world.items) {
        known.insert(item.id);
        items.push_back(json::object{
            {"id", item.id},
            {"name", localized(item.names, "en")},
            {"short_name", localized(item.short_names, "en")},
            {"icon_url", nullptr},
            {"category", item.category},
            {"caliber", nullptr},
            {"width", item.width},
            {"height", item.height},
            {"avg_24h_price", optional_number(item.avg_24h_price)},
            {"flea_price", optional_number(item.flea_price)},
            {"best_trader_price", optional_number(best_trader_price(item))},
            {"change_48h_percent", optional_number(item.change_48h_percent)},
        });
    }
    // Weapons and parts of the presets the world does not describe come from the facts, without
    // prices.
    for (const auto& preset : weapon_presets())
        for (const auto& part : preset.parts)
            if (known.insert(part.id).second)
                items.push_back(json::object{
                    {"id", part.id},
                    {"name", part.name},
                    {"short_name", part.short_name},
                    {"icon_url", nullptr},
                    {"category", part.category},
                    {"caliber",
                     part.caliber.empty() ? json::value(nullptr) : json::value(part.caliber)},
                    {"width", part.width},
                    {"height", part.height},
                    {"avg_24h_price", nullptr},
                    {"flea_price", nullptr},
                    {"best_trader_price", nullptr},
                    {"change_48h_percent", nullptr},
                });
    return items;
}

json::array presets_json() {
    json::array presets;
    for (const auto& preset : weapon_presets()) {
        json::array parts;
        for (const auto& part : preset.parts)
            parts.push_back(json::object{{"item_id", part.id}, {"count", part.count}});
        // base_id comes from the preset's first part.
        presets.push_back(json::object{{"id", preset.id},
                                       {"name", preset.name},
                                       {"append_name", preset.append_name},
                                       {"default", preset.is_default},
                                       {"base_id", preset.parts.front().id},
                                       {"parts", std::move(parts)}});
    }
    return presets;
}

json::object patch_json(std::int64_t id, const WorldRevision& before, const WorldRevision& after) {
    const auto changes = world_changes(before.world, after.world);
    json::object categories;
    json::array listed;
    for (const auto& change : changes) {
        // The first change of a category sets its count to 1, and each later one adds 1.
        if (auto* count = categories.if_contains(change.category))
            count->as_int64() += 1;
        else
            categories[change.category] = 1;
        listed.push_back(json::object{{"file", change.file},
                                      {"category", change.category},
                                      {"entity", change.entity},
                                      {"property", change.property},
                                      {"kind", change.kind},
                                      {"old", change.old_value},
                                      {"new", change.new_value}});
    }
    const auto& info = after.world.info;
    // published_at falls back to the revision's recorded time when the world has no generation
    // time. It is given in milliseconds, so 1'700'000'000 s becomes 1'700'000'000'000.
    const std::int64_t published = info.generated_at > 0 ? info.generated_at : after.recorded_at;
    return {{"id", id},
            {"version", info.game_version.empty() ? after.revision : info.game_version},
            {"published_at", published * 1000},
            {"change_count", changes.size()},
            {"source_url", info.source.starts_with("http") ? info.source : std::string()},
            {"categories", std::move(categories)},
            {"changes", std::move(listed)}};
}

} // namespace

// Tables are compared in this fixed order, which is also the order of the result. Maps are
// compared through game_content rather than directly.
std::vector<WorldChange> world_changes(const World& before, const World& after) {
    std::vector<WorldChange> changes;
    table_changes("traders", before.traders, after.traders, changes);
    table_changes("maps", game_content(before).maps, game_content(after).maps, changes);
    table_changes("quests", before.quests, after.quests, changes);
    table_changes("items", before.items, after.items, changes);
    table_changes("barters", before.barters, after.barters, changes);
    table_changes("crafts", before.crafts, after.crafts, changes);
    table_changes("hideout", before.hideout, after.hideout, changes);
    return changes;
}

json::object operations_file(const World& world, const std::vector<WorldRevision>& revisions,
                             std::int64_t generated_at, json::array maps,
                             std::int64_t safety_delay_hours) {
    // The cutoff is in milliseconds. With generation time G and the default 12 hours, any patch
    // published after (G − 43200)·1000 is held back.
    const std::int64_t held_after_ms = (generated_at - safety_delay_hours * 3600) * 1000;
    json::array patches;
    std::int64_t withheld = 0;
    // index runs from size−1 down to 1, so each patch pairs revisions index−1 and index, newest
    // first, and takes the newer revision's index as its id. With fewer than two revisions the
    // body never runs.
    for (std::size_t index = revisions.size(); index-- > 1;) {
        auto patch =
            patch_json(static_cast<std::int64_t>(index), revisions[index - 1], revisions[index]);
        if (patch.at("published_at").as_int64() > held_after_ms)
            ++withheld;
        else
            patches.push_back(std::move(patch));
    }
    const std::string& source = world.info.source;
    // Only this object is hashed. The delay, the withheld count and the maps are all part of it,
    // so changing any of them changes the hash.
    json::object content{
        {"sources", json::object{{"items", source},
                                 {"patches", fmt::format("{} (data revisions)", source)},
                                 {"world", source},
                                 {"presets", "nox-kestrel weapon preset facts"}}},
        {"safety_delay_hours", safety_delay_hours},
        {"withheld_recent_count", withheld},
        {"items", items_json(world)},
        {"weapon_presets", presets_json()},
        {"patches", std::move(patches)},
        {"maps", std::move(maps)},
    };
    // The hash covers the serialised content before the header is merged in, so schema_version and
    // generated_at never affect it.
    json::object file{
        {"schema_version", 1},
        {"generated_at",
         fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", fmt::gmtime(static_cast<std::time_t>(generated_at)))},
        {"content_sha256", sha256_hex(json::serialize(content))},
    };
    // The content members are moved into the header after hashing, and content is not used again.
    for (auto& [key, value] : content)
        file[key] = std::move(value);
    return file;
}

} // namespace nox::service
