/*
 * Turns a folder of community dump JSON files into a World. Reader wraps one parsed value with its
 * path, such as tasks.json[3].objectives[0].count, and throws Malformed naming that path on any
 * wrong shape or range. Importer walks the files in a fixed order, filling its world and
 * collecting every item id that rows reference; finish then adds the referenced items no item list
 * described. import_community_folder catches Malformed and filesystem errors and turns them into
 * one message, so a fault in any file yields no world. Map pictures are attached last, only from
 * the folder the caller gave.
 */
#include "data/community_import.hpp"

#include "data/names.hpp"
#include "support/files.hpp"

#include <algorithm>
#include <boost/json.hpp>
#include <cctype>
#include <fmt/format.h>
#include <set>

namespace nox::service {

namespace json = boost::json;

namespace {

// A fault in a file: where it is and what is wrong.
struct Malformed {
    // The path of the faulty value, e.g. "traders.json[0].id", or just the file name for
    // whole-file faults.
    std::string where;
    // The fault text; import_community_folder joins it to where as "where: what".
    std::string what;
};

// Holds a reference to the value, so the parsed document must outlive every Reader made from it.
// Each accessor returns the typed content or throws.
class Reader {
  public:
    Reader(const json::value& value, std::string where) : value_(value), where_(std::move(where)) {}

    [[noreturn]] void fail(const std::string& what) const { throw Malformed{where_, what}; }

    const json::object& object() const {
        if (!value_.is_object())
            fail("expected an object");
        return value_.get_object();
    }
    const json::array& array() const {
        if (!value_.is_array())
            fail("expected a list");
        return value_.get_array();
    }
    // The child path appends ".name"; a missing member is reported at the parent's path, e.g.
    // "traders.json.data: member "traders" is missing".
    Reader member(std::string_view name) const {
        const auto* found = object().if_contains(name);
        if (!found)
            fail(fmt::format("member \"{}\" is missing", name));
        return {*found, where_ + "." + std::string(name)};
    }
    // A null member counts as absent, so "map": null leaves the quest without a map.
    std::optional<Reader> optional_member(std::string_view name) const {
        const auto* found = object().if_contains(name);
        if (!found || found->is_null())
            return std::nullopt;
        return Reader{*found, where_ + "." + std::string(name)};
    }
    std::string text() const {
        if (!value_.is_string())
            fail("expected a text");
        return std::string(value_.get_string());
    }
    // The game's ids are 24 hexadecimal digits; the community data joins several with "-"
    // for offers and levels (74 characters for an offer unlock).
    std::string game_id() const {
        // Letters, digits, - and _ only, 1 to 160 bytes: a text such as "../etc" is refused, while
        // an offer id of three joined ids passes.
        auto id = text();
        if (id.empty() || id.size() > 160 || !std::ranges::all_of(id, [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
            }))
            fail("expected an id (letters, digits, - and _)");
        return id;
    }
    double number() const {
        if (!value_.is_number())
            fail("expected a number");
        // Integers, unsigned integers and doubles all convert to double here.
        return value_.to_number<double>();
    }
    // Counts may be fractions (part of a stack or of a resource), never zero or less.
    double count() const {
        const double value = number();
        // Written as a negation so zero and every negative count fail; 0.25 passes.
        if (!(value > 0))
            fail("expected a count above zero");
        return value;
    }
    std::int64_t integer() const {
        const double value = number();
        // Whole means the value survives a trip through int64 unchanged: 3.0 passes, 2.5 fails.
        if (value != static_cast<double>(static_cast<std::int64_t>(value)))
            fail("expected a whole number");
        return static_cast<std::int64_t>(value);
    }
    bool boolean() const {
        if (!value_.is_bool())
            fail("expected true or false");
        return value_.get_bool();
    }
    // Each row's path carries its index, e.g. barters.json[0].requiredItems[0].
    template <typename F> void each(F&& visit) const {
        const auto& rows = array();
        for (std::size_t i = 0; i < rows.size(); ++i)
            visit(Reader{rows[i], fmt::format("{}[{}]", where_, i)});
    }

  private:
    const json::value& value_;
    std::string where_;
};

// Absent or null gives nullopt; a present member that is not a text still throws.
std::optional<std::string> optional_text(const Reader& reader, std::string_view name) {
    auto member = reader.optional_member(name);
    return member ? std::optional<std::string>(member->text()) : std::nullopt;
}

// The rows of a dump file: a top-level list, or the list under data.<name>.
struct DumpFile {
    std::string name;
    json::value document;

