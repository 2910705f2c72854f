/*
 * Tests for the frame-name filter and for read_frame against a temporary folder. read_text wraps
 * read_frame with a vector sized on request and returns the bytes as a string, so each case
 * compares content or checks for an error. The refusal test builds a folder with entries under
 * frame names: links pointing out of it, a directory, an empty file and a FIFO. It also adds a
 * non-frame file, and each must fail.
 */
#include "support/test_folder.hpp"
#include "web_extension/frame_file.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace nox::frames {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The frame's bytes as read into a buffer of the size asked for.
std::expected<std::string, std::string> read_text(const fs::path& folder, std::string_view name) {
    // The callback resizes the vector to the size read_frame asks for and returns a span over it.
    // The vector is not touched again until reading ends, so the span stays valid.
    std::vector<std::byte> bytes;
    const auto read = read_frame(folder, name, [&](std::size_t size) {
        bytes.resize(size);
        return std::span(bytes);
    });
    if (!read)
        return std::unexpected(read.error());
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(FrameName, OnlyTheNamesTheCoreWritesFramesUnder) {
    for (const char* name :
         {"inventory-burst-0.png", "inventory-burst-2.png", "inventory-burst-417.png",
          "inventory-current.png", "stash-sync-0.png", "stash-sync-2.png"})
        EXPECT_TRUE(is_frame_name(name)) << name;
    // Separators, parent references, absolute paths, missing or extra digits, trailing suffixes
    // and a trailing line feed are all refused.
    for (const char* name : {"",
                             ".png",
                             "../x",
                             "../inventory-current.png",
                             "/etc/passwd",
                             "/tmp/inventory-current.png",
                             "sub/inventory-burst-0.png",
                             "inventory-burst-.png",
                             "inventory-burst-0.png/",
                             "inventory-burst-0.pngx",
                             "inventory-burst-a.png",
                             "inventory-burst-1234.png",
                             "inventory-burst--1.png",
                             "stash-sync-.png",
                             "stash-sync-10.png",
                             "stash-sync-a.png",
                             "stash-sync-0.png.partial",
                             "inventory-current.png.partial",
                             "state.sqlite",
                             "inventory-burst-0.png\n"})
        EXPECT_FALSE(is_frame_name(name)) << name;
    // The explicit length, 23, keeps the NUL and the "x" inside the name. The name therefore no
    // longer ends in ".png" and must fail.
    EXPECT_FALSE(is_frame_name(std::string_view("inventory-burst-0.png\0x", 23)));
}

TEST(ReadFrame, ReadsAFrameOfTheFolderWhole) {
    testing::TempFolder folder;
    // At over 100000 bytes, reading this may take several read calls, which exercises the loop.
    const std::string bytes = std::string("\x89PNG frame ") + std::string(100000, 'x');
    write_file(folder.path() / "inventory-burst-1.png", bytes);
    EXPECT_EQ(read_text(folder.path(), "inventory-burst-1.png"), bytes);

    // No buffer to be had: refused, not half read.
    EXPECT_FALSE(read_frame(folder.path(), "inventory-burst-1.png",
                            [](std::size_t) { return std::span<std::byte>(); }));
}

TEST(ReadFrame, RefusesWhatIsNotAFrameFileOfTheFolder) {
    testing::TempFolder root;
    const fs::path folder = root.path() / "captures";
    fs::create_directory(folder);
    write_file(root.path() / "inventory-current.png", "outside the folder");
    write_file(root.path() / "secret", "outside the folder");
    // A link under a frame name pointing outside the folder. O_NOFOLLOW makes its open fail.
    fs::create_symlink(root.path() / "secret", folder / "inventory-burst-0.png");
    fs::create_symlink("../inventory-current.png", folder / "inventory-current.png");
    // A directory under a frame name, refused by the regular-file check.
    fs::create_directory(folder / "inventory-burst-1.png");
    write_file(folder / "inventory-burst-2.png", "");
    // A FIFO under a frame name. O_NONBLOCK lets the open return instead of waiting for a writer,
    // and the regular-file check then refuses it.
    ASSERT_EQ(::mkfifo((folder / "inventory-burst-3.png").c_str(), 0600), 0);
    write_file(folder / "state.sqlite", "not a frame");

    const std::string absolute = (root.path() / "secret").string();
    // Names with ".." or an absolute path fail the name check before anything is opened.
    // "inventory-burst-4.png" does not exist, and "state.sqlite" fails the name check.
    for (const char* name : {"../inventory-current.png", "../secret", "../x", absolute.c_str(),
                             "inventory-burst-0.png", "inventory-current.png",
                             "inventory-burst-1.png", "inventory-burst-2.png",
                             "inventory-burst-3.png", "state.sqlite", "inventory-burst-4.png"})
        EXPECT_FALSE(read_text(folder, name)) << name;
    // A missing folder fails at opening the directory.
    EXPECT_FALSE(read_text(root.path() / "missing", "inventory-current.png"));
}

} // namespace
} // namespace nox::frames
