/*
 * Picks a monitor, copies its pixels, encodes them as PNG and stores the file so readers never see
 * half of it. capture_monitor prefers the monitor under the first game window and falls back to
 * the primary one; nearest_monitor ranks by shared area, then by distance. capture_to_file does
 * copy, encode and store in one call, while grab copies into a CapturedPicture so write_capture
 * can encode it later with a caller-owned encoder. replace_file writes a ".partial" file beside
 * the target and renames it over, and each CaptureFrame reports the stored path with the monitor's
 * origin, size and scale.
 */
#include "game/screen_capture.hpp"

#include "game/game_location.hpp"
#include "support/ascii.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace nox::game {

namespace fs = std::filesystem;

namespace {

// Length of the shared stretch: [0,100) and [50,200) give min(100, 250) − max(0, 50) = 50;
// disjoint ranges give a negative, clamped to 0.
std::int64_t overlap(std::int64_t a_start, std::int64_t a_length, std::int64_t b_start,
                     std::int64_t b_length) {
    return std::max<std::int64_t>(0, std::min(a_start + a_length, b_start + b_length) -
                                         std::max(a_start, b_start));
}

// Distance between two ranges along one axis; 0 when they meet.
std::int64_t gap(std::int64_t a_start, std::int64_t a_length, std::int64_t b_start,
                 std::int64_t b_length) {
    // At most one term is positive: [0,100) and [150,…) give 150 − 100 = 50, and overlapping
    // ranges leave both negative, so 0.
    return std::max<std::int64_t>(
        {0, b_start - (a_start + a_length), a_start - (b_start + b_length)});
}

// Writes `bytes` beside `target` and renames it over, so readers see the old or the new file.
std::expected<void, std::string> replace_file(const fs::path& target, std::string_view bytes) {
    fs::path partial = target;
    partial += ".partial";
    // O_TRUNC overwrites a ".partial" left by an earlier failed run.
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::unexpected(std::strerror(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted before sending anything is retried; a short write continues from
        // done.
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0) {
            const std::string reason = std::strerror(errno);
            ::close(fd);
            ::unlink(partial.c_str());
            return std::unexpected(reason);
        }
        done += static_cast<std::size_t>(wrote);
    }
    // close can report a delayed write error, so it is checked before renaming; rename within one
    // folder swaps the target in one step, and a failed close skips the rename.
    if (::close(fd) != 0 || ::rename(partial.c_str(), target.c_str()) != 0) {
        // errno is read before unlink can change it.
        const std::string reason = std::strerror(errno);
        ::unlink(partial.c_str());
        return std::unexpected(reason);
    }
    return {};
}

} // namespace

json::object to_json(const CaptureFrame& frame) {
    return {{"path", frame.path},     {"x", frame.x},
            {"y", frame.y},           {"width", frame.width},
            {"height", frame.height}, {"scaleFactor", static_cast<double>(frame.scale_factor)}};
}

bool is_game_window(const platform::TopLevelWindow& window) {
    const std::string title = ascii_lower(window.title);
    // Either spelling in the title counts; program is optional and only consulted when present.
    return title.find("escape from tarkov") != std::string::npos ||
           title.find("escapefromtarkov") != std::string::npos ||
           (window.program &&
            ascii_lower(*window.program).find("escapefromtarkov") != std::string::npos);
}

std::optional<platform::Monitor> nearest_monitor(std::span<const platform::Monitor> monitors,
                                                 const platform::ScreenRect& area) {
    std::optional<platform::Monitor> best;
    // Any overlap beats none, and distance settles only between monitors that share nothing; ties
    // keep the earlier monitor. A window with 300 × 1080 on A and 100 × 1080 on B picks A.
    std::int64_t best_overlap = -1, best_distance = 0;
    for (const auto& monitor : monitors) {
        const auto& m = monitor.bounds;
        const std::int64_t shared =
            overlap(m.x, m.width, area.x, area.width) * overlap(m.y, m.height, area.y, area.height);
        const std::int64_t dx = gap(m.x, m.width, area.x, area.width),
                           dy = gap(m.y, m.height, area.y, area.height);
        // Squared distances order the same as distances without a square root, and 64 bits keep
        // the squares from overflowing.
        const std::int64_t distance = dx * dx + dy * dy;
        if (!best || shared > best_overlap ||
            (shared == 0 && best_overlap == 0 && distance < best_distance)) {
            best = monitor;
            best_overlap = shared;
            best_distance = distance;
        }
    }
    return best;
}