    Reader rows() const {
        if (document.is_array())
            return {document, name};
        const Reader top{document, name};
        return top.member("data").member(std::filesystem::path(name).stem().string());
    }
};

// Far above what a dump file or a map picture of the community data holds.
constexpr std::size_t max_dump_file_bytes = 512 * 1024 * 1024;
constexpr std::size_t max_map_picture_bytes = 64 * 1024 * 1024;

// A missing optional file gives nullopt. A missing required file, a file read_whole_file refuses,
// or text that is not JSON throws Malformed named after the file.
std::optional<DumpFile> read_dump_file(const std::filesystem::path& folder, const std::string& name,
                                       bool required) {
    const auto path = folder / name;
    if (!std::filesystem::exists(path)) {
        if (required)
            throw Malformed{name, "the file is missing"};
        return std::nullopt;
    }
    const auto text = read_whole_file(path, max_dump_file_bytes);
    if (!text)
        throw Malformed{name, "the file cannot be read"};
    boost::system::error_code error;
    auto document = json::parse(*text, error);
    if (error)
        throw Malformed{name, "not valid JSON: " + error.message()};
    return DumpFile{name, std::move(document)};
}

// State builds up across calls: known_items_ keeps the first item per id, referenced_ collects
// each item id rows name with its first name. finish must run after the last file so referenced
// items get entries.
class Importer {
  public:
    World world;

    void traders(const DumpFile& file) {
        // Names are kept in English only; normalizedName falls back to the display name.
        file.rows().each([&](const Reader& row) {
            const auto name = row.member("name").text();
            world.traders.push_back({row.member("id").game_id(),
                                     optional_text(row, "normalizedName").value_or(name),
                                     {{"en", name}}});
        });
    }

    void maps(const DumpFile& file) {
        file.rows().each([&](const Reader& row) {
            const auto name = row.member("name").text();
            world.maps.push_back({row.member("id").game_id(),
                                  optional_text(row, "normalizedName").value_or(name),
                                  {{"en", name}},
                                  {}});
        });
    }

    void items(const DumpFile& file) {
        file.rows().each([&](const Reader& row) {
            Item item;
            item.id = row.member("id").game_id();
            item.names = {{"en", row.member("name").text()}};
            if (auto short_name = optional_text(row, "shortName"))
                item.short_names = {{"en", *short_name}};
            // Sizes below 1 are raised to 1, so a width of 0 stores 1; a fractional size is
            // refused by integer().
            for (const auto* size : {"width", "height"})
                if (auto member = row.optional_member(size))
                    (std::string_view(size) == "width" ? item.width : item.height) =
                        std::max<std::int64_t>(1, member->integer());
            if (auto price = row.optional_member("avg24hPrice"))
                item.avg_24h_price = price->number();
            if (auto price = row.optional_member("lastLowPrice"))
                item.flea_price = price->number();
            // An id given twice in items.json keeps its first row.
            remember_item(std::move(item));
        });
    }

    void tasks(const DumpFile& file) {
        // Fresh per call, so duplicates are sought within one tasks file.
        std::set<std::string> seen;
        file.rows().each([&](const Reader& row) {
            Quest quest;
            const auto id = row.member("id");
            quest.id = id.game_id();
            // Reported at the second row's id, e.g. "tasks.json[1].id: quest id q1 appears twice".
            if (!seen.insert(quest.id).second)
                id.fail(fmt::format("quest id {} appears twice", quest.id));
            quest.names = {{"en", row.member("name").text()}};
            quest.trader_id = row.member("trader").member("id").game_id();
            if (auto map = row.optional_member("map"))
                quest.map_id = map->member("id").game_id();
            if (auto level = row.optional_member("minPlayerLevel"))
                quest.min_player_level = level->integer();
            if (auto experience = row.optional_member("experience"))
                quest.experience = experience->integer();
            if (auto requirements = row.optional_member("taskRequirements"))
                requirements->each([&](const Reader& requirement) {
                    const auto before = requirement.member("task").member("id");
                    quest.prerequisites.push_back(before.game_id());
                    // Compared with the quest's own id, at the path of that requirement's task id.
                    if (quest.prerequisites.back() == quest.id)
                        before.fail("a quest cannot require itself");
                });
            // Set false by any hand-over or find objective listing no items; such a quest is
            // stored as partial.
            bool complete = true;
            row.member("objectives").each([&](const Reader& objective) {
                QuestObjective goal;
                goal.id = objective.member("id").game_id();
                goal.type = objective.member("type").text();
                goal.descriptions = {{"en", objective.member("description").text()}};
                if (auto optional = objective.optional_member("optional"))
                    goal.optional = optional->boolean();
                if (auto maps = objective.optional_member("maps"))
                    maps->each([&](const Reader& map) {
                        goal.map_ids.push_back(map.member("id").game_id());
                    });
                if (auto count = objective.optional_member("count"))
                    goal.required_count = std::max<std::int64_t>(1, count->integer());
                if (auto fir = objective.optional_member("foundInRaid"))
                    goal.found_in_raid = fir->boolean();
                if (auto items = objective.optional_member("items"))
                    items->each(
                        [&](const Reader& item) { goal.item_ids.push_back(item_reference(item)); });
                if ((goal.type == "giveItem" || goal.type == "findItem") && goal.item_ids.empty())
                    complete = false;
                quest.objectives.push_back(std::move(goal));
            });
            quest.verification_status = complete ? "verified" : "partial";
            if (auto rewards = row.optional_member("finishRewards"))
                quest.finish_rewards = finish_rewards(*rewards);
            world.quests.push_back(std::move(quest));
        });
    }

