// Import of a community-format folder into the store: all or nothing.
#include "data/community_import.hpp"
#include "data/sample_world.hpp"
#include "data/world_revisions.hpp"
#include "store/store.hpp"
#include "test_client.hpp"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

namespace nox::service {
namespace {

namespace fs = std::filesystem;

// Each test works in a folder named after the process id and the test, wiped first, holding a
// minimal valid dump under community-api-dump/data/latest and one map picture. Tests call SetUp
// again to restore every file after breaking one.
class CommunityImportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("nox-import-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        dump = folder / "community-api-dump" / "data" / "latest";
        fs::create_directories(dump);
        fs::create_directories(folder / "community-svg-maps");
        // No items.json is written: every item the world ends with is made by finish from
        // references.
        write(dump / "traders.json",
              R"([{"id":"54cb50c76803fa8b248b4571","name":"Prapor","normalizedName":"prapor"}])");
        write(dump / "maps.json",
              R"([{"id":"56f40101d2720b2a4d8b45d6","name":"Customs","normalizedName":"customs"}])");
        // Second has a giveItem objective without items, so it imports as partial, and a null map
        // to show that null counts as absent.
        write(dump / "tasks.json", R"([
          {"id":"aaaaaaaaaaaaaaaaaaaaaaa1","name":"First","experience":1200,"minPlayerLevel":1,
           "trader":{"id":"54cb50c76803fa8b248b4571","name":"Prapor"},
           "map":{"id":"56f40101d2720b2a4d8b45d6","name":"Customs"},"taskRequirements":[],
           "objectives":[{"id":"bbbbbbbbbbbbbbbbbbbbbbb1","type":"visit","description":"Go there","optional":false,
                          "maps":[{"id":"56f40101d2720b2a4d8b45d6","name":"Customs"}]}],
           "finishRewards":{"items":[{"count":5000,"item":{"id":"5449016a4bdc2d6f028b456f","name":"Roubles"}}],
                            "traderStanding":[{"standing":0.02,"trader":{"id":"54cb50c76803fa8b248b4571","name":"Prapor"}}],
                            "skillLevelReward":[{"name":"Endurance","level":0.5}],
                            "offerUnlock":[{"id":"68db9c7557bc51a8c804c14b-54cb50c76803fa8b248b4571-68bac6ca653ee6b1e406d978",
                                            "level":2,"trader":{"id":"54cb50c76803fa8b248b4571"},
                                            "item":{"id":"dddddddddddddddddddddd02","name":"Wrench"}}],
                            "traderUnlock":[],"craftUnlock":[]}},
          {"id":"aaaaaaaaaaaaaaaaaaaaaaa2","name":"Second","experience":3000,"minPlayerLevel":5,"map":null,
           "trader":{"id":"54cb50c76803fa8b248b4571","name":"Prapor"},
           "taskRequirements":[{"status":["complete"],"task":{"id":"aaaaaaaaaaaaaaaaaaaaaaa1","name":"First"}}],
           "objectives":[{"id":"bbbbbbbbbbbbbbbbbbbbbbb2","type":"giveItem","description":"Hand over bolts",
                          "optional":false,"maps":[]}],
           "finishRewards":{"items":[],"traderStanding":[]}}])");
        // A barter count of 0.25 shows fractional counts pass.
        write(dump / "barters.json",
              R"([{"id":"cccccccccccccccccccccc01","level":2,"taskUnlock":null,
            "trader":{"id":"54cb50c76803fa8b248b4571","name":"Prapor"},
            "requiredItems":[{"count":0.25,"item":{"id":"dddddddddddddddddddddd01","name":"Bolts"}}],
            "rewardItems":[{"count":1,"item":{"id":"dddddddddddddddddddddd02","name":"Wrench"}}]}])");
        write(dump / "crafts.json", R"([{"id":"cccccccccccccccccccccc02","level":1,"duration":60,
            "station":{"id":"eeeeeeeeeeeeeeeeeeeeee01","name":"Workbench"},
            "requiredItems":[{"count":1,"item":{"id":"dddddddddddddddddddddd02","name":"Wrench"}}],
            "rewardItems":[{"count":3,"item":{"id":"dddddddddddddddddddddd01","name":"Bolts"}}]}])");
        write(dump / "hideout.json",
              R"([{"id":"eeeeeeeeeeeeeeeeeeeeee01","name":"Workbench","levels":[
            {"level":1,"itemRequirements":[{"count":4,"item":{"id":"dddddddddddddddddddddd01","name":"Bolts"}}]}]}])");
        // The stem Customs normalizes to match the Customs map.
        write(folder / "community-svg-maps" / "Customs.svg", "<svg id=\"customs\"/>");
    }
    void TearDown() override { fs::remove_all(folder); }

    static void write(const fs::path& path, const std::string& text) {
        // Truncates an existing file, so rewriting one fixture file replaces it completely.
        std::ofstream(path) << text;
    }

    fs::path folder;
    fs::path dump;
};

