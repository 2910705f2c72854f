/*
 * Computes a Fingerprint of an RGBA image (4 bytes per pixel, row by row) for comparing pictures.
 * It first finds a box around the picture's content, then samples that box at fixed fractions to
 * get a 64-bit difference hash, a 64-bit average hash, a second difference hash of the box shrunk
 * by 12% on each side, and a 3×3 grid of average colours. Because samples are placed by fractions
 * of the box, images of different sizes give comparable values.
 */
#include "knowledge/fingerprint.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace nox::service {

namespace {

struct Box {
    double left, top, right, bottom;
};

class Picture {
  public:
    Picture(const std::uint8_t* rgba, int width, int height)
        : rgba_(rgba), width_(width), height_(height) {}
    int width() const { return width_; }
    int height() const { return height_; }
    const std::uint8_t* at(int x, int y) const {
        // The size_t cast comes before the multiply, so large images do not overflow int
        // arithmetic.
        return rgba_ + (static_cast<std::size_t>(y) * width_ + x) * 4;
    }
    double luminance(int x, int y) const {
        const auto* p = at(x, y);
        // Rec. 709 luma weights on red, green and blue; alpha plays no part.
        return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
    }
    // The pixel at (fx, fy) in 0..1 of `box`.
    std::pair<int, int> sample(const Box& box, double fx, double fy) const {
        // Floors the position and clamps it to the last column or row, since a fraction of 1 lands
        // on the box's right or bottom edge; e.g. a box 0 to 99.999 at fx 0.5 gives x 49.
        const int x = std::min(
            width_ - 1, static_cast<int>(std::floor(box.left + fx * (box.right - box.left))));
        const int y = std::min(height_ - 1,
                               static_cast<int>(std::floor(box.top + fy * (box.bottom - box.top))));
        return {x, y};
    }
    double luminance_at(const Box& box, double fx, double fy) const {
        const auto [x, y] = sample(box, fx, fy);
        return luminance(x, y);
    }

  private:
    const std::uint8_t* rgba_;
    int width_;
    int height_;
};

Box content_box(const Picture& picture) {
    const int w = picture.width();
    const int h = picture.height();
    bool transparent = false;
    // Checks about a 12×12 grid; a single alpha below 240 switches content detection to alpha
    // instead of colour distance.
    const int row_step = std::max(1, h / 12);
    const int column_step = std::max(1, w / 12);
    for (int y = 0; y < h && !transparent; y += row_step)
        for (int x = 0; x < w && !transparent; x += column_step)
            transparent = picture.at(x, y)[3] < 240;

    // The background colour is the mean of four pixels one in from each corner, clamped so tiny
    // images stay inside the picture.
    double background[3] = {0, 0, 0};
    for (const auto& [x, y] :
         {std::pair{1, 1}, std::pair{w - 2, 1}, std::pair{1, h - 2}, std::pair{w - 2, h - 2}})
        for (int channel = 0; channel < 3; ++channel)
            background[channel] +=
                picture.at(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1))[channel] / 4.0;

    long count = 0;
    int min_x = w, min_y = h, max_x = -1, max_y = -1;
    // Visits every other pixel in both directions; a pixel counts as content when its alpha is at
    // least 24 (transparent images) or its RGB distance from the background is at least 38.
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2) {
            const auto* p = picture.at(x, y);
            bool content;
            if (transparent) {
                content = p[3] >= 24;
            } else {
                const double dr = p[0] - background[0], dg = p[1] - background[1],
                             db = p[2] - background[2];
                content = std::sqrt(dr * dr + dg * dg + db * db) >= 38;
            }
            if (!content)
                continue;
            ++count;
            min_x = std::min(min_x, x);
            min_y = std::min(min_y, y);
            max_x = std::max(max_x, x);
            max_y = std::max(max_y, y);
        }
    // The share is taken over the points actually visited, e.g. 1024 for a 64×64 image; under 4%
    // or over 92% content means no clear subject, so the whole image is used, its edges kept just
    // inside the last pixel.
    const double share = static_cast<double>(count) / (((w + 1) / 2) * ((h + 1) / 2));
    const Box whole{0, 0, w - 0.001, h - 0.001};
    if (count == 0 || share < 0.04 || share > 0.92)
        return whole;
    // The margin is 2.5% of the shorter side and at least one pixel, e.g. round(1.6) = 2 for a
    // 64-pixel side.
    const double margin = std::max(1.0, std::round(std::min(w, h) * 0.025));
    return {std::max(0.0, min_x - margin), std::max(0.0, min_y - margin),
            std::min(whole.right, max_x + margin), std::min(whole.bottom, max_y + margin)};
}

std::uint64_t difference_hash(const Picture& picture, const Box& box) {
    std::uint64_t bits = 0;
    // Nine samples per row at column/9, each bit set when a sample is brighter than its right
    // neighbour; 8 rows give 64 bits, first row in the high bits.
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            bits = (bits << 1) | (picture.luminance_at(box, column / 9.0, row / 8.0) >
                                  picture.luminance_at(box, (column + 1) / 9.0, row / 8.0));
    return bits;
}

std::uint64_t average_hash(const Picture& picture, const Box& box) {
    double values[64];
    double sum = 0;
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            sum += values[row * 8 + column] =
                picture.luminance_at(box, (column + 0.5) / 8, (row + 0.5) / 8);
    const double mean = sum / 64;
    std::uint64_t bits = 0;
    for (const double value : values)
        bits = (bits << 1) | (value >= mean);
    return bits;
}

std::array<int, 27> color_layout(const Picture& picture, const Box& box) {
    std::array<int, 27> layout{};
    // Each of the nine cells averages a 3×3 grid of samples weighted by alpha, skipping those
    // under 0.08; dividing by 16 gives values 0 to 16, and a cell with no kept sample gives zeros.
    for (int cell_row = 0; cell_row < 3; ++cell_row)
        for (int cell_column = 0; cell_column < 3; ++cell_column) {
            double sum[3] = {0, 0, 0};
            double weight = 0;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    const auto [x, y] = picture.sample(box, (cell_column + (j + 0.5) / 3) / 3,
                                                       (cell_row + (i + 0.5) / 3) / 3);
                    const auto* p = picture.at(x, y);
                    const double alpha = p[3] / 255.0;
                    if (alpha < 0.08)
                        continue;
                    for (int channel = 0; channel < 3; ++channel)
                        sum[channel] += p[channel] * alpha;
                    weight += alpha;
                }
            for (int channel = 0; channel < 3; ++channel)
                layout[(cell_row * 3 + cell_column) * 3 + channel] =
                    static_cast<int>(std::round(sum[channel] / std::max(1.0, weight) / 16));
        }
    return layout;
}

} // namespace

Fingerprint fingerprint_of(const std::uint8_t* rgba, int width, int height) {
    const Picture picture(rgba, width, height);
    const Box box = content_box(picture);
    const double inset_x = (box.right - box.left) * 0.12;
    const double inset_y = (box.bottom - box.top) * 0.12;
    const Box inner{box.left + inset_x, box.top + inset_y, box.right - inset_x,
                    box.bottom - inset_y};
    return {difference_hash(picture, box), average_hash(picture, box),
            difference_hash(picture, inner), color_layout(picture, box)};
}

std::string hash_text(std::uint64_t hash) {
    // Lowercase hexadecimal without leading zeros, so the text's length varies with the value.
    return fmt::format("{:x}", hash);
}

} // namespace nox::service
