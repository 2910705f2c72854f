// Data revisions of the world and the operations file's patches between them.
#include "data/map_briefings.hpp"
#include "data/operations_file.hpp"
#include "data/sample_world.hpp"
#include "data/weapon_presets.hpp"
#include "data/world_revisions.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

namespace nox::service {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// One trader, one map, two barter items and one quest are enough for every diff case below. i1's
// flea price of 10000 and its single trader offer of 4000 are the values the price and list cases
// edit.
World small_world() {
    World world;
    world.info = {"test-world", "1.0", 1'700'000'000};
    world.traders = {{"t1", "prapor", {{"en", "Prapor"}}}};
    world.maps = {{"m1", "customs", {{"en", "Customs"}}, "<svg/>"}};
    world.items = {
        {"i1",
         {{"en", "Bolts"}, {"ru", "Болты"}},
         {{"en", "Bolts"}},
         "Barter item",
         1,
         1,
         9000.0,
         10000.0,
         1.5,
         {{"t1", 4000}},
         std::nullopt},
        {"i2",
         {{"en", "Wire"}},
         {{"en", "Wire"}},
         "Barter item",
         1,
         1,
         5000.0,
         5000.0,
         std::nullopt,
         {},
         std::nullopt},
    };
    Quest quest;
    quest.id = "q1";
    quest.names = {{"en", "Delivery"}};
    quest.trader_id = "t1";
    quest.experience = 1200;
    world.quests = {quest};
    return world;
}

// Joins each change into one pipe-separated line with JSON-serialised old and new values. Null
// reads as null and doubles appear in boost.json's exponent form, such as 1E4.
std::vector<std::string> described(const std::vector<WorldChange>& changes) {
    std::vector<std::string> lines;
    for (const auto& change : changes)
        lines.push_back(change.file + "|" + change.category + "|" + change.entity + "|" +
                        change.property + "|" + change.kind + "|" +
                        json::serialize(change.old_value) + "|" +
                        json::serialize(change.new_value));
    return lines;
}

TEST(WorldChanges, NameWhatChangedBetweenTwoRevisions) {
    const World before = small_world();
    struct Case {
        const char* name;
        void (*edit)(World&);
        std::vector<std::string> expected;
    };
    // Each case edits a copy of before and lists the exact change lines it expects, in order.
    const std::vector<Case> cases{
        {"equal worlds", [](World&) {}, {}},
        {"a price",
         [](World& w) { w.items[0].flea_price = 12000.0; },
         {"items|Barter item|Bolts|flea_price|changed|1E4|1.2E4"}},
        {"a nested name",
         [](World& w) { w.items[0].names["ru"] = "Болтики"; },
         {"items|Barter item|Bolts|names.ru|changed|\"Болты\"|\"Болтики\""}},
        {"a member that appears",
         [](World& w) { w.items[1].change_48h_percent = -2.0; },
         {"items|Barter item|Wire|change_48h_percent|changed|null|-2E0"}},
        {"a list compared whole",
         [](World& w) { w.items[0].sell_to_traders[0].price = 4100; },
         {"items|Barter item|Bolts|sell_to_traders|changed|[{\"trader_id\":\"t1\",\"price\":4000}]|"
          "[{\"trader_id\":\"t1\",\"price\":4100}]"}},
        {"an added and a removed entity",
         [](World& w) {
             // Quests are diffed before items, so the added quest's line must come before the
             // removed item's line.
             w.items.erase(w.items.begin() + 1);
             Quest quest;
             quest.id = "q2";
             quest.names = {{"en", "Second delivery"}};
             w.quests.push_back(quest);
         },
         {"quests|quests|Second delivery||added|null|\"Second delivery\"",
          "items|Barter item|Wire||removed|\"Wire\"|null"}},
        {"map pictures are no game change",
         [](World& w) { w.maps[0].svg = "<svg>other</svg>"; },
         {}},
        {"the revision's own info is no entity", [](World& w) { w.info.game_version = "1.1"; }, {}},
    };
    // A fresh copy per case keeps edits from leaking into later cases.
    for (const auto& c : cases) {
        World after = before;
        c.edit(after);
        EXPECT_EQ(described(world_changes(before, after)), c.expected) << c.name;
    }
}

class WorldRevisionLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name in the file name keep concurrent processes and separate
        // tests from sharing a database.
        file = fs::temp_directory_path() /
               ("nox-revisions-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
        // Cleaning up before the test as well as after it removes leftovers from an interrupted
        // earlier run.
        cleanup();
    }
    void TearDown() override { cleanup(); }
    void cleanup() {
        // The -wal and -shm side files are removed along with the database file itself.
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(file.string() + suffix);
    }
    fs::path file;
};

TEST_F(WorldRevisionLogTest, KeepsTheNewestDistinctRevisionsAcrossReopening) {
    World first = small_world();
    World second = first;
    second.items[0].flea_price = 11000.0;
    World third = second;
    third.quests[0].experience = 1500;
    {
        // The log keeps two revisions and receives four record calls, one of which is refused, so
        // the oldest accepted revision must be dropped. The braces close the log before it is
        // reopened.
        auto log = open_world_revision_log(file, 2);
        ASSERT_TRUE(log) << log.error();
        EXPECT_TRUE(*(*log)->record(first, 10));
        // Prices, players and guides move hourly: they make no revision of their own.
        World priced = first;
        priced.prices.push_back({"i1", "wipe", 5, 100, "flea"});
        priced.maps[0].svg = "<svg>new picture</svg>";
        // priced differs from first only in prices and a map picture, so record reports no new
        // revision.
        EXPECT_FALSE(*(*log)->record(priced, 11));
        EXPECT_TRUE(*(*log)->record(second, 20));
        EXPECT_TRUE(*(*log)->record(third, 30));
    }
    // Reopening checks that the kept revisions were read back from the file rather than from
    // memory.
    auto log = open_world_revision_log(file, 2);
    ASSERT_TRUE(log) << log.error();
    auto kept = (*log)->revisions();
    ASSERT_TRUE(kept) << kept.error();
    ASSERT_EQ(kept->size(), 2u);
    EXPECT_EQ((*kept)[0].recorded_at, 20);
    EXPECT_EQ((*kept)[0].world.items[0].flea_price, 11000.0);
    EXPECT_EQ((*kept)[1].recorded_at, 30);
    EXPECT_EQ((*kept)[1].world.quests[0].experience, 1500);
    // The stored revision does not keep map pictures.
    EXPECT_TRUE((*kept)[1].world.maps[0].svg.empty());
    // The revision id is computed from the game content of the recorded world.
    EXPECT_EQ((*kept)[1].revision, world_revision(game_content(third)));
}

TEST(OperationsFile, HasOnePatchPerConsecutivePairNewestFirstAndHoldsBackRecentOnes) {
    const std::int64_t day = 86400;
    World first = small_world();
    World second = first;
    // second gets an http source, a new version, a time a week later and two flea price changes.
    second.info = {"https://example.org/data", "1.1", first.info.generated_at + 7 * day};
    second.items[0].flea_price = 12000.0;
    second.items[1].flea_price = 4000.0;
    World third = second;
    third.info.game_version = "1.2";
    third.info.generated_at = second.info.generated_at + 7 * day;
    third.quests[0].experience = 2000;
    World fresh = third;
    fresh.info.game_version = "1.3";
    // fresh is published 23 hours after third, and the file is generated 24 hours after third. The
    // 12-hour cutoff therefore falls 12 hours after third, so fresh's patch is withheld and the
    // other two are listed.
    fresh.info.generated_at = third.info.generated_at + day - 3600; // within the 12 h delay
    fresh.items.pop_back();
    // Every recorded_at is 0, so each published_at comes from its world's generated_at.
    const std::vector<WorldRevision> revisions{
        {"r1", 0, first}, {"r2", 0, second}, {"r3", 0, third}, {"r4", 0, fresh}};

    const auto file = operations_file(fresh, revisions, third.info.generated_at + day);
    EXPECT_EQ(file.at("schema_version").as_int64(), 1);
    EXPECT_EQ(file.at("safety_delay_hours").as_int64(), 12);
    EXPECT_EQ(file.at("withheld_recent_count").as_int64(), 1);
    const auto& patches = file.at("patches").as_array();
    ASSERT_EQ(patches.size(), 2u);
    // The newest listed patch pairs r2 with r3 and so has id 2.
    EXPECT_EQ(patches[0].at("id").as_int64(), 2);
    EXPECT_EQ(patches[0].at("version").as_string(), "1.2");
    EXPECT_EQ(patches[0].at("published_at").as_int64(), third.info.generated_at * 1000);
    // Only the quest experience counts as a change; the version change lives in info, which is not
    // diffed.
    EXPECT_EQ(patches[0].at("change_count").as_uint64(), 1u);
    EXPECT_EQ(patches[0].at("categories"), (json::object{{"quests", 1}}));
    EXPECT_EQ(patches[1].at("id").as_int64(), 1);
    EXPECT_EQ(patches[1].at("source_url").as_string(), "https://example.org/data");
    // Both flea price changes are grouped under the items' own category.
    EXPECT_EQ(patches[1].at("categories"), (json::object{{"Barter item", 2}}));
    EXPECT_EQ(patches[1].at("changes").as_array()[0].at("new").as_double(), 12000.0);

    // The hash covers the content, not the time of writing.
    const auto later = operations_file(fresh, revisions, third.info.generated_at + day + 60);
    EXPECT_EQ(later.at("content_sha256"), file.at("content_sha256"));
    EXPECT_NE(later.at("generated_at"), file.at("generated_at"));
    // third still has i2 among its items, so the content and its hash differ.
    EXPECT_NE(operations_file(third, revisions, third.info.generated_at + day).at("content_sha256"),
              file.at("content_sha256"));
}

TEST(OperationsFile, OffersEveryPresetWithItsWeaponAndPartsAmongTheItems) {
    // With no revisions the patch list is empty.
    const auto file = operations_file(small_world(), {}, 1'800'000'000);
    EXPECT_TRUE(file.at("patches").as_array().empty());
    std::map<std::string, std::string> categories;
    for (const auto& item : file.at("items").as_array())
        categories[std::string(item.at("id").as_string())] = item.at("category").as_string();
    EXPECT_EQ(categories.at("i1"), "Barter item");
    const auto& presets = file.at("weapon_presets").as_array();
    ASSERT_EQ(presets.size(), weapon_presets().size());
    for (const auto& preset : presets) {
        // Each preset's base_id must be listed among the items with category weapon.
        EXPECT_EQ(categories.at(std::string(preset.at("base_id").as_string())), "weapon");
        for (const auto& part : preset.at("parts").as_array())
            EXPECT_TRUE(categories.contains(std::string(part.at("item_id").as_string())));
    }
}

TEST(OperationsFile, SampleWorldHistoryGivesAPatchPerUpdate) {
    const std::int64_t anchor = 1'796'083'200;
    std::vector<WorldRevision> revisions;
    // Each historical world becomes a revision stamped with its own generation time, and the
    // current world is appended at the anchor.
    for (auto& world : sample_world_history(anchor))
        revisions.push_back({world_revision(world), world.info.generated_at, std::move(world)});
    const World current = generate_sample_world(anchor);
    revisions.push_back({world_revision(current), anchor, current});
    const auto file = operations_file(current, revisions, anchor + 86400);
    const auto& patches = file.at("patches").as_array();
    ASSERT_EQ(patches.size(), 3u);
    for (const auto& patch : patches) {
        // Each patch is expected to span more than one category and to add exactly two items.
        EXPECT_GT(patch.at("categories").as_object().size(), 1u);
        std::size_t added = 0;
        for (const auto& change : patch.at("changes").as_array())
            added += change.at("kind") == "added" && change.at("file") == "items";
        EXPECT_EQ(added, 2u) << json::serialize(patch.at("version"));
    }
}

TEST(OperationsFile, MapsCarryTheWorldLayerFilesBriefingAndEmptyListsWhereNothingIsKnown) {
    // m1 has a full briefing plus an extra floor_layers member. m2 has no names, players or
    // briefing.
    const auto maps = briefing_maps(R"({"schema_version": 1, "maps": [
        {"id": "m1", "normalized_name": "factory", "names": {"en": "Factory", "ru": "Завод"},
         "raid_duration_min": 20, "players": "7-8", "extracts": [], "floor_layers": [],
         "briefing": {"extracts": [{"name_key": "gate-0", "names": {"en": "Gate 0"},
                                    "faction": "pmc", "requires_power": true, "position": null}],
                      "bosses": [{"id": "Tagilla", "chance": 0.5, "positions": []}],
                      "hazards": []}},
        {"id": "m2", "normalized_name": "icebreaker", "raid_duration_min": null}]})");
    ASSERT_TRUE(maps.has_value()) << maps.error();
    const auto file = operations_file(small_world(), {}, 1'800'000'000, *maps);
    const auto& listed = file.at("maps").as_array();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].at("raid_duration_min").as_int64(), 20);
    EXPECT_EQ(listed[0].at("names").at("ru").as_string(), "Завод");
    EXPECT_EQ(listed[0].at("extracts").at(0).at("requires_power"), true);
    EXPECT_EQ(listed[0].at("bosses").at(0).at("chance").as_double(), 0.5);
    // Members outside the copied set do not reach the file.
    EXPECT_FALSE(listed[0].as_object().contains("floor_layers"));
    EXPECT_TRUE(listed[1].at("names").is_null());
    EXPECT_EQ(listed[1].at("players"), nullptr);
    for (const char* list : {"extracts", "bosses", "hazards"})
        EXPECT_TRUE(listed[1].at(list).as_array().empty()) << list;
    // The maps are part of the hashed content, so adding them changes the hash.
    EXPECT_NE(file.at("content_sha256"),
              operations_file(small_world(), {}, 1'800'000'000).at("content_sha256"));

    // Each text fails a different check: it cannot be parsed, is not an object, has the wrong
    // version, has a map without an id, or has a bosses value that is not a list.
    for (const char* wrong :
         {"", "[]", R"({"schema_version": 2, "maps": []})",
          R"({"schema_version": 1, "maps": [{"names": {}}]})",
          R"({"schema_version": 1, "maps": [{"id": "m", "briefing": {"bosses": 1}}]})"})
        EXPECT_FALSE(briefing_maps(wrong).has_value()) << wrong;
}

} // namespace
} // namespace nox::service
