/*
 * Drives scan_latest_screenshot and newest_screenshot over a temporary folder. Each file's
 * modification time is set relative to one fixed moment, so the test, not the clock, decides which
 * file is newest. Cases cover positions read from file names across maps, each failure reason with
 * every other field null, position files beside the screenshot, position files that are not
 * regular files, the choice of the newest image, and the order and contents of the calibration
 * dataset.
 */
#include "game/game_location.hpp"
#include "game/map_calibration.hpp"
#include "game/screenshot_position.hpp"
#include "game/test_support.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace nox::game {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

class ScreenshotScanTest : public ::testing::Test {
  protected:
    // A screenshot written `age` seconds before a fixed moment.
    fs::path shot(std::string_view name, int age = 0, std::string_view content = "img") {
        const fs::path path = folder_.path() / name;
        write_file(path, content);
        // Ages count back from base_time_, taken once, so two files given different ages can never
        // land on the same time.
        fs::last_write_time(path, base_time_ - std::chrono::seconds(age));
        return path;
    }
    json::object scan(std::optional<std::string> map,
                      std::string_view dataset = map_calibration_dataset()) {
        return scan_latest_screenshot(folder_.path().string(), std::move(map), dataset);
    }

    testing::TestFolder folder_;
    fs::file_time_type base_time_ = fs::file_time_type::clock::now();
};

// Percentages come out of a projection, so they are compared to within 1e-4 rather than exactly.
void expect_near(const json::value& value, double expected) {
    ASSERT_TRUE(value.is_number()) << value;
    EXPECT_NEAR(value.to_number<double>(), expected, 1e-4);
}

TEST_F(ScreenshotScanTest, PositionFromTheFileName) {
    const struct {
        std::string name, map;
        std::string expected_map;
        double x_percent, y_percent;
        double world_x, world_y, world_z;
        std::optional<std::string> layer;
    } cases[] = {
        {"2024-05-01[12-00]_-66.4, 1.0, -7.6_0.1, 0.2, 0.3, 0.9_0.00 (0).png", "bigmap", "customs",
         71.4393, 55.0368, -66.4, 1.0, -7.6, std::nullopt},
        {"2024_10,0,20.png", "factory", "factory", 35.9363, 47.0175, 10, 0, 20, std::nullopt},
        {"2024_10,6,20.png", "factory", "factory", 35.9363, 47.0175, 10, 6, 20, "2nd Floor"},
        {"shot_10,-2,20.jpg", "factory", "factory", 35.9363, 47.0175, 10, -2, 20, "Tunnels"},
        // corners of the picture are inside
        {"a_698,1,-307.png", "customs", "customs", 0, 0, 698, 1, -307, std::nullopt},
        {"a_-372,-3,237.png", "customs", "customs", 100, 100, -372, -3, 237, "Underground"},
        // map names through their keys
        {"a_10,0,20.png", " Factory 4 Day ", "factory", 35.9363, 47.0175, 10, 0, 20, std::nullopt},
        {"a_10,0,20.png", "FACTORY_NIGHT", "factory", 35.9363, 47.0175, 10, 0, 20, std::nullopt},
        {"a_10,0,20.png", "night-factory", "factory", 35.9363, 47.0175, 10, 0, 20, std::nullopt},
        {"a_0,0,0.png", "Streets of Tarkov", "streets-of-tarkov", 53.5655, 35.6711, 0, 0, 0,
         std::nullopt},
        // the first piece of three numbers wins; four numbers or a huge one is no position
        {"1,2,3,4_x_100001,0,0_10,0,20_1,1,1.bmp", "factory", "factory", 35.9363, 47.0175, 10, 0,
         20, std::nullopt},
    };
    for (const auto& c : cases) {
        // Emptying the folder each round makes this case's file the only one the scan can find.
        fs::remove_all(folder_.path());
        fs::create_directories(folder_.path());
        const fs::path path = shot(c.name);
        const auto result = scan(c.map);
        SCOPED_TRACE(c.name + " / " + c.map);
        EXPECT_EQ(result.at("status"), "parsed");
        EXPECT_EQ(result.at("reason"), "validated_screenshot_filename");
        EXPECT_EQ(result.at("path"), json::value(path.string()));
        EXPECT_EQ(result.at("map"), json::value(c.expected_map));
        expect_near(result.at("x_percent"), c.x_percent);
        expect_near(result.at("y_percent"), c.y_percent);
        expect_near(result.at("world_x"), c.world_x);
        expect_near(result.at("world_y"), c.world_y);
        expect_near(result.at("world_z"), c.world_z);
        EXPECT_EQ(result.at("layer"), c.layer ? json::value(*c.layer) : json::value());
    }
}

