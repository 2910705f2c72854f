/*
 * Draws item icons into an RGBA buffer and encodes them as PNG. render_icon sizes the buffer from
 * the cell counts and paints a dark background with lighter top and bottom rows. It then draws
 * either a fixed placeholder or a seeded run of rectangles and ellipses. All painting goes through
 * fill, which clips every shape to the buffer. For a seeded icon, each random choice is drawn from
 * one SampleRandom built from the seed. encode_png hands the finished buffer to the PNG encoder
 * row by row.
 */
#include "data/item_icons.hpp"

#include "data/sample_world.hpp"
#include "game/png_writer.hpp"

#include <algorithm>
#include <cstring>

namespace nox::service {

namespace {

struct Color {
    std::uint8_t r, g, b;
};

// Paints the half-open box [left, right) by [top, bottom) opaque and clipped to the icon. When
// round is set, it paints only the pixels whose centres fall inside the ellipse inscribed in that
// box. For example, a 0..64 box has centre 32 and radius 32, so pixel (0, 32) gives dx² + dy² ≈
// 0.96 and is kept, while corner pixel (0, 0) gives about 1.94 and is skipped.
void fill(IconPixels& icon, int left, int top, int right, int bottom, Color color, bool round) {
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    const double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
    for (int y = std::max(0, top); y < std::min(icon.height, bottom); ++y)
        for (int x = std::max(0, left); x < std::min(icon.width, right); ++x) {
            if (round) {
                const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
                if (dx * dx + dy * dy > 1)
                    continue;
            }
            // Each pixel takes four bytes and each row holds width pixels. The size_t cast keeps
            // the index arithmetic out of int.
            auto* p = &icon.rgba[(static_cast<std::size_t>(y) * icon.width + x) * 4];
            p[0] = color.r;
            p[1] = color.g;
            p[2] = color.b;
            p[3] = 255;
        }
}

// Each channel starts from between(60, 240). Then next() % 3 picks one channel to overwrite with a
// fixed high value.
Color bright_color(SampleRandom& random) {
    const auto channel = [&] {
        return static_cast<std::uint8_t>(random.between(60, 240));
    };
    Color color{channel(), channel(), channel()};
    // Keep one channel strong so shapes stand out from the background.
    switch (random.next() % 3) {
    case 0:
        color.r = 235;
        break;
    case 1:
        color.g = 225;
        break;
    default:
        color.b = 230;
        break;
    }
    return color;
}

} // namespace

IconPixels render_icon(std::optional<std::uint64_t> seed, int cells_wide, int cells_high) {
    // A zero or negative cell count still yields one cell, so a 0 by 2 request makes a 64 by 128
    // icon.
    IconPixels icon{
        std::max(1, cells_wide) * icon_cell_pixels, std::max(1, cells_high) * icon_cell_pixels, {}};
    icon.rgba.resize(static_cast<std::size_t>(icon.width) * icon.height * 4);
    // The background goes down first and the two one-pixel border rows after it. Every later shape
    // paints over both.
    fill(icon, 0, 0, icon.width, icon.height, {28, 31, 34}, false);
    fill(icon, 0, 0, icon.width, 1, {58, 63, 68}, false);
    fill(icon, 0, icon.height - 1, icon.width, icon.height, {58, 63, 68}, false);
    if (!seed) {
        // Placeholder: a grey disc with a dark slot.
        const int size = std::min(icon.width, icon.height);
        // The disc sits in the centred square of side size, inset by a fifth so that it spans
        // three fifths. On a 64 by 64 icon, left and top are 12 and the disc covers 12..50.
        const int left = (icon.width - size) / 2 + size / 5,
                  top = (icon.height - size) / 2 + size / 5;
        fill(icon, left, top, left + size * 3 / 5, top + size * 3 / 5, {110, 116, 122}, true);
        // The slot is drawn in the background colour, 2·(size/16) pixels wide and centred
        // horizontally. On a 64 by 64 icon it is 8 pixels wide and covers rows 20..37.
        fill(icon, icon.width / 2 - size / 16, top + size / 8, icon.width / 2 + size / 16,
             top + size * 2 / 5, {28, 31, 34}, false);
        return icon;
    }
    SampleRandom random(*seed);
    const int shapes = static_cast<int>(random.between(3, 6));
    for (int shape = 0; shape < shapes; ++shape) {
        const int w = static_cast<int>(random.between(icon.width / 6, icon.width * 2 / 3));
        const int h = static_cast<int>(random.between(icon.height / 6, icon.height * 2 / 3));
        // The max keeps the upper bound at least 4 when a shape is almost as wide as the icon.
        // Otherwise shapes keep a 4-pixel margin. fill clips whatever still runs over.
        const int left = static_cast<int>(random.between(4, std::max(4, icon.width - w - 4)));
        const int top = static_cast<int>(random.between(4, std::max(4, icon.height - h - 4)));
        // Each shape is an ellipse or a rectangle, depending on the parity of next().
        fill(icon, left, top, left + w, top + h, bright_color(random), random.next() % 2 == 0);
    }
    return icon;
}

std::string encode_png(const IconPixels& icon) {
    game::PngEncoder encoder;
    const auto row_bytes = static_cast<std::size_t>(icon.width) * 4;
    const auto file = encoder.encode(static_cast<std::uint32_t>(icon.width),
                                     static_cast<std::uint32_t>(icon.height),
                                     [&](std::uint32_t row, std::uint8_t* out) {
                                         // The encoder asks for rows by index, and the callback
                                         // copies width·4 bytes of that row from the buffer.
                                         std::memcpy(out, &icon.rgba[row * row_bytes], row_bytes);
                                     });
    // If encoding fails, the result is an empty string rather than an error.
    return file ? std::string(*file) : std::string();
}

} // namespace nox::service
