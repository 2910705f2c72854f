/*
 * Checks fingerprint_of against synthetic RGBA pictures built pixel by pixel, and checks
 * hash_text's formatting. The pictures cover a brightness gradient falling to the right, a fully
 * transparent image, the same drawing placed at two positions, and two icons from render_icon. The
 * expectations here are the observable contract of the three hashes and the colour layout.
 */
#include "data/item_icons.hpp"
#include "knowledge/fingerprint.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace nox::service {
namespace {

// Builds a row-major buffer of width × height pixels with 4 bytes each, the layout fingerprint_of
// reads, by calling `pixel(x, y)` once per position.
std::vector<std::uint8_t> picture(int width, int height, auto pixel) {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto [r, g, b, a] = pixel(x, y);
            rgba.insert(rgba.end(), {r, g, b, a});
        }
    return rgba;
}

using Pixel = std::array<std::uint8_t, 4>;

// Red falls from 255 at x = 0 to 66 at x = 63 (255 − 63 × 3) with no wrap-around, so every pair of
// neighbouring samples compared by the difference hash has a brighter left side.
TEST(Fingerprint, BrightnessFallingToTheRightSetsEveryDifferenceBit) {
    const auto rgba = picture(64, 64, [](int x, int) {
        return Pixel{static_cast<std::uint8_t>(255 - x * 3), 0, 0, 255};
    });
    const auto print = fingerprint_of(rgba.data(), 64, 64);
    EXPECT_EQ(print.hash, ~0ULL);
    EXPECT_EQ(print.center_hash, ~0ULL);
    // The left half is at least the mean: four ones then four zeros in every row.
    EXPECT_EQ(print.average_hash, 0xF0F0F0F0F0F0F0F0ULL);
}

// Alpha 0 everywhere still yields a difference hash, so the hash falls back to the whole image;
// red and green rise up to 248, so no bit is set.
TEST(Fingerprint, FullyTransparentIconUsesTheWholeImage) {
    const auto rgba = picture(32, 32, [](int x, int y) {
        return Pixel{static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8), 0, 0};
    });
    const auto print = fingerprint_of(rgba.data(), 32, 32);
    // Every colour sample has alpha 0 and is skipped.
    for (const int channel : print.color)
        EXPECT_EQ(channel, 0);
    EXPECT_EQ(print.hash, 0u) << "brightness rises to the right";
}

// A 32 × 32 drawing on a flat dark background, placed at (4, 4) and at (24, 20); both copies fit
// inside 64 × 64 because 24 + 32 and 20 + 32 stay below 64.
TEST(Fingerprint, ContentBoxFollowsTheItemWhereverItSits) {
    // The same drawing near the top left corner and further in gives the same fingerprint.
    const auto drawn_at = [](int left, int top) {
        return picture(64, 64, [=](int x, int y) {
            const int dx = x - left, dy = y - top;
            if (dx < 0 || dy < 0 || dx >= 32 || dy >= 32)
                return Pixel{20, 20, 20, 255};
            return Pixel{static_cast<std::uint8_t>(dx < 16 ? 240 : 90), 200,
                         static_cast<std::uint8_t>(dy * 6), 255};
        });
    };
    const auto corner = drawn_at(4, 4);
    const auto inside = drawn_at(24, 20);
    const auto a = fingerprint_of(corner.data(), 64, 64);
    const auto b = fingerprint_of(inside.data(), 64, 64);
    // A non-zero hash keeps the equality checks below from passing on two blank results.
    EXPECT_NE(a.hash, 0u);
    EXPECT_EQ(a.average_hash, b.average_hash);
    EXPECT_EQ(a.hash, b.hash);
    EXPECT_EQ(a.center_hash, b.center_hash);
}

TEST(Fingerprint, GeneratedIconsAreToldApart) {
    const auto first = render_icon(1, 1, 1);
    const auto second = render_icon(2, 1, 1);
    const auto a = fingerprint_of(first.rgba.data(), first.width, first.height);
    const auto b = fingerprint_of(second.rgba.data(), second.width, second.height);
    // Requires the difference and average hashes, taken together, to differ in more than 10 bits.
    EXPECT_GT(__builtin_popcountll(a.hash ^ b.hash) +
                  __builtin_popcountll(a.average_hash ^ b.average_hash),
              10);
    EXPECT_EQ(hash_text(0), "0");
    EXPECT_EQ(hash_text(0xabcULL), "abc");
}

} // namespace
} // namespace nox::service