TEST_F(ScreenshotScanTest, FailuresCarryOnlyTheirReason) {
    const struct {
        std::string name;
        std::optional<std::string> map;
        std::string reason;
        // A default member initializer lets all but the last case leave out the dataset; the last
        // one passes JSON that does not parse.
        std::string_view dataset = map_calibration_dataset();
    } cases[] = {
        {"customs_700,0,0.png", "customs", "position_outside_map"},
        {"customs_0.1,0.2,0.3,0.4.png", "customs", "coordinates_not_confirmed"},
        {"customs_100001,0,0.png", "customs", "coordinates_not_confirmed"},
        {"customs_1,,2.png", "customs", "coordinates_not_confirmed"},
        {"customs_nan,1,2.png", "customs", "coordinates_not_confirmed"},
        {"x_1,2,3\xFF.png", "customs", "coordinates_not_confirmed"},
        {"customs_1,2,3.png", std::nullopt, "map_not_detected"},
        {"customs_1,2,3.png", "  ", "map_not_detected"},
        {"customs_1,2,3.png", "kharkiv", "map_calibration_not_found"},
        {"customs_1,2,3.png", "customs", "map_calibrations_unavailable", "{\"maps\": 3"},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder_.path());
        fs::create_directories(folder_.path());
        const fs::path path = shot(c.name);
        const auto result = scan(c.map, c.dataset);
        EXPECT_EQ(result, (json::object{{"status", "unavailable"},
                                        {"reason", c.reason},
                                        {"path", path_text(path)}, // bytes not UTF-8 replaced
                                        {"map", nullptr},
                                        {"x_percent", nullptr},
                                        {"y_percent", nullptr},
                                        {"world_x", nullptr},
                                        {"world_y", nullptr},
                                        {"world_z", nullptr},
                                        {"layer", nullptr}}))
            << c.name;
    }
}

TEST_F(ScreenshotScanTest, PositionFileBesideTheScreenshotDecides) {
    const struct {
        std::string_view sidecar;
        std::string reason;
    } cases[] = {
        {R"({"map":" Woods ","x_percent":12.5,"y_percent":100,"other":1})", "validated_sidecar"},
        {R"(["Woods", 0, 7.25])", "validated_sidecar"},
        {R"({"map":"Woods","x_percent":12.5})", "invalid_position_sidecar"},
        {R"({"map":"Woods","x_percent":"1","y_percent":2})", "invalid_position_sidecar"},
        {R"({"map":"Woods","x_percent":1,"y_percent":2} x)", "invalid_position_sidecar"},
        {R"(["Woods", 1])", "invalid_position_sidecar"},
        {R"({"map":" ","x_percent":1,"y_percent":2})", "invalid_position_values"},
        {R"({"map":"Woods","x_percent":100.5,"y_percent":2})", "invalid_position_values"},
        {R"({"map":"Woods","x_percent":1,"y_percent":-0.1})", "invalid_position_values"},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder_.path());
        fs::create_directories(folder_.path());
        // The name holds a valid position, but the readable position file decides, even when it is
        // rejected.
        shot("2024_10,0,20.png"); // a valid position in the name does not count
        write_file(folder_.path() / "2024_10,0,20.nox.json", c.sidecar);
        const auto result = scan("factory");
        EXPECT_EQ(result.at("reason"), json::value(c.reason)) << c.sidecar;
        // A position file gives only a map and percentages, so the world coordinates and layer
        // stay null even on success.
        EXPECT_TRUE(result.at("world_x").is_null());
        EXPECT_TRUE(result.at("layer").is_null());
        if (c.reason == "validated_sidecar") {
            EXPECT_EQ(result.at("status"), "parsed");
            EXPECT_TRUE(std::string_view(result.at("map").as_string()).find("Woods") !=
                        std::string_view::npos)
                << "kept as written";
            EXPECT_TRUE(result.at("x_percent").is_number());
        } else {
            EXPECT_TRUE(result.at("map").is_null());
        }
    }
}

