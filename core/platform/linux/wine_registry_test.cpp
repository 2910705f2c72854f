#include "platform/linux/wine_registry.hpp"
#include "platform/registry.hpp"
#include "support/test_folder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace nox::platform::wine {
namespace {

constexpr std::string_view key = "SOFTWARE\\Vendor\\Game";

// A registry file holding `line` as the only value of the key, between two other keys.
std::string file_with(std::string_view line) {
    return std::string("WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n"
                       "[Software\\\\Other] 1700000000\n\"InstallLocation\"=\"C:\\\\wrong\"\n\n"
                       "[Software\\\\Vendor\\\\Game] 1700000000\n#time=1d9e0f0b1c2d3e4\n") +
           std::string(line) +
           "\n\n[Software\\\\Vendor\\\\Zzz] 1700000000\n\"InstallLocation\"=\"x\"\n";
}

TEST(WineRegistry, DecodesStringTypes) {
    const struct {
        std::string_view line;
        std::string_view expected;
    } cases[] = {
        {R"("InstallLocation"="C:\\Games\\EFT")", "C:\\Games\\EFT"},
        // names compare without regard to ASCII case, like the registry's
        {R"("installlocation"="C:\\x")", "C:\\x"},
        {R"("InstallLocation"=str(2):"%ProgramFiles%\\EFT")", "%ProgramFiles%\\EFT"},
        // expandable string as UTF-16LE bytes with its terminating NUL: "%A%"
        {R"("InstallLocation"=hex(2):25,00,41,00,25,00,00,00)", "%A%"},
        // plain string as bytes with several trailing NULs: "ab"
        {R"("InstallLocation"=hex(1):61,00,62,00,00,00,00,00)", "ab"},
        // multi-string "a", "b": separators become line feeds, the closing NULs go
        {R"("InstallLocation"=hex(7):61,00,00,00,62,00,00,00,00,00)", "a\nb"},
        {R"("InstallLocation"=str(7):"a\0b\0")", "a\nb"},
        // bytes continued over lines
        {"\"InstallLocation\"=hex(2):43,00,3a,00,\\\n  5c,00,44,00,00,00", "C:\\D"},
        // non-ASCII as Wine writes it (\x escapes of UTF-16 units) and as raw UTF-8
        {R"("InstallLocation"="D:\\\x418\x0438\x0433\x0440\x044b")",
         "D:\\\xD0\x98\xD0\xB8\xD0\xB3\xD1\x80\xD1\x8B"},
        {"\"InstallLocation\"=\"D:\\\\\xD0\x98\"", "D:\\\xD0\x98"},
        // a surrogate pair and unpaired surrogates
        {R"("InstallLocation"="\xd83d\xde00")", "\xF0\x9F\x98\x80"},
        {R"("InstallLocation"="a\xd800")", "a\xEF\xBF\xBD"},
        {R"("InstallLocation"=hex(1):00,dc,62,00)", "\xEF\xBF\xBD"
                                                    "b"},
        {R"("InstallLocation"="say \"hi\"")", "say \"hi\""},
    };
    for (const auto& c : cases) {
        const auto value =
            RegistryText(file_with(c.line)).find_string_value(key, "InstallLocation");
        ASSERT_TRUE(value) << c.line << ": " << value.error();
        EXPECT_EQ(*value, c.expected) << c.line;
    }
}

TEST(WineRegistry, RefusesOtherTypesAndMissingValues) {
    const std::string_view refused[] = {
        R"("InstallLocation"=dword:00000001)",
        R"("InstallLocation"=hex:43,00,00,00)",
        R"("InstallLocation"=hex(4):01,00,00,00)",
        R"("Other"="C:\\x")",
    };
    for (const auto line : refused)
        EXPECT_FALSE(RegistryText(file_with(line)).find_string_value(key, "InstallLocation"))
            << line;
    EXPECT_FALSE(RegistryText(file_with(R"("InstallLocation"="x")"))
                     .find_string_value("SOFTWARE\\Vendor", "InstallLocation"));
}

// The file is gone through again only when its size or modification time says it changed:
// an edit that keeps both is not seen.
TEST(WineRegistry, ReadsThePrefixFileAgainOnlyWhenItChanges) {
    const nox::testing::TempFolder prefix;
    const char* old_prefix = std::getenv("WINEPREFIX");
    const std::optional<std::string> saved =
        old_prefix ? std::optional<std::string>(old_prefix) : std::nullopt;
    ::setenv("WINEPREFIX", prefix.path().c_str(), 1);
    const auto file = prefix.path() / "system.reg";
    const auto start = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);

    const struct {
        std::string_view location;
        int seconds_after_start;
        std::string_view expected;
    } steps[] = {
        {"one", 0, "one"},
        {"two", 0, "one"}, // same size, same time
        {"two", 1, "two"},
        {"three", 1, "three"},
    };
    for (const auto& step : steps) {
        std::ofstream(file, std::ios::trunc)
            << file_with("\"InstallLocation\"=\"" + std::string(step.location) + "\"");
        std::filesystem::last_write_time(file,
                                         start + std::chrono::seconds(step.seconds_after_start));
        EXPECT_EQ(read_machine_registry_string(key, "InstallLocation"), std::string(step.expected))
            << step.location;
    }
    // A FIFO in place of the file answers at once.
    std::filesystem::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(read_machine_registry_string(key, "InstallLocation"),
              std::unexpected(std::string("registry cannot be read")));

    if (saved)
        ::setenv("WINEPREFIX", saved->c_str(), 1);
    else
        ::unsetenv("WINEPREFIX");
}

TEST(WineRegistry, MapsWindowsPathsIntoThePrefix) {
    const struct {
        std::string_view windows;
        std::string_view expected;
    } cases[] = {
        {"C:\\Battlestate Games\\EFT", "/p/dosdevices/c:/Battlestate Games/EFT"},
        {"d:\\EFT\\", "/p/dosdevices/d:/EFT/"},
        {"\\\\?\\C:\\EFT", "/p/dosdevices/c:/EFT"},
        {"C:\\", "/p/dosdevices/c:"},
    };
    for (const auto& c : cases) {
        const auto mapped = map_path("/p", c.windows);
        ASSERT_TRUE(mapped) << c.windows;
        EXPECT_EQ(mapped->string(), c.expected);
    }
    EXPECT_FALSE(map_path("/p", "\\\\server\\share\\EFT"));
    EXPECT_FALSE(map_path("/p", "Games\\EFT"));
    EXPECT_FALSE(map_path("/p", std::string_view("C:\\a\0b", 6)));
}

} // namespace
} // namespace nox::platform::wine
