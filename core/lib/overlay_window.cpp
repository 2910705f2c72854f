#include "lib/overlay_window.hpp"

#include "lib/app_identity.hpp"
#include "lib/window_config.hpp"
#include "support/main_thread.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

namespace nox {

namespace {

constexpr std::string_view mode_event = "nox://overlay-mode";
// Whether a compositing manager blends the page's translucent pixels; without one they would
// blend with stale ones, so the page paints opaque.
constexpr std::string_view composited_event = "nox://overlay-composited";
constexpr std::string_view inventory_event = "nox://overlay-inventory";
constexpr std::string_view burst_event = "nox://overlay-inventory-burst";
// Each frame of a burst as soon as it is written, with its index: the page recognises the first
// and decodes the next while the rest are taken.
constexpr std::string_view frame_event = "nox://overlay-inventory-frame";
constexpr std::size_t burst_frames = 3;

// After hiding a visible overlay, what lay below it (the game, the desktop's compositor, our
// own main window) needs a frame or two before a copy of the screen shows it again.
constexpr unsigned uncover_ms = 60;

GdkRectangle to_gdk(const overlay::LogicalRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

platform::Monitor monitor_of(const game::CaptureFrame& frame) {
    return {{frame.x, frame.y, frame.width, frame.height}, frame.scale_factor, false};
}

bool screen_composited() {
    GdkScreen* screen = gdk_screen_get_default();
    return screen && gdk_screen_is_composited(screen);
}

} // namespace

struct OverlayWindow::Burst {
    Done<std::vector<game::CaptureFrame>> done;
    std::filesystem::path folder;
    // Looked up once: the game does not change monitors within a burst.
    platform::Monitor monitor;
    std::size_t captured = 0;
    std::size_t written = 0;
    std::array<std::expected<game::CaptureFrame, std::string>, burst_frames> frames;
    // A failed copy has answered already; writes still under way only return their buffers.
    bool stopped = false;
    // The first frame's pixels, to tell the page which later frames repeat them (a still screen,
    // the usual case), so that it need not load those.
    std::optional<game::CapturedPicture> first;
};

OverlayWindow::OverlayWindow(Shell& shell, DiagnosticsLog& log, game::CaptureSession& captures,
                             FolderResolver capture_folder)
    : shell_(shell), log_(log), captures_(captures), capture_folder_(std::move(capture_folder)) {
    // A compositing manager that starts or stops changes what the window may paint.
    if (GdkScreen* screen = gdk_screen_get_default())
        g_signal_connect(screen, "composited-changed", G_CALLBACK(+[](GdkScreen*, gpointer self) {
                             auto* overlay = static_cast<OverlayWindow*>(self);
                             if (auto* existing = overlay->shell_.find_window(app::overlay_label))
                                 overlay->limit_to_panels(*existing);
                             overlay->tell_composited();
                         }),
                         this);
}

OverlayWindow::~OverlayWindow() {
    if (GdkScreen* screen = gdk_screen_get_default())
        g_signal_handlers_disconnect_by_data(screen, this);
}

void OverlayWindow::create_hidden() {
    WebWindow& overlay = window();
    apply_interactive(overlay, false);
    overlay.hide();
}

// Click-through, or taking the mouse where the page paints and, once clicked, the keyboard
// (Escape closes the page); it never takes the focus by being shown, so the game keeps it.
void OverlayWindow::apply_interactive(WebWindow& overlay, bool interactive) {
    interactive_ = interactive;
    overlay.set_input_area(interactive ? painted_area() : std::vector<GdkRectangle>{});
    gtk_window_set_accept_focus(overlay.window(), interactive);
}

WebWindow& OverlayWindow::window() {
    if (auto* existing = shell_.find_window(app::overlay_label))
        return *existing;
    // Until the monitor can be read, the first show places it anyway.
    const auto monitor = game::capture_monitor();
    const auto area = monitor ? overlay::overlay_placement(monitor->bounds, monitor->scale)
                              : overlay::LogicalRect{0, 0, 1920, 1080};
    WebWindow& created = shell_.open_window(overlay_window_options(to_gdk(area)));
    placed_ = to_gdk(area);
    // Closing it by other means only hides it: the page and its state stay.
    g_signal_connect(created.window(), "delete-event", G_CALLBACK(gtk_widget_hide_on_delete),
                     nullptr);
    created.set_click_through(true);
    limit_to_panels(created);
    return created;
}

std::expected<void, std::string> OverlayWindow::place(WebWindow& overlay) {
    const auto monitor = game::capture_monitor();
    if (!monitor)
        return std::unexpected(monitor.error());
    place_on(overlay, *monitor);
    return {};
}

void OverlayWindow::place_on(WebWindow& overlay, const platform::Monitor& monitor) {
    const GdkRectangle area = to_gdk(overlay::overlay_placement(monitor.bounds, monitor.scale));
    overlay.place(area);
    placed_ = area;
}

void OverlayWindow::limit_to_panels(WebWindow& overlay) {
    // Without a compositing manager transparent pixels reach the screen opaque: the window is
    // cut to what the page paints (the dashboard to its bar), so the game stays in sight.
    overlay.set_visible_area(screen_composited() ? std::nullopt : painted_area());
}

std::optional<std::vector<GdkRectangle>> OverlayWindow::painted_area() const {
    if (!placed_)
        return std::nullopt;
    if (mode_ == "dashboard" || !drawn_)
        return std::vector<GdkRectangle>{{0, 0, placed_->width, dashboard_bar_height}};
    return drawn_;
}

void OverlayWindow::tell_composited() {
    shell_.emit_to(std::string(app::overlay_label), std::string(composited_event),
                   json::value(screen_composited()));
}

void OverlayWindow::set_drawn_area(std::vector<overlay::LogicalRect> area) {
    std::vector<GdkRectangle> rects;
    rects.reserve(area.size());
    for (const auto& rect : area)
        rects.push_back(to_gdk(rect));
    drawn_ = std::move(rects);
    WebWindow& overlay = window();
    limit_to_panels(overlay);
    if (interactive_)
        apply_interactive(overlay, true);
}

std::expected<void, std::string> OverlayWindow::show_in_mode(const std::string& mode,
                                                             bool interactive) {
    WebWindow& overlay = window();
    if (auto placed = place(overlay); !placed)
        return placed;
    mode_ = mode;
    limit_to_panels(overlay);
    apply_interactive(overlay, interactive);
    overlay.show();
    tell_composited();
    shell_.emit_to(std::string(app::overlay_label), std::string(mode_event), json::value(mode));
    (void)log_.write("overlay_show", mode);
    return {};
}

std::expected<void, std::string> OverlayWindow::toggle() {
    WebWindow& overlay = window();
    if (!overlay.visible())
        return show_in_mode("dashboard", false);
    overlay.hide();
    (void)log_.write("overlay_hide", "existing window");
    return {};
}

void OverlayWindow::set_interactive(bool interactive) {
    apply_interactive(window(), interactive);
}

void OverlayWindow::close() {
    window().hide();
}

std::expected<overlay::PagePoint, std::string> OverlayWindow::cursor_position() {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window().window()));
    if (!surface)
        return std::unexpected("the overlay window has no surface");
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(surface)));
    if (!pointer)
        return std::unexpected("no pointer device");
    // The toolkit gives both in logical pixels; back to physical ones for the page's formula.
    const int scale = gdk_window_get_scale_factor(surface);
    int origin_x = 0, origin_y = 0;
    gdk_window_get_origin(surface, &origin_x, &origin_y);
    double cursor_x = 0, cursor_y = 0;
    gdk_device_get_position_double(pointer, nullptr, &cursor_x, &cursor_y);
    return overlay::page_point(static_cast<int>(std::lround(cursor_x * scale)),
                               static_cast<int>(std::lround(cursor_y * scale)), origin_x * scale,
                               origin_y * scale, scale);
}

