#pragma once

#include <boost/json.hpp>
#include <deque>
#include <expected>
#include <functional>
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <webkit2/webkit2.h>

namespace nox {

namespace json = boost::json;

struct WindowOptions {
    std::string label;
    std::string page; // path inside the bundle, e.g. "index.html"
    std::string title;
    int width = 800;
    int height = 600;
    std::optional<std::pair<int, int>> minimum_size;
    std::optional<GdkRectangle> placement; // position and size; the window manager's otherwise
    bool visible = true;
    bool decorated = true;
    bool resizable = true;
    bool transparent = false; // an RGBA window the desktop shows through
    // What the view shows until the page paints its own; WebKit's default is white.
    std::optional<GdkRGBA> background;
    bool always_on_top = false;
    bool takes_focus = true;
    bool in_taskbar = true;
    // Load the page only when the window is first shown: a window that may never be shown
    // costs no page (its script heap and its render tree) until then.
    bool load_on_show = false;
    // When set, events for the window wait until its page emits this event (it listens then),
    // so nothing sent while the page was loading is lost.
    std::string ready_event;
    // Runs at the top of every page before its own scripts (the service addresses).
    std::string runtime_script;
    // Called when the app's page is granted system notifications (the player asked for them).
    std::function<void()> on_notifications_allowed;
};

// Answers one command call of a page exactly once, possibly later; the page's promise settles
// with the answer. Holds the web view's reply object until then.
class PendingReply {
  public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context);
    ~PendingReply();
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void answer(const std::expected<json::value, std::string>& result);

  private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    bool answered_ = false;
};

class WebWindow;
using CallHandler = std::function<void(WebWindow& from, std::string command, json::object args,
                                       std::shared_ptr<PendingReply> reply)>;

// A top-level window holding one web view of the interface. Created and used on the main
// loop's thread only.
class WebWindow {
  public:
    // `related` (may be null) is a view whose web process this window's view shares.
    WebWindow(WebKitWebContext* context, const WindowOptions& options, WebKitWebView* related,
              bool automation, CallHandler on_call);
    ~WebWindow();
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    const std::string& label() const { return label_; }
    GtkWindow* window() const { return window_; }
    WebKitWebView* view() const { return view_; }

    // Hands an event to the page's listeners; `payload_json` is the payload as JSON text.
    void deliver_event(const std::string& name, const std::string& payload_json);
    // Called when the page emits `event`: the window's ready event lets held events through.
    void on_page_emitted(std::string_view event);

    // Lets mouse input pass through the window to whatever lies below it.
    void set_click_through(bool click_through);

    // Position and size in logical pixels.
    void place(const GdkRectangle& area);
    void show();
    void hide();
    bool visible() const;
    // Limits what the window paints on the screen to the rectangles of `area` (window
    // coordinates, logical pixels; the X Shape extension's bounding region); nullopt paints all
    // of it.
    void set_visible_area(const std::optional<std::vector<GdkRectangle>>& area);
    // Limits where the window takes mouse input to `area` (the Shape input region): nullopt is
    // all of it, an empty list none, so input reaches what lies below.
    void set_input_area(const std::optional<std::vector<GdkRectangle>>& area);

    // The page's origin; calls from anywhere else are refused.
    static constexpr std::string_view app_origin = "app://localhost/";

  private:
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer);
    static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                          gpointer self);
    void paint_window_background(const GdkRGBA& colour);
    void load_page();
    void run_deliver_script(const std::string& name, const std::string& payload_json);

    std::string label_;
    std::string page_;
    CallHandler on_call_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    bool page_requested_ = false;
    std::string ready_event_;
    bool page_ready_ = false;
    std::function<void()> on_notifications_allowed_;
    // Events waiting for the page's ready event, oldest first; bounded, since a page that
    // never gets ready must not grow the core.
    std::deque<std::pair<std::string, std::string>> held_events_;
};

} // namespace nox
