#include "game/game_location.hpp"
#include "game/log_files.hpp"
#include "game/test_support.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace nox::game {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

// A Wine prefix in a temporary folder, made the process's prefix for the test.
class GameLocationTest : public ::testing::Test {
  protected:
    // Saves the current WINEPREFIX so TearDown can restore or unset it; the variable is
    // process-wide and would otherwise carry into later tests.
    void SetUp() override {
        const char* old = std::getenv("WINEPREFIX");
        old_prefix_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("WINEPREFIX", prefix().c_str(), 1);
        fs::create_directories(prefix() / "drive_c");
        fs::create_directories(prefix() / "dosdevices");
        // The relative target makes c: resolve to drive_c inside this prefix wherever the
        // temporary folder lies.
        fs::create_symlink("../drive_c", prefix() / "dosdevices" / "c:");
    }
    void TearDown() override {
        if (old_prefix_)
            ::setenv("WINEPREFIX", old_prefix_->c_str(), 1);
        else
            ::unsetenv("WINEPREFIX");
    }

    // The data folder is not created here, so tests that store a setting create it first.
    fs::path prefix() const { return folder_.path() / "prefix"; }
    fs::path config_file() const { return folder_.path() / "data" / "game-log-directory.json"; }

    // The uninstall keys: the 32-bit view first, each with its InstallLocation when given.
    void registry(std::optional<std::string_view> wow64, std::optional<std::string_view> native) {
        // Rewrites the whole file on every call, so a key given as nullopt is absent instead of
        // kept from an earlier case.
        std::string text = "WINE REGISTRY Version 2\n\n";
        const auto add = [&](std::string_view key, std::optional<std::string_view> location) {
            if (!location)
                return;
            // The callers pass key and location with backslashes already doubled, as the file's
            // text needs.
            text += "[" + std::string(key) + "] 1700000000\n\"InstallLocation\"=\"" +
                    std::string(*location) + "\"\n\n";
        };
        add("Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\"
            "EscapeFromTarkov",
            wow64);
        add("Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\EscapeFromTarkov",
            native);
        write_file(prefix() / "system.reg", text);
    }

    // The Logs folder reached through the c: link; canonical_logs resolves it to the path below
    // drive_c that candidate_directories returns.
    fs::path game_logs() const { return prefix() / "dosdevices" / "c:" / "EFT" / "Logs"; }
    fs::path canonical_logs() const { return fs::canonical(game_logs()); }

    testing::TestFolder folder_;
    std::optional<std::string> old_prefix_;
};

TEST_F(GameLocationTest, RegistryLocationsGiveOneLogsFolderEach) {
    fs::create_directories(game_logs());
    fs::create_directories(prefix() / "drive_c" / "Other" / "Logs");
    // One canonical Logs folder per distinct existing install: a trailing backslash, a lower-case
    // drive letter and the same install under both keys each give one entry, and a missing install
    // gives none.
    const struct {
        std::optional<std::string_view> wow64, native;
        std::vector<fs::path> expected;
    } cases[] = {
        {R"(C:\\EFT)", R"(C:\\EFT)", {canonical_logs()}},
        {R"(C:\\EFT\\)", std::nullopt, {canonical_logs()}},
        {std::nullopt, R"(c:\\EFT)", {canonical_logs()}},
        {R"(C:\\EFT)",
         R"(C:\\Other)",
         {canonical_logs(), fs::canonical(prefix() / "drive_c/Other/Logs")}},
        {R"(C:\\Missing)", std::nullopt, {}},
        {std::nullopt, std::nullopt, {}},
    };
    // The streamed text names the failing case, with "-" for an absent key.
    for (const auto& c : cases) {
        registry(c.wow64, c.native);
        EXPECT_EQ(candidate_directories(config_file()), c.expected)
            << (c.wow64 ? *c.wow64 : "-") << " / " << (c.native ? *c.native : "-");
    }
}

TEST_F(GameLocationTest, LogsFolderThatIsALinkIsNotACandidate) {
    fs::create_directories(prefix() / "drive_c" / "Elsewhere");
    fs::create_directories(prefix() / "drive_c" / "EFT");
    // Logs is a link to a real directory, and candidate_directories refuses it even though it
    // resolves.
    fs::create_directory_symlink(prefix() / "drive_c" / "Elsewhere", game_logs());
    registry(R"(C:\\EFT)", std::nullopt);
    EXPECT_TRUE(candidate_directories(config_file()).empty());
}

TEST_F(GameLocationTest, ConfiguredFolderJoinsRegistryFoldersOnce) {
    fs::create_directories(game_logs());
    registry(R"(C:\\EFT)", std::nullopt);
    const fs::path chosen = folder_.path() / "chosen";
    fs::create_directories(chosen);
    fs::create_directories(config_file().parent_path());

    // Choosing the registry's own folder by its unresolved name still gives one entry, since both
    // sides are canonical.
    ASSERT_TRUE(set_configured_directory(config_file(), game_logs().string()));
    EXPECT_EQ(candidate_directories(config_file()), std::vector{canonical_logs()});

    // White space around the path is trimmed before storing, and a second folder makes two
    // entries.
    ASSERT_TRUE(set_configured_directory(config_file(), "  " + chosen.string() + "\t\n"));
    EXPECT_EQ(read_configured_directory(config_file()), fs::canonical(chosen));
    EXPECT_EQ(candidate_directories(config_file()).size(), 2u);
}