// Import of the full layout from the folder above the dump, then of the dump folder itself.
TEST_F(CommunityImportTest, ReadsQuestsExchangesAndPicturesFromTheDumpLayout) {
    const auto world = import_community_folder(folder);
    ASSERT_TRUE(world) << world.error();
    ASSERT_EQ(world->quests.size(), 2u);
    const auto& first = world->quests[0];
    EXPECT_EQ(first.names.at("en"), "First");
    EXPECT_EQ(first.map_id, "56f40101d2720b2a4d8b45d6");
    EXPECT_EQ(first.objectives[0].map_ids, std::vector<std::string>{"56f40101d2720b2a4d8b45d6"});
    EXPECT_EQ(first.finish_rewards.items[0].count, 5000);
    EXPECT_EQ(first.finish_rewards.skill_levels[0].skill, "Endurance");
    EXPECT_EQ(first.finish_rewards.skill_levels[0].level, 0.5);
    EXPECT_EQ(first.finish_rewards.unlocks[0].id.size(), 74u);
    EXPECT_EQ(world->quests[1].prerequisites, std::vector<std::string>{"aaaaaaaaaaaaaaaaaaaaaaa1"});
    EXPECT_EQ(world->quests[1].verification_status, "partial")
        << "a hand-over without its items is incomplete";
    EXPECT_EQ(world->barters[0].trader_id, "54cb50c76803fa8b248b4571");
    EXPECT_EQ(world->barters[0].required[0].count, 0.25);
    EXPECT_EQ(world->crafts[0].station, "Workbench");
    EXPECT_EQ(world->hideout[0].levels[0].required[0].count, 4);
    // Items named only by references become plain items.
    EXPECT_EQ(world->items.size(), 3u);
    EXPECT_EQ(world->maps[0].svg, "<svg id=\"customs\"/>");
    // The dump folder itself is accepted too; pictures come only from the folder given.
    const auto from_dump = import_community_folder(dump);
    ASSERT_TRUE(from_dump);
    // The dump folder holds no community-svg-maps folder, so no picture is attached.
    EXPECT_EQ(from_dump->maps[0].svg, "");
}

// A linked picture file, then a linked picture folder, must both leave the map without a picture
// while the import still succeeds.
TEST_F(CommunityImportTest, MapPicturesAreNeverReadThroughLinks) {
    const auto secret = folder / "secret.txt";
    write(secret, "root:x:0:0");
    fs::remove(folder / "community-svg-maps" / "Customs.svg");
    // The link keeps the expected name, so only the link check keeps it out.
    fs::create_symlink(secret, folder / "community-svg-maps" / "Customs.svg");
    auto world = import_community_folder(folder);
    ASSERT_TRUE(world) << world.error();
    EXPECT_EQ(world->maps[0].svg, "");

    // Nor through a linked folder of pictures.
    const auto elsewhere = folder / "elsewhere";
    fs::create_directories(elsewhere);
    write(elsewhere / "Customs.svg", "<svg id=\"linked\"/>");
    fs::remove_all(folder / "community-svg-maps");
    fs::create_directory_symlink(elsewhere, folder / "community-svg-maps");
    world = import_community_folder(folder);
    ASSERT_TRUE(world) << world.error();
    EXPECT_EQ(world->maps[0].svg, "");
}

