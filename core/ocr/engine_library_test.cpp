#include "ocr/picture.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace nox::ocr {
namespace {

bool mapped(std::string_view library) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(library) != std::string::npos)
            return true;
    return false;
}

// The program links the OCR code but not the engine's libraries: they load with the first
// picture, so a session that never recognises text never maps them.
TEST(OcrEngineLibrary, LoadsWithTheFirstPictureNotWithTheProgram) {
    for (const auto* library : {"libtesseract", "liblept", "libgomp"})
        EXPECT_FALSE(mapped(library)) << library;

    const auto picture = decode_raw_pixels("AP8=", 2, 1, 8); // one black, one white pixel
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(picture_width(*picture), 2);
    EXPECT_EQ(picture_height(*picture), 1);
    EXPECT_TRUE(mapped("libtesseract"));
    EXPECT_TRUE(mapped("liblept"));
}

} // namespace
} // namespace nox::ocr
