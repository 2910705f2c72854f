/*
 * Tests read_whole_file against a temporary folder holding a ten-byte file, an empty file, a
 * folder, a FIFO, and links to /dev/zero and to the ten-byte file. It checks that only regular
 * files within the limit are read, and that /proc files reporting size 0 are still read in full.
 */
#include "support/files.hpp"
#include "support/test_folder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace nox {
namespace {

namespace fs = std::filesystem;

TEST(ReadWholeFile, ReadsOnlyRegularFilesWithinTheLimit) {
    const testing::TempFolder folder;
    const fs::path& root = folder.path();
    std::ofstream(root / "ten") << "0123456789";
    std::ofstream(root / "empty");
    fs::create_directory(root / "folder");
    // The FIFO never gets a writer. Opened with O_NONBLOCK, open() returns at once, and fstat then
    // finds no regular file.
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    // The link resolves to a character device, so the S_ISREG check refuses it before any reading
    // starts.
    fs::create_symlink("/dev/zero", root / "zero");
    fs::create_symlink(root / "ten", root / "link-to-ten");

    const struct {
        std::string_view name;
        std::size_t limit;
        std::optional<std::string> expected;
    } cases[] = {
        {"ten", 10, "0123456789"},
        {"ten", 9, std::nullopt},
        {"link-to-ten", 100, "0123456789"},
        {"empty", 0, ""},
        {"missing", 100, std::nullopt},
        {"folder", 100, std::nullopt},
        // Neither may block: a FIFO without a writer, a device that never ends.
        {"fifo", 100, std::nullopt},
        {"zero", 100, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_whole_file(root / c.name, c.limit), c.expected)
            << c.name << " limit " << c.limit;
}

TEST(ReadWholeFile, ReadsFilesThatReportNoSize) {
    // /proc files report a size of 0 but have content.
    const auto status = read_whole_file("/proc/self/status", 1024 * 1024);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->starts_with("Name:")) << *status;
    // A limit of 4: the reported size 0 passes the first check, the loop grows the buffer to 5
    // bytes and fills it, and 5 > 4 refuses the file.
    EXPECT_FALSE(read_whole_file("/proc/self/status", 4));
}

} // namespace
} // namespace nox