// Only a regular file can be a position file: a FIFO would block the scan for ever, a link
// to an endless device would be read for ever. The name decides instead.
TEST_F(ScreenshotScanTest, PositionFileThatIsNoRegularFileIsPassedOver) {
    const fs::path sidecar = folder_.path() / "2024_10,0,20.nox.json";
    const std::function<void()> make[] = {
        [&] { ASSERT_EQ(::mkfifo(sidecar.c_str(), 0600), 0); },
        [&] { fs::create_symlink("/dev/zero", sidecar); },
    };
    // Each round makes a fresh folder with one screenshot and one kind of non-regular position
    // file.
    for (std::size_t i = 0; i < std::size(make); ++i) {
        fs::remove_all(folder_.path());
        fs::create_directories(folder_.path());
        shot("2024_10,0,20.png");
        make[i]();
        EXPECT_EQ(scan("factory").at("reason"), "validated_screenshot_filename") << "case " << i;
    }
}

TEST_F(ScreenshotScanTest, NewestImageFile) {
    // An empty folder: not found, and no path to report.
    EXPECT_EQ(scan("customs").at("reason"), "screenshot_not_found");
    EXPECT_TRUE(scan("customs").at("path").is_null());
    EXPECT_EQ(newest_screenshot((folder_.path() / "missing").string()).error(),
              "screenshots_folder_unavailable");

    shot("old.PNG", 30);
    const fs::path newer = shot("newer.Jpeg", 20);
    // Newer than the images, but neither a .txt nor a .nox.json name counts as an image.
    shot("newest.txt", 0);
    shot("newest.nox.json", 0);
    // A directory named like an image, and an image one level down, are both passed over because
    // the listing is not recursive.
    fs::create_directories(folder_.path() / "dir.png");
    write_file(folder_.path() / "sub" / "deeper.png", "");
    EXPECT_EQ(newest_screenshot(folder_.path().string()), newer);

    // Equal times: the one listed later wins.
    const fs::path a = shot("same-a.bmp", 10), b = shot("same-b.jpg", 10);
    // Pushing "newer" back to 40 s makes the two 10 s files tie for newest; which of them wins
    // depends on listing order, so the test finds that order itself.
    fs::last_write_time(newer, base_time_ - std::chrono::seconds(40));
    fs::path listed_last;
    for (const auto& entry : fs::directory_iterator(folder_.path()))
        if (entry.path() == a || entry.path() == b)
            listed_last = entry.path();
    EXPECT_EQ(newest_screenshot(folder_.path().string()), listed_last);
}

TEST(MapCalibrationDataset, HoldsTheThirteenMapsInOrder) {
    const auto maps = parse_map_calibrations(map_calibration_dataset());
    ASSERT_TRUE(maps) << maps.error();
    std::vector<std::string> names;
    for (const auto& map : *maps)
        names.push_back(map.normalized_name + "@" + std::to_string(int(map.coordinate_rotation)));
    EXPECT_EQ(names, (std::vector<std::string>{"streets-of-tarkov@180", "ground-zero@180",
                                               "customs@180", "factory@90", "icebreaker@180",
                                               "interchange@180", "the-lab@270",
                                               "the-labyrinth@270", "lighthouse@180", "reserve@180",
                                               "shoreline@180", "terminal@180", "woods@180"}));
    const auto& factory = (*maps)[3];
    const auto& icebreaker = (*maps)[4];
    // Entry 3 is factory and entry 4 is icebreaker, as the name list above fixes; they have
    // different bounds.
    EXPECT_EQ(factory.aliases, (std::vector<std::string>{"factory", "night-factory"}));
    EXPECT_NE(icebreaker.bounds, factory.bounds);
    // The customs entry has four layers, and its second layer has four height ranges.
    ASSERT_EQ((*maps)[2].layers.size(), 4u);
    EXPECT_EQ((*maps)[2].layers[1].height_ranges.size(), 4u);
    // Entries 7, 8, 11 and 12 carry no layers, so a position on them never gets a layer.
    for (const auto index : {7, 8, 11, 12})
        EXPECT_TRUE((*maps)[index].layers.empty()) << names[index];
}

} // namespace
} // namespace nox::game