void OverlayWindow::hide_then(std::function<void()> next) {
    WebWindow& overlay = window();
    const bool was_visible = overlay.visible();
    overlay.hide();
    // The unmap must reach the server before the screen is copied.
    gdk_display_flush(gdk_display_get_default());
    post_to_main_after(was_visible ? uncover_ms : 0, std::move(next));
}

void OverlayWindow::show_click_through_over(const game::CaptureFrame& frame) {
    WebWindow& overlay = window();
    place_on(overlay, monitor_of(frame));
    mode_ = "inventory";
    limit_to_panels(overlay);
    apply_interactive(overlay, false);
    overlay.show();
    tell_composited();
}

void OverlayWindow::scan(Done<game::CaptureFrame> done) {
    hide_then([this, done = std::move(done)] {
        const auto folder = capture_folder_();
        if (!folder)
            return done(std::unexpected(folder.error()));
        auto frame = captures_.capture_to_file(*folder, "inventory-current.png");
        if (!frame)
            return done(std::unexpected(frame.error()));
        show_click_through_over(*frame);
        shell_.emit_to(std::string(app::overlay_label), std::string(inventory_event),
                       game::to_json(*frame));
        (void)log_.write("overlay_inventory_capture",
                         std::to_string(frame->width) + "x" + std::to_string(frame->height));
        done(std::move(*frame));
    });
}

