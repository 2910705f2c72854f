#pragma once

#include "game/png_writer.hpp"
#include "platform/monitors.hpp"
#include "platform/screen_copy.hpp"
#include "platform/window_list.hpp"
#include "support/json_text.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace nox::game {

// Where a picture of the screen was stored and which part of the desktop it shows.
struct CaptureFrame {
    std::string path;
    int x = 0;
    int y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float scale_factor = 1.0f;
};

json::object to_json(const CaptureFrame& frame);

// The game's window: its title names the game, or its program does.
bool is_game_window(const platform::TopLevelWindow& window);

// The monitor holding most of `area`, else the one closest to it.
std::optional<platform::Monitor> nearest_monitor(std::span<const platform::Monitor> monitors,
                                                 const platform::ScreenRect& area);

// The monitor nearest to the topmost game window, else the primary one; or
// "primary_monitor_not_found".
std::expected<platform::Monitor, std::string> capture_monitor();

// A copy of the capture monitor held in memory until it is written.
struct CapturedPicture {
    platform::Monitor monitor;
    platform::RgbaImage image;
};

// Writes `picture` as PNG to `folder`/`file_name` with `encoder`; any thread. The file is
// replaced only by a complete picture.
std::expected<CaptureFrame, std::string> write_capture(const CapturedPicture& picture,
                                                       const std::filesystem::path& folder,
                                                       std::string_view file_name,
                                                       PngEncoder& encoder);

// Captures of the screen to PNG files. Keeps its display connection, shared-memory image and
// encoder buffers from one capture to the next; use it from one thread only.
class CaptureSession {
  public:
    // Copies the capture monitor into `folder`/`file_name` as PNG. The file is replaced only by
    // a complete picture, so a failure leaves an older one in place.
    std::expected<CaptureFrame, std::string> capture_to_file(const std::filesystem::path& folder,
                                                             std::string_view file_name);

    // Copies `monitor` into `into` now, for writing later (while the next copy waits, say).
    // Reuses the buffer `into` already holds: a fresh one costs the first touch of every page.
    std::expected<void, std::string> grab(const platform::Monitor& monitor, CapturedPicture& into);

    // "stash-sync-<slot>.png" for slot 0 to 2, else "invalid_capture_slot".
    std::expected<CaptureFrame, std::string>
    capture_stash_frame(const std::filesystem::path& folder, std::uint64_t slot);

    // Whether the last screen copy went through shared memory.
    bool used_shared_memory() const { return copier_.used_shared_memory(); }

  private:
    platform::ScreenCopier copier_;
    PngEncoder encoder_;
};

// The mouse pointer relative to the capture monitor's top-left corner.
std::expected<std::pair<int, int>, std::string> cursor_on_capture_monitor();

} // namespace nox::game