    // The flag picks trader versus workbench station for the maker and barters versus crafts for
    // the target list; both need requiredItems and rewardItems.
    void exchanges(const DumpFile& file, bool barters) {
        file.rows().each([&](const Reader& row) {
            Exchange exchange;
            exchange.id = row.member("id").game_id();
            if (barters)
                exchange.trader_id = row.member("trader").member("id").game_id();
            else
                exchange.station = row.member("station").member("name").text();
            if (auto level = row.optional_member("level"))
                exchange.level = level->integer();
            if (auto unlock = row.optional_member("taskUnlock"))
                exchange.task_unlock_id = unlock->member("id").game_id();
            exchange.required = counts(row.member("requiredItems"));
            exchange.rewards = counts(row.member("rewardItems"));
            (barters ? world.barters : world.crafts).push_back(std::move(exchange));
        });
    }

    void hideout(const DumpFile& file) {
        file.rows().each([&](const Reader& row) {
            HideoutStation station{
                row.member("id").game_id(), {{"en", row.member("name").text()}}, {}};
            // Levels are kept in file order; a level without itemRequirements requires nothing.
            row.member("levels").each([&](const Reader& level) {
                HideoutLevel built;
                built.level = level.member("level").integer();
                if (auto required = level.optional_member("itemRequirements"))
                    built.required = counts(*required);
                station.levels.push_back(std::move(built));
            });
            world.hideout.push_back(std::move(station));
        });
    }

    // Every item the data names but no item list describes becomes a plain 1 × 1 item.
    void finish() {
        // The name is the first seen for that id, or the id itself when no referencing row named
        // it; items.json entries already known are left as they were.
        for (auto& [id, name] : referenced_)
            if (!known_items_.contains(id))
                remember_item(Item{id, {{"en", name}}, {}, "", 1, 1, {}, {}, {}, {}, {}});
    }

  private:
    // Returns nothing on a duplicate id: the first item stays.
    void remember_item(Item item) {
        if (known_items_.insert(item.id).second)
            world.items.push_back(std::move(item));
    }

    // emplace leaves an existing entry, so the first name seen for an id wins.
    std::string item_reference(const Reader& item) {
        auto id = item.member("id").game_id();
        if (auto name = optional_text(item, "name"))
            referenced_.emplace(id, *name);
        else
            referenced_.emplace(id, id);
        return id;
    }

    std::vector<ItemCount> counts(const Reader& list) {
        std::vector<ItemCount> counts;
        list.each([&](const Reader& row) {
            const auto count = row.optional_member("count");
            // A missing count means 1; a present one must be above zero, fractions allowed, e.g.
            // 0.25 of a stack.
            counts.push_back({item_reference(row.member("item")), count ? count->count() : 1});
        });
        return counts;
    }

    // Every reward list is optional; offer, trader and craft unlocks go into one list told apart
    // by their first field.
    QuestRewards finish_rewards(const Reader& rewards) {
        QuestRewards result;
        if (auto items = rewards.optional_member("items"))
            result.items = counts(*items);
        if (auto standing = rewards.optional_member("traderStanding"))
            standing->each([&](const Reader& row) {
                result.trader_standing.push_back(
                    {row.member("trader").member("id").game_id(), row.member("standing").number()});
            });
        if (auto skills = rewards.optional_member("skillLevelReward"))
            skills->each([&](const Reader& row) {
                result.skill_levels.push_back(
                    {row.member("name").text(), row.member("level").number()});
            });
        if (auto offers = rewards.optional_member("offerUnlock"))
            offers->each([&](const Reader& row) {
                // The offer's item goes through item_reference, so it becomes a plain item if no
                // item list describes it.
                UnlockReward unlock{"offer",
                                    row.member("id").game_id(),
                                    item_reference(row.member("item")),
                                    {},
                                    {}};
                if (auto trader = row.optional_member("trader"))
                    unlock.trader_id = trader->member("id").game_id();
                if (auto level = row.optional_member("level"))
                    unlock.level = level->integer();
                result.unlocks.push_back(std::move(unlock));
            });
        if (auto traders = rewards.optional_member("traderUnlock"))
            traders->each([&](const Reader& row) {
                const auto id = row.member("id").game_id();
                // The trader's id fills both the unlock id and its trader.
                result.unlocks.push_back({"trader", id, {}, id, {}});
            });
        if (auto crafts = rewards.optional_member("craftUnlock"))
            crafts->each([&](const Reader& row) {
                result.unlocks.push_back({"craft", row.member("id").game_id(), {}, {}, {}});
            });
        return result;
    }

