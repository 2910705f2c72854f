#pragma once

#include "platform/screen_rect.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nox::platform {

// 8-bit RGBA, rows top to bottom, no padding.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// A screen copy as the server stored it: rows of 32-bit pixels, read out as RGBA row by row so
// the caller can put them straight where it needs them.
class ScreenPixels {
  public:
    struct Layout {
        const std::uint8_t* data = nullptr;
        std::size_t stride = 0; // bytes from one row to the next
        int red_shift = 16, green_shift = 8, blue_shift = 0;
        bool swap_bytes = false; // the server's byte order is not this machine's
    };
    ScreenPixels(std::uint32_t width, std::uint32_t height, Layout layout)
        : width_(width), height_(height), layout_(layout) {}

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    // Writes row `row` as width × 4 bytes of RGBA, fully opaque.
    void rgba_row(std::uint32_t row, std::uint8_t* out) const;

  private:
    std::uint32_t width_;
    std::uint32_t height_;
    Layout layout_;
};

// Copies parts of the screen over one display connection, keeping the shared-memory image
// between copies of the same size. Use it from one thread only.
class ScreenCopier {
  public:
    ScreenCopier();
    ~ScreenCopier();
    ScreenCopier(const ScreenCopier&) = delete;
    ScreenCopier& operator=(const ScreenCopier&) = delete;

    // What the screen shows in `area`, as it is now; valid until the next copy.
    std::expected<ScreenPixels, std::string> copy(const ScreenRect& area);

    // Whether the last copy went through shared memory rather than the socket.
    bool used_shared_memory() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// A one-off copy of `area` as RGBA.
std::expected<RgbaImage, std::string> copy_screen(const ScreenRect& area);

// The mouse pointer on the virtual desktop, physical pixels.
std::expected<std::pair<int, int>, std::string> cursor_position();

} // namespace nox::platform
