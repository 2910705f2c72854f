#pragma once

#include "diagnostics/diagnostics_log.hpp"
#include "game/capture_writer.hpp"
#include "game/screen_capture.hpp"
#include "lib/shell.hpp"
#include "overlay/drawn_area.hpp"
#include "overlay/overlay_placement.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nox {

// The overlay window over the game's monitor: got by its label and made again when missing,
// placed on the capture monitor at creation and on every show, click-through or interactive,
// and the scans that hide it, capture the monitor and show the frames over the game.
// Main loop only.
class OverlayWindow {
  public:
    using FolderResolver = std::function<std::expected<std::filesystem::path, std::string>()>;
    template <class T> using Done = std::function<void(std::expected<T, std::string>)>;

    OverlayWindow(Shell& shell, DiagnosticsLog& log, game::CaptureSession& captures,
                  FolderResolver capture_folder);
    ~OverlayWindow();
    OverlayWindow(const OverlayWindow&) = delete;
    OverlayWindow& operator=(const OverlayWindow&) = delete;

    // The start-up step: the window exists, hidden and click-through.
    void create_hidden();

    std::expected<void, std::string> toggle();
    std::expected<void, std::string> show_in_mode(const std::string& mode, bool interactive);
    void set_interactive(bool interactive);
    void close();
    std::expected<overlay::PagePoint, std::string> cursor_position();
    // What the page paints (its logical pixels): without a compositing manager the window
    // shows only these rectangles, and while interactive it takes input only there, so the
    // game stays in sight and in reach everywhere else.
    void set_drawn_area(std::vector<overlay::LogicalRect> area);

    // One frame to "inventory-current.png", shown over the game.
    void scan(Done<game::CaptureFrame> done);
    // Three frames 65 ms apart to "inventory-burst-<i>.png"; each is encoded while the next
    // pause runs.
    void scan_burst(Done<std::vector<game::CaptureFrame>> done);

    static constexpr unsigned burst_pause_ms = 65;
    // How tall the page's dashboard bar is, logical pixels; also what shows of another mode
    // before the page has said what it paints.
    static constexpr int dashboard_bar_height = 76;

  private:
    WebWindow& window();
    std::expected<void, std::string> place(WebWindow& window);
    void place_on(WebWindow& window, const platform::Monitor& monitor);
    void show_click_through_over(const game::CaptureFrame& frame);
    void limit_to_panels(WebWindow& window);
    void apply_interactive(WebWindow& window, bool interactive);
    void tell_composited();
    // The dashboard's bar, or what the page said it paints (the bar until it has).
    std::optional<std::vector<GdkRectangle>> painted_area() const;
    // Hides the window, then runs `next` once what lay under it is back on the screen.
    void hide_then(std::function<void()> next);

    struct Burst;
    void capture_burst_frame(std::shared_ptr<Burst> burst);
    void burst_frame_written(std::shared_ptr<Burst> burst, std::size_t index,
                             std::expected<game::CaptureFrame, std::string> frame,
                             game::CapturedPicture picture);
    void finish_burst(Burst& burst);

    Shell& shell_;
    DiagnosticsLog& log_;
    game::CaptureSession& captures_;
    FolderResolver capture_folder_;
    std::string mode_ = "dashboard";
    std::optional<GdkRectangle> placed_;
    // The page's last report of what it paints; until then only the top bar is shown.
    std::optional<std::vector<GdkRectangle>> drawn_;
    bool interactive_ = false;
    // Buffers of pictures already written, for the next burst's copies of the screen.
    std::vector<game::CapturedPicture> spare_pictures_;
    game::CaptureWriter writer_;
};

} // namespace nox