void OverlayWindow::scan_burst(Done<std::vector<game::CaptureFrame>> done) {
    auto burst = std::make_shared<Burst>();
    burst->done = std::move(done);
    hide_then([this, burst] {
        auto folder = capture_folder_();
        if (!folder)
            return burst->done(std::unexpected(folder.error()));
        burst->folder = std::move(*folder);
        auto monitor = game::capture_monitor();
        if (!monitor)
            return burst->done(std::unexpected(monitor.error()));
        burst->monitor = *monitor;
        capture_burst_frame(burst);
    });
}

void OverlayWindow::capture_burst_frame(std::shared_ptr<Burst> burst) {
    game::CapturedPicture picture;
    if (!spare_pictures_.empty()) {
        picture = std::move(spare_pictures_.back());
        spare_pictures_.pop_back();
    }
    const auto copied_at = std::chrono::steady_clock::now();
    if (auto grabbed = captures_.grab(burst->monitor, picture); !grabbed) {
        burst->stopped = true;
        spare_pictures_.push_back(std::move(picture));
        return burst->done(std::unexpected(grabbed.error()));
    }
    const std::size_t index = burst->captured++;
    // Encoded and written on the writer's thread while the pause before the next copy runs.
    writer_.write(std::move(picture), burst->folder,
                  "inventory-burst-" + std::to_string(index) + ".png",
                  // The burst moves on: its last holder must be the main loop, where its
                  // reply to the page may be released.
                  [this, burst, index](auto frame, game::CapturedPicture written) mutable {
                      post_to_main([this, burst = std::move(burst), index, frame = std::move(frame),
                                    written = std::move(written)]() mutable {
                          burst_frame_written(burst, index, std::move(frame), std::move(written));
                      });
                  });
    if (burst->captured == burst_frames)
        return;
    // The frames are 65 ms apart: the pause counts from the moment this copy began.
    const auto copying =
        std::chrono::ceil<std::chrono::milliseconds>(std::chrono::steady_clock::now() - copied_at);
    const auto pause = std::chrono::milliseconds(burst_pause_ms) - copying;
    post_to_main_after(static_cast<unsigned>(std::max<std::int64_t>(0, pause.count())),
                       [this, burst] { capture_burst_frame(burst); });
}

void OverlayWindow::burst_frame_written(std::shared_ptr<Burst> burst, std::size_t index,
                                        std::expected<game::CaptureFrame, std::string> frame,
                                        game::CapturedPicture picture) {
    // Written in order: the first frame's picture is back before any later one.
    const bool same_as_first = burst->first && burst->first->image.width == picture.image.width &&
                               burst->first->image.height == picture.image.height &&
                               burst->first->image.pixels == picture.image.pixels;
    if (index == 0)
        burst->first = std::move(picture);
    else
        spare_pictures_.push_back(std::move(picture));
    if (frame && !burst->stopped)
        shell_.emit_to(std::string(app::overlay_label), std::string(frame_event),
                       json::object{{"index", index},
                                    {"frame", game::to_json(*frame)},
                                    {"sameAsFirst", same_as_first}});
    burst->frames[index] = std::move(frame);
    if (++burst->written < burst_frames)
        return;
    if (burst->first)
        spare_pictures_.push_back(std::move(*burst->first));
    burst->first.reset();
    if (!burst->stopped)
        finish_burst(*burst);
}

void OverlayWindow::finish_burst(Burst& burst) {
    std::vector<game::CaptureFrame> frames;
    for (auto& frame : burst.frames) {
        if (!frame)
            return burst.done(std::unexpected(frame.error()));
        frames.push_back(std::move(*frame));
    }
    show_click_through_over(frames.front());
    json::array payload;
    for (const auto& frame : frames)
        payload.emplace_back(game::to_json(frame));
    shell_.emit_to(std::string(app::overlay_label), std::string(burst_event), payload);
    (void)log_.write("overlay_inventory_burst", "frames=" + std::to_string(frames.size()));
    burst.done(std::move(frames));
}

} // namespace nox
