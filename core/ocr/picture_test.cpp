/*
 * Tests the data-URL decoder on a rendered PNG and on inputs it must refuse, and file_inside on a
 * temporary tree that holds a symbolic link pointing out of the allowed folder. Each refusal is a
 * table row checked for its exact error text.
 */
#include "ocr/picture.hpp"
#include "ocr/test_pictures.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace nox::ocr {
namespace {

namespace fs = std::filesystem;

TEST(Picture, ADataUrlDecodesToItsPixels) {
    const auto png = test_pictures::text_png("Customs");
    const auto picture = decode_data_url(test_pictures::data_url(png));
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_GT(picture_width(*picture), 100);
    EXPECT_GT(picture_height(*picture), 30);
}

TEST(Picture, PicturesThatCannotBeReadAreRefusedWithTheReason) {
    // A real PNG whose header claims a picture far larger than any screen.
    std::string huge = test_pictures::text_png("x");
    const unsigned char side[] = {0x00, 0x00, 0x4e, 0x20}; // 20000, big-endian
    // Offsets 16 and 20 are the four-byte width and height fields of the PNG header, so both sides
    // claim 20000 pixels while the rest of the bytes stay as rendered.
    huge.replace(16, 4, reinterpret_cast<const char*>(side), 4);
    huge.replace(20, 4, reinterpret_cast<const char*>(side), 4);

    const struct {
        std::string url;
        std::string error;
    } cases[] = {
        {"data:image/png;base64,", "image is empty"},
        {"data:image/png;base64,bm90IGEgcGljdHVyZQ==", "image cannot be decoded"},
        {"data:text/plain;base64,aGVsbG8=", "image is not a picture data URL"},
        {"/tmp/frame.png", "image is not a picture data URL"},
        {test_pictures::data_url(huge), "image is too large"},
    };
    // Only the first 40 characters of each URL are printed, since the oversized case is a long
    // base64 string.
    for (const auto& c : cases) {
        const auto picture = decode_data_url(c.url);
        ASSERT_FALSE(picture) << c.url.substr(0, 40);
        EXPECT_EQ(picture.error(), c.error) << c.url.substr(0, 40);
    }
}

TEST(Picture, OnlyRegularFilesInsideTheFolderAreAccepted) {
    // The process id keeps concurrent runs apart, and remove_all clears whatever an earlier run
    // with the same id left behind.
    const fs::path root = fs::temp_directory_path() / ("nox-picture-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "overlay" / "sub");
    fs::create_directories(root / "elsewhere");
    for (const auto* name : {"overlay/sub/frame.png", "elsewhere/secret.png"})
        std::ofstream(root / name) << "png";
    // link.png sits inside the folder but resolves to a file outside it.
    fs::create_symlink(root / "elsewhere" / "secret.png", root / "overlay" / "link.png");
    const auto folder = root / "overlay";

    const struct {
        fs::path file;
        std::string error; // empty: accepted
    } cases[] = {
        {folder / "sub" / "frame.png", ""},
        {folder / "sub" / ".." / "sub" / "frame.png", ""},
        {folder / ".." / "elsewhere" / "secret.png", "path is outside the capture folder"},
        {root / "elsewhere" / "secret.png", "path is outside the capture folder"},
        {folder / "link.png", "path is outside the capture folder"},
        {"overlay/sub/frame.png", "path is outside the capture folder"},
        {folder, "path is outside the capture folder"},
        {folder / "sub", "image file not found"},
        {folder / "missing.png", "image file not found"},
    };
    for (const auto& c : cases) {
        const auto inside = file_inside(folder, c.file);
        if (c.error.empty()) {
            ASSERT_TRUE(inside) << c.file << ": " << inside.error();
            // Both accepted spellings must resolve to the same canonical file, which shows that
            // the ".." inside the second path was folded away.
            EXPECT_EQ(*inside, fs::canonical(folder / "sub" / "frame.png"));
        } else {
            ASSERT_FALSE(inside) << c.file;
            EXPECT_EQ(inside.error(), c.error) << c.file;
        }
    }
    fs::remove_all(root);
}

} // namespace
} // namespace nox::ocr
