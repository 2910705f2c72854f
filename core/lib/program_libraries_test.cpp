// The program links what the shell needs (this test links the same), but the libraries of text
// recognition and of the core's service calls load only when first used: a session that never
// uses them never maps them.
#include "auth/http_transfer.hpp"
#include "ocr/picture.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace nox {
namespace {

bool mapped(std::string_view library) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(library) != std::string::npos)
            return true;
    return false;
}

TEST(ProgramLibraries, RecognitionAndServiceLibrariesLoadWhenFirstUsed) {
    for (const auto* library : {"libtesseract", "liblept", "libgomp", "libcurl", "libssl"})
        EXPECT_FALSE(mapped(library)) << library;

    // Port 1 on loopback refuses: the exchange fails, with the transport's reason.
    const auto reply = auth::perform_http({"GET", "http://127.0.0.1:1/", {}, {}, 2000});
    ASSERT_FALSE(reply);
    EXPECT_NE(reply.error().find("127.0.0.1"), std::string::npos) << reply.error();
    EXPECT_TRUE(mapped("libcurl"));
    EXPECT_FALSE(mapped("libtesseract"));

    const auto picture = ocr::decode_raw_pixels("AP8=", 2, 1, 8); // one black, one white pixel
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(ocr::picture_width(*picture), 2);
    EXPECT_EQ(ocr::picture_height(*picture), 1);
    EXPECT_TRUE(mapped("libtesseract"));
}

} // namespace
} // namespace nox