TEST_F(GameLocationTest, SettingTheFolder) {
    fs::create_directories(config_file().parent_path());
    const fs::path chosen = folder_.path() / "chosen";
    fs::create_directories(chosen / "sub");

    // A path with ".." and blanks around it is stored in canonical form.
    ASSERT_TRUE(
        set_configured_directory(config_file(), " " + (chosen / "sub" / "..").string() + " "));
    // The file holds exactly the serialised JSON string, with nothing after it.
    std::ifstream in(config_file());
    std::string stored((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(stored, json::serialize(json::value(fs::canonical(chosen).string())));

    // Refusals leave the stored setting alone.
    write_file(folder_.path() / "file.txt", "x");
    // A regular file and a path that does not exist get the same error code.
    for (const auto& bad :
         {(folder_.path() / "file.txt").string(), (folder_.path() / "no").string()}) {
        const auto result = set_configured_directory(config_file(), bad);
        ASSERT_FALSE(result) << bad;
        EXPECT_EQ(result.error(), "logs_directory_not_found");
        EXPECT_EQ(read_configured_directory(config_file()), fs::canonical(chosen));
    }

    // Blank and null both return to the registry alone, with or without a file.
    for (const std::optional<std::string>& reset :
         {std::optional<std::string>("  "), std::optional<std::string>(),
          std::optional<std::string>("")}) {
        // fs::remove reports no error for a missing file, so the second and third resets also
        // succeed.
        EXPECT_TRUE(set_configured_directory(config_file(), reset));
        EXPECT_FALSE(fs::exists(config_file()));
    }
}

TEST_F(GameLocationTest, UnusableConfiguredFilesAreIgnored) {
    const fs::path chosen = folder_.path() / "chosen";
    fs::create_directories(chosen);
    const std::string quoted = json::serialize(json::value(chosen.string()));
    const struct {
        std::string content;
        bool accepted;
    } cases[] = {
        {quoted, true},
        {quoted + " \t\r\n", true},
        {quoted + " x", false},
        {"[" + quoted + "]", false},
        {json::serialize(json::value((folder_.path() / "gone").string())), false},
        {"\"unterminated", false},
        {"", false},
    };
    // No registry is written here, so the list holds only the configured folder when the file is
    // accepted; trailing white space passes, while extra text, an array, a missing folder, a
    // broken string or an empty file do not.
    for (const auto& c : cases) {
        write_file(config_file(), c.content);
        EXPECT_EQ(read_configured_directory(config_file()).has_value(), c.accepted) << c.content;
        EXPECT_EQ(candidate_directories(config_file()).size(), c.accepted ? 1u : 0u);
    }
}

TEST_F(GameLocationTest, StatusListsFoldersAndCountsLogFiles) {
    // With no registry, no setting and no data folder: a null configured folder, no folders and no
    // files.
    EXPECT_EQ(game_log_status(config_file()),
              (json::object{
                  {"configuredDirectory", nullptr}, {"directories", json::array{}}, {"files", 0}}));

    fs::create_directories(game_logs());
    registry(R"(C:\\EFT)", std::nullopt);
    // The test expects three files counted: this application.log, the nested notifications_000.log
    // and APPLICATION_1.LOG; other.log and the application.log four levels below chosen/a/b/c are
    // not.
    write_file(game_logs() / "application.log", "");
    write_file(game_logs() / "2024.01.01_1" / "notifications_000.log", "");
    write_file(game_logs() / "other.log", "");
    const fs::path chosen = folder_.path() / "chosen";
    write_file(chosen / "a" / "b" / "c" / "APPLICATION_1.LOG", "");
    write_file(chosen / "a" / "b" / "c" / "d" / "application.log", ""); // four levels down
    fs::create_directories(config_file().parent_path());
    ASSERT_TRUE(set_configured_directory(config_file(), chosen.string()));

    const auto canonical = fs::canonical(chosen).string();
    auto expected_dirs =
        json::array{json::value(canonical), json::value(canonical_logs().string())};
    // directories comes sorted by path, so the expected order depends on where the temporary
    // folder sorts against the prefix.
    if (canonical_logs() < fs::path(canonical))
        std::swap(expected_dirs[0], expected_dirs[1]);
    EXPECT_EQ(game_log_status(config_file()), (json::object{{"configuredDirectory", canonical},
                                                            {"directories", expected_dirs},
                                                            {"files", 3}}));
}

// Matching ignores case and looks at the last space-separated word, so the dated prefix may
// precede it; application, notifications and push-notifications names ending in .log, with or
// without a _number, are followed.
TEST(LogFileNames, FollowsGameLogsInAnyCaseAndWithTheGamesDatedPrefix) {
    const struct {
        std::string_view name;
        bool followed;
    } cases[] = {
        {"application.log", true},
        {"application_000.log", true},
        {"NOTIFICATIONS_000.LOG", true},
        {"Application.Log", true},
        {"push-notifications_000.log", true},
        {"2024.05.13_15-58-27_0.14.6.0.29862 application_000.log", true},
        {"2024.05.13_15-58-27_0.14.6.0.29862 notifications_000.log", true},
        {"2024.05.13_15-58-27_0.14.6.0.29862 push-notifications_000.log", true},
        {"2024.05.13_15-58-27_0.14.6.0.29862 APPLICATION_001.LOG", true},
        {"2024.05.13_15-58-27_0.14.6.0.29862 backend_000.log", false},
        {"2024.05.13_15-58-27_0.14.6.0.29862 application_000.txt", false},
        {"2024.05.13 application_000 copy.log", false}, // only the last word counts
        {"notifications.log.bak", false},
        {"backend.log", false},
        {"application.txt", false},
        {"push.log", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_log_file_name(c.name), c.followed) << c.name;
}

} // namespace
} // namespace nox::game