// Each broken file must refuse the import with a message naming the file, row and fault; the store
// filled beforehand must still hold the sample world.
TEST_F(CommunityImportTest, MalformedFileRefusesTheImportAndLeavesTheStoreAlone) {
    const auto file = folder / "store.db";
    auto store = open_sqlite_store(file);
    ASSERT_TRUE(store);
    const auto sample = generate_sample_world(1796083200);
    ASSERT_TRUE((*store)->replace_world(sample));

    struct Case {
        const char* file;
        const char* text;
        const char* message;
    };
    // Each case breaks exactly one file; the message is matched as a fragment, so the path prefix
    // and fault text are what is checked.
    const std::vector<Case> cases{
        {"tasks.json", "[{\"id\": \"x\", \"name\": 5}]", "tasks.json[0].name: expected a text"},
        {"traders.json", "{\"data\": {}}", "traders.json.data: member \"traders\" is missing"},
        {"maps.json", "[{\"id\": \"m\"", "maps.json: not valid JSON"},
        {"barters.json",
         "[{\"id\":\"b\",\"trader\":{\"id\":\"t\"},\"requiredItems\":[{\"count\":0,\"item\":{"
         "\"id\":\"i\"}}],\"rewardItems\":[]}]",
         "barters.json[0].requiredItems[0].count: expected a count above zero"},
        {"traders.json", "[{\"id\":\"../etc\",\"name\":\"P\"}]",
         "traders.json[0].id: expected an id"},
        {"tasks.json",
         "[{\"id\":\"q1\",\"name\":\"A\",\"trader\":{\"id\":\"t\"},\"objectives\":[]},"
         "{\"id\":\"q1\",\"name\":\"B\",\"trader\":{\"id\":\"t\"},\"objectives\":[]}]",
         "tasks.json[1].id: quest id q1 appears twice"},
        {"tasks.json",
         "[{\"id\":\"q1\",\"name\":\"A\",\"trader\":{\"id\":\"t\"},\"objectives\":[],"
         "\"taskRequirements\":[{\"task\":{\"id\":\"q1\"}}]}]",
         "tasks.json[0].taskRequirements[0].task.id: a quest cannot require itself"},
    };
    for (const auto& c : cases) {
        // Restores the whole fixture so earlier cases leave no broken file behind.
        SetUp();
        write(dump / c.file, c.text);
        const auto imported = import_community_folder(folder);
        ASSERT_FALSE(imported) << c.file;
        EXPECT_NE(imported.error().find(c.message), std::string::npos) << imported.error();
    }
    fs::remove(dump / "tasks.json");
    // Without tasks.json no candidate folder qualifies, so the import is refused before any file
    // is parsed.
    EXPECT_FALSE(import_community_folder(folder));

    const auto stored = (*store)->load_world();
    ASSERT_TRUE(stored && *stored);
    // Equal revisions of the stored and the sample world show nothing was written.
    EXPECT_EQ(world_revision(**stored), world_revision(sample));
}

