/*
 * Exercises DiagnosticsLog in a fresh temporary folder per test, named from the process id and the
 * test name and removed afterwards. The log() helper builds a writer whose resolver always returns
 * that folder. lines() reads the log back and parses each line as a JSON object, so a malformed or
 * split line fails the test. The cases cover event cleaning and detail cutting, escaping and
 * member order, recreating a deleted logs folder, a file in the folder's place, and two threads
 * writing at once.
 */
#include "diagnostics/diagnostics_log.hpp"

#include <boost/json.hpp>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace nox {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

class DiagnosticsLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps parallel runs of the test binary apart, and the test name keeps the
        // tests of one run apart.
        folder_ = fs::temp_directory_path() /
                  ("nox-diag-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    DiagnosticsLog log() {
        return DiagnosticsLog(
            [folder = folder_] { return std::expected<fs::path, std::string>(folder); });
    }

    std::vector<json::object> lines() const {
        std::ifstream in(folder_ / "logs" / "nox-desktop.jsonl");
        std::vector<json::object> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(json::parse(line).as_object());
        return out;
    }

    fs::path folder_;
};

TEST_F(DiagnosticsLogTest, CleansTheEventAndCutsTheDetail) {
    const std::string allowed_100(100, 'e');
    // 1499 single-byte characters plus one two-byte character make 1500 characters; the cut at
    // 1200 lands among the 'd's, leaving 1200 of them.
    const std::string detail_1500 = std::string(1499, 'd') + "\xD0\x96";
    const struct {
        std::string event, detail, want_event, want_detail;
    } cases[] = {
        {"overlay inventory/success!", "ok", "overlayinventorysuccess", "ok"},
        {allowed_100, "", std::string(80, 'e'), ""},
        {"!!! ///", "x", "", "x"},
        {"game_log-event_9", detail_1500, "game_log-event_9", std::string(1200, 'd')},
        // 1200 characters, not bytes: each of these takes two bytes.
        {"e",
         [] {
             std::string s;
             for (int i = 0; i < 1300; ++i)
                 s += "\xD0\x96";
             return s;
         }(),
         "e",
         [] {
             std::string s;
             for (int i = 0; i < 1200; ++i)
                 s += "\xD0\x96";
             return s;
         }()},
    };
    auto writer = log();
    for (const auto& c : cases)
        ASSERT_TRUE(writer.write(c.event, c.detail));
    const auto written = lines();
    ASSERT_EQ(written.size(), std::size(cases));
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i].at("event").as_string(), cases[i].want_event);
        EXPECT_EQ(written[i].at("detail").as_string(), cases[i].want_detail);
    }
}

TEST_F(DiagnosticsLogTest, WritesOneEscapedObjectPerLineWithMembersInOrder) {
    ASSERT_TRUE(log().write("renderer_error", "say \"hi\"\\ \nnext\tline \xE2\x80\xA8"));
    std::ifstream in(folder_ / "logs" / "nox-desktop.jsonl");
    std::string first, second;
    ASSERT_TRUE(std::getline(in, first));
    EXPECT_FALSE(std::getline(in, second));
    EXPECT_TRUE(first.starts_with("{\"at\":\""));
    // The time ends in "+00:00". The quote, backslash, newline and tab come out escaped, and the
    // multi-byte sequence at the end is expected to pass through as it is.
    EXPECT_NE(first.find("+00:00\",\"event\":\"renderer_error\",\"detail\":\"say \\\"hi\\\"\\\\ "
                         "\\nnext\\tline \xE2\x80\xA8\"}"),
              std::string::npos)
        << first;
}

TEST_F(DiagnosticsLogTest, RecreatesTheLogsFolderWhenDeleted) {
    auto writer = log();
    ASSERT_TRUE(writer.write("a", "1"));
    fs::remove_all(folder_ / "logs");
    ASSERT_TRUE(writer.write("b", "2"));
    const auto written = lines();
    // Only "b" is read back, because removing the folder also removed the file holding the first
    // line.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].at("event").as_string(), "b");
}

TEST_F(DiagnosticsLogTest, ReportsAnUnusableFolderAsText) {
    // A regular file named logs makes create_directories fail, and the error text must name the
    // path.
    std::ofstream(folder_ / "logs") << "a file where the folder should be";
    const auto result = log().write("a", "1");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("logs"), std::string::npos);
}

TEST_F(DiagnosticsLogTest, LinesFromTwoThreadsNeverInterleave) {
    auto writer = log();
    // A long detail gives each line over a thousand bytes, so if two writers mixed their bytes,
    // some lines would fail to parse or fail to match.
    const std::string long_detail(1100, 'x');
    auto write_many = [&](const char* event) {
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(writer.write(event, long_detail));
    };
    std::thread a(write_many, "thread_a"), b(write_many, "thread_b");
    a.join();
    b.join();
    const auto written = lines(); // every line must parse as one whole object
    ASSERT_EQ(written.size(), 600u);
    for (const auto& line : written) {
        EXPECT_EQ(line.at("detail").as_string(), long_detail);
        EXPECT_TRUE(line.at("at").as_string().ends_with("+00:00"));
    }
}

} // namespace
} // namespace nox