std::expected<platform::Monitor, std::string> capture_monitor() {
    const auto monitors = platform::monitors();
    // A failed window listing, no game window, or no monitor all fall back to the primary monitor.
    if (const auto windows = platform::top_level_windows()) {
        const auto game = std::ranges::find_if(*windows, is_game_window);
        if (game != windows->end())
            if (auto nearest = nearest_monitor(monitors, game->bounds))
                return *nearest;
    }
    const auto primary = std::ranges::find_if(monitors, &platform::Monitor::primary);
    if (primary == monitors.end())
        return std::unexpected("primary_monitor_not_found");
    return *primary;
}

namespace {

std::expected<CaptureFrame, std::string> store_png(const fs::path& folder,
                                                   std::string_view file_name, std::string_view png,
                                                   const platform::Monitor& monitor,
                                                   std::uint32_t width, std::uint32_t height) {
    std::error_code error;
    // An already existing folder is not an error here.
    fs::create_directories(folder, error);
    if (error)
        return std::unexpected(error.message());
    const fs::path target = folder / file_name;
    if (auto written = replace_file(target, png); !written)
        return std::unexpected(written.error());
    // x and y are the monitor's desktop origin, while width and height come from the copied
    // pixels.
    return CaptureFrame{path_text(target),
                        monitor.bounds.x,
                        monitor.bounds.y,
                        width,
                        height,
                        static_cast<float>(monitor.scale)};
}

} // namespace

std::expected<CaptureFrame, std::string>
CaptureSession::capture_to_file(const fs::path& folder, std::string_view file_name) {
    const auto monitor = capture_monitor();
    if (!monitor)
        return std::unexpected(monitor.error());
    const auto pixels = copier_.copy(monitor->bounds);
    if (!pixels)
        return std::unexpected(pixels.error());
    const auto png =
        encoder_.encode(pixels->width(), pixels->height(),
                        [&](std::uint32_t row, std::uint8_t* out) { pixels->rgba_row(row, out); });
    if (!png)
        return std::unexpected(png.error());
    return store_png(folder, file_name, *png, *monitor, pixels->width(), pixels->height());
}

std::expected<void, std::string> CaptureSession::grab(const platform::Monitor& monitor,
                                                      CapturedPicture& into) {
    const auto pixels = copier_.copy(monitor.bounds);
    if (!pixels)
        return std::unexpected(pixels.error());
    // On a failed copy into is left as it was.
    into.monitor = monitor;
    into.image.width = pixels->width();
    into.image.height = pixels->height();
    const std::size_t row_bytes = std::size_t(pixels->width()) * 4;
    // resize keeps the existing allocation when a reused picture needs no more bytes.
    into.image.pixels.resize(row_bytes * pixels->height());
    for (std::uint32_t row = 0; row < pixels->height(); ++row)
        pixels->rgba_row(row, into.image.pixels.data() + row * row_bytes);
    return {};
}

std::expected<CaptureFrame, std::string> write_capture(const CapturedPicture& picture,
                                                       const fs::path& folder,
                                                       std::string_view file_name,
                                                       PngEncoder& encoder) {
    const auto& image = picture.image;
    const std::size_t row_bytes = std::size_t(image.width) * 4;
    const auto png =
        encoder.encode(image.width, image.height, [&](std::uint32_t row, std::uint8_t* out) {
            // grab lays rows out back to back at width × 4 bytes, the offset used here.
            std::memcpy(out, image.pixels.data() + row * row_bytes, row_bytes);
        });
    if (!png)
        return std::unexpected(png.error());
    return store_png(folder, file_name, *png, picture.monitor, image.width, image.height);
}

std::expected<CaptureFrame, std::string> CaptureSession::capture_stash_frame(const fs::path& folder,
                                                                             std::uint64_t slot) {
    // Only three slots exist, so at most three stash files are ever kept.
    if (slot > 2)
        return std::unexpected("invalid_capture_slot");
    // Slot 1 writes "stash-sync-1.png", replacing the earlier one.
    return capture_to_file(folder, "stash-sync-" + std::to_string(slot) + ".png");
}

std::expected<std::pair<int, int>, std::string> cursor_on_capture_monitor() {
    const auto monitor = capture_monitor();
    if (!monitor)
        return std::unexpected(monitor.error());
    const auto cursor = platform::cursor_position();
    if (!cursor)
        return std::unexpected(cursor.error());
    // The monitor is picked afresh here; one at x = 1920 with the cursor at (2000, 50) gives (80,
    // 50).
    return std::pair{cursor->first - monitor->bounds.x, cursor->second - monitor->bounds.y};
}

} // namespace nox::game