    // Ids already placed in world.items.
    std::set<std::string> known_items_;
    // Item id to the name the first referencing row gave, ordered by id.
    std::map<std::string, std::string> referenced_;
};

// The first candidate holding tasks.json wins: the folder itself, then data/latest, then
// community-api-dump/data/latest.
std::optional<std::filesystem::path> dump_folder(const std::filesystem::path& folder) {
    for (const auto& candidate :
         {folder, folder / "data" / "latest", folder / "community-api-dump" / "data" / "latest"})
        if (std::filesystem::exists(candidate / "tasks.json"))
            return candidate;
    return std::nullopt;
}

// Pictures come from the folder given to the import and nowhere else, and never through a
// symbolic link: the service serves them to every origin.
void attach_map_pictures(World& world, const std::filesystem::path& folder) {
    const auto pictures = folder / "community-svg-maps";
    // symlink_status does not follow links, so a picture folder that is itself a link is skipped.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(pictures)))
        return;
    for (const auto& entry : std::filesystem::directory_iterator(pictures)) {
        // is_regular_file follows a link to its target, so the is_symlink check is what leaves
        // linked files out.
        if (entry.path().extension() != ".svg" || !entry.is_regular_file() || entry.is_symlink())
            continue;
        // One file may serve several maps: every map whose normalized name or English name
        // normalizes to the file's stem gets it. A file that cannot be read is skipped.
        const auto stem = normalized_name(entry.path().stem().string());
        for (auto& map : world.maps)
            if (normalized_name(map.normalized_name) == stem ||
                normalized_name(localized(map.names, "en")) == stem)
                if (auto svg = read_whole_file(entry.path(), max_map_picture_bytes))
                    map.svg = std::move(*svg);
    }
}

} // namespace

// Seasons are copied whole. The set holds views into imported.items, which are not changed while
// it lives; price points survive only for item ids the import still has.
void keep_market_history(const World& before, World& imported) {
    imported.seasons = before.seasons;
    std::set<std::string_view> items;
    for (const auto& item : imported.items)
        items.insert(item.id);
    for (const auto& point : before.prices)
        if (items.contains(point.item_id))
            imported.prices.push_back(point);
}

// Traders and maps come first, quest files next, then the optional exchanges and hideout; finish
// runs after all of them so every reference is seen.
std::expected<World, std::string> import_community_folder(const std::filesystem::path& folder) {
    const auto dump = dump_folder(folder);
    if (!dump)
        return std::unexpected(
            fmt::format("{} holds no tasks.json (nor data/latest/tasks.json)", folder.string()));
    try {
        Importer importer;
        importer.traders(*read_dump_file(*dump, "traders.json", true));
        importer.maps(*read_dump_file(*dump, "maps.json", true));
        if (auto items = read_dump_file(*dump, "items.json", false))
            importer.items(*items);
        importer.tasks(*read_dump_file(*dump, "tasks.json", true));
        if (auto barters = read_dump_file(*dump, "barters.json", false))
            importer.exchanges(*barters, true);
        if (auto crafts = read_dump_file(*dump, "crafts.json", false))
            importer.exchanges(*crafts, false);
        if (auto hideout = read_dump_file(*dump, "hideout.json", false))
            importer.hideout(*hideout);
        importer.finish();
        World world = std::move(importer.world);
        world.info.source = "community-import";
        world.info.game_version = "community dump";
        if (auto meta = read_dump_file(*dump, "_meta.json", false)) {
            const Reader top{meta->document, meta->name};
            // Only the first ten characters of snapshot_at are kept; a shorter text is kept whole.
            if (auto snapshot = optional_text(top, "snapshot_at"))
                world.info.game_version = "community dump " + snapshot->substr(0, 10);
        }
        // Checked after all files parse, so an empty but valid quest list is still refused.
        if (world.quests.empty())
            return std::unexpected("tasks.json holds no quests");
        // Pictures come from the folder given, not the dump folder found inside it, so importing
        // the dump folder directly attaches none.
        attach_map_pictures(world, folder);
        return world;
    } catch (const Malformed& fault) {
        return std::unexpected(fmt::format("{}: {}", fault.where, fault.what));
    } catch (const std::filesystem::filesystem_error& error) {
        return std::unexpected(error.what());
    }
}

} // namespace nox::service