// Runs the built program with `arguments`; answers its process id.
pid_t start_program(const std::vector<std::string>& arguments) {
    // NOX_SERVICE_PROGRAM is the built program's path, passed as both the file to run and argv[0].
    std::vector<char*> argv{const_cast<char*>(NOX_SERVICE_PROGRAM)};
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The child inherits this process's environment and resource limits, which the descriptor test
    // relies on.
    EXPECT_EQ(posix_spawn(&pid, NOX_SERVICE_PROGRAM, nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

// Gives -1 when the process did not exit normally, e.g. was killed by a signal.
int exit_status(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The soft limit of open files of a running process.
std::string descriptor_limits(pid_t pid) {
    // Reads the Linux /proc limits table of the process.
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);)
        if (line.starts_with("Max open files"))
            return line;
    return {};
}

TEST_F(CommunityImportTest, ProgramImportsKeepingTheSeasonsThenServesAndStopsOnSigterm) {
    const auto data = (folder / "served.db").string();
    // A broken maps.json must make the import exit with 1 and create no data file.
    write(dump / "maps.json", "[");
    EXPECT_EQ(exit_status(start_program({"import", folder.string(), "--data", data})), 1);
    EXPECT_FALSE(fs::exists(data)) << "a refused import touches no data file";
    // Restores a valid maps.json for the import that should succeed.
    SetUp();
    const auto sample = generate_sample_world(1796083200);
    // The sample world becomes the first revision of the data file.
    ASSERT_TRUE((*open_sqlite_store(data))->replace_world(sample));
    // The world replaced is the first revision, the import the next: one patch.
    const auto operations = (folder / "operations.json").string();
    EXPECT_EQ(exit_status(start_program({"import", folder.string(), "--data", data})), 0);
    const auto imported = (*open_sqlite_store(data))->load_world();
    ASSERT_TRUE(imported && *imported);
    ASSERT_EQ((*imported)->seasons.size(), sample.seasons.size());
    EXPECT_EQ((*imported)->seasons.back().id, sample.seasons.back().id);
    const auto revisions = (*open_world_revision_log(data))->revisions();
    ASSERT_TRUE(revisions);
    ASSERT_EQ(revisions->size(), 2u);
    EXPECT_EQ((*revisions)[1].world.info.source, "community-import");
    EXPECT_EQ(exit_status(start_program({"operations", "--data", data, "--out", operations})), 0);
    std::ifstream written(operations);
    const auto file = boost::json::parse(
        std::string(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()));
    // The single change from the import is either a patch or withheld as recent, so the two counts
    // sum to 1.
    EXPECT_EQ(file.at("withheld_recent_count").as_int64() +
                  static_cast<std::int64_t>(file.at("patches").as_array().size()),
              1);

    // Started with a low soft limit of open files, the service raises it to the hard limit.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // At most 256, never above the hard limit, since the soft limit may not exceed it.
    low.rlim_cur = std::min<rlim_t>(saved.rlim_max, 256);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const auto url_file = folder / "url";
    // Port 0 lets the system choose; the server writes its address to the url file.
    const pid_t server = start_program({"serve", "--listen", "127.0.0.1:0", "--data", data,
                                        "--url-file", url_file.string(), "--access-log", "off"});
    // Restored right after the spawn: only the child runs with the low limit.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    // Waits up to sixty seconds, in 100 ms steps, for the url file.
    for (int i = 0; i < 600 && !fs::exists(url_file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string url;
    std::ifstream(url_file) >> url;
    // The port is whatever follows the last colon of the address.
    const auto port = static_cast<unsigned short>(std::stoi(url.substr(url.rfind(':') + 1)));
    testing::TestConnection connection(port);
    const auto ready = testing::json_of(connection.get("/ready"));
    EXPECT_EQ(ready.at("knowledge").at("source"), "community-import");
    EXPECT_EQ(ready.at("knowledge").at("quests"), 2);
    // /proc writes an infinite limit as "unlimited".
    const std::string hard =
        saved.rlim_max == RLIM_INFINITY ? "unlimited" : std::to_string(saved.rlim_max);
    // Both the soft and the hard column must show the hard limit.
    EXPECT_TRUE(std::regex_search(descriptor_limits(server),
                                  std::regex("Max open files +" + hard + " +" + hard)))
        << descriptor_limits(server);
    // The imported items have no prices: an empty trend in the kept current season.
    const auto trend = testing::json_of(
        connection.get("/v1/market/items/dddddddddddddddddddddd01/trend?season_id=current-wipe"));
    // The name current-wipe resolves to the last season kept from the sample world.
    EXPECT_EQ(trend.at("season_id").as_string(), sample.seasons.back().id);
    EXPECT_TRUE(trend.at("history").as_array().empty());
    kill(server, SIGTERM);
    // SIGTERM must end the server with exit status 0.
    EXPECT_EQ(exit_status(server), 0);
}

// The same anchor gives the same revision, another anchor a different one; quest ids, prerequisite
// order and names in three languages are checked on every quest.
TEST(SampleWorld, IsTheSameForTheSameAnchorAndHasTheShapeTheClientsNeed) {
    const auto world = generate_sample_world(1796083200);
    EXPECT_EQ(world_revision(world), world_revision(generate_sample_world(1796083200)));
    EXPECT_NE(world_revision(world), world_revision(generate_sample_world(1796086800)));
    EXPECT_GE(world.quests.size(), 150u);
    EXPECT_GE(world.items.size(), 300u);
    // Exactly 24 lowercase hexadecimal digits.
    const std::regex game_id("^[0-9a-f]{24}$");
    std::set<std::string> seen;
    for (const auto& quest : world.quests) {
        EXPECT_TRUE(std::regex_match(quest.id, game_id));
        for (const auto& before : quest.prerequisites)
            EXPECT_TRUE(seen.contains(before))
                << "prerequisites come first, so the graph has no cycle";
        seen.insert(quest.id);
        for (const auto* lang : {"en", "ru", "zh"})
            EXPECT_FALSE(quest.names.at(lang).empty());
    }
    EXPECT_EQ(world.seasons.size(), 2u);
    EXPECT_FALSE(world.players.empty());
    EXPECT_FALSE(world.guides.empty());
}

} // namespace
} // namespace nox::service
