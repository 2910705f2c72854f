/*
 * Builds one top-level GTK window around a WebKit view that shows the app's bundled pages, and
 * carries calls and events between the page and the core. The constructor injects the IPC script
 * and an optional runtime script into a content manager. It registers the reply-capable "nox"
 * message handler and hooks policy and permission signals that keep the view on app_origin. Page
 * calls arrive in on_script_message and are parsed into a command and arguments. They are then
 * handed to the CallHandler with a shared PendingReply that settles the page's promise once.
 * Events go the other way through deliver_event, held in a bounded queue while a window with a
 * ready_event waits for its page to emit it.
 */
#include "lib/web_window.hpp"

#include "lib/ipc_script.hpp"
#include "platform/window_shape.hpp"
#include "support/json_reader.hpp"
#include "support/json_text.hpp"

#include <utility>

namespace nox {

// Takes its own references on the reply and the context, so both outlive the signal handler that
// created them; the destructor drops them.
PendingReply::PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {
}

PendingReply::~PendingReply() {
    // A reply dropped unanswered, for instance when the handler lets go of its last shared_ptr,
    // still settles the page's promise with an error, so no call waits forever.
    if (!answered_)
        answer(std::unexpected(std::string("the call was dropped")));
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
}

void PendingReply::answer(const std::expected<json::value, std::string>& result) {
    if (answered_)
        return;
    // Marked before sending, so any later call, the destructor's included, returns at the check
    // above.
    answered_ = true;
    // The envelope the page sees: a success with value 42 becomes {"ok":true,"value":42}, and a
    // failure becomes {"ok":false,"error":"malformed call"}.
    json::object envelope;
    if (result) {
        envelope["ok"] = true;
        envelope["value"] = *result;
    } else {
        envelope["ok"] = false;
        envelope["error"] = result.error();
    }
    const auto text = json::serialize(envelope);
    // The envelope goes back as one JS string of JSON text, not as a JS object.
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
}

WebWindow::WebWindow(WebKitWebContext* context, const WindowOptions& options,
                     WebKitWebView* related, bool automation, CallHandler on_call)
    : label_(options.label), page_(options.page), on_call_(std::move(on_call)),
      ready_event_(options.ready_event),
      on_notifications_allowed_(options.on_notifications_allowed) {
    content_ = webkit_user_content_manager_new();
    // The IPC script is added before the runtime script, and both run at document start in the top
    // frame only, so the bridge exists before the runtime script and before the page's own
    // scripts.
    WebKitUserScript* script = webkit_user_script_new(
        std::string(ipc_script).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
    if (!options.runtime_script.empty()) {
        WebKitUserScript* runtime = webkit_user_script_new(
            options.runtime_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content_, runtime);
        webkit_user_script_unref(runtime);
    }
    // Connected before the handler named "nox" is registered; the "::nox" detail limits the signal
    // to messages sent to that handler.
    g_signal_connect(content_, "script-message-with-reply-received::nox",
                     G_CALLBACK(on_script_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, "nox",
                                                                           nullptr);

    WebKitSettings* settings = webkit_settings_new();
    // File URLs get no cross-file or universal access, pages cannot open windows from script, and
    // the inspector is on only under automation.
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, automation);

    // Related views share one web process: both windows show pages of the same origin, and a
    // second process would cost start-up time and memory.
    view_ =
        related
            ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                           "user-content-manager", content_, "settings", settings,
                                           "is-controlled-by-automation", automation, nullptr))
            : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                           "user-content-manager", content_, "settings", settings,
                                           "is-controlled-by-automation", automation, nullptr));
    // The settings were handed to the view as a property; the local reference is released.
    g_object_unref(settings);
    // Connected with no data, since the policy handler needs no window state.
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    if (!ready_event_.empty())
        // A new page (first load, reload) listens only once it says so again.
        g_signal_connect(view_, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             // Committed is where the new page replaces the old one; after it,
                             // deliver_event holds events again until on_page_emitted sees the
                             // ready event. Events already held stay queued and go to the new
                             // page.
                             if (event == WEBKIT_LOAD_COMMITTED)
                                 static_cast<WebWindow*>(self)->page_ready_ = false;
                         }),
                         this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // The sink makes the floating reference this object's own, matched by the unref after
    // gtk_widget_destroy in the destructor.
    g_object_ref_sink(window_);
    gtk_window_set_title(window_, options.title.c_str());
    gtk_window_set_role(window_, options.label.c_str());
    gtk_window_set_default_size(window_, options.width, options.height);
    if (options.minimum_size) {
        GdkGeometry geometry{};
        geometry.min_width = options.minimum_size->first;
        geometry.min_height = options.minimum_size->second;
        // Only GDK_HINT_MIN_SIZE is passed, so the other zeroed fields of the geometry are
        // ignored.
        gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_decorated(window_, options.decorated);
    gtk_window_set_resizable(window_, options.resizable);
    gtk_window_set_keep_above(window_, options.always_on_top);
    gtk_window_set_accept_focus(window_, options.takes_focus);
    gtk_window_set_focus_on_map(window_, options.takes_focus);
    // Both hints are the negation of in_taskbar, so a window with in_taskbar false shows in
    // neither taskbar nor pager.
    gtk_window_set_skip_taskbar_hint(window_, !options.in_taskbar);
    gtk_window_set_skip_pager_hint(window_, !options.in_taskbar);
    if (options.transparent) {
        // When the screen offers no RGBA visual, the window keeps its default one; app-paintable
        // is set either way.
        if (GdkVisual* rgba =
                gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window_))))
            gtk_widget_set_visual(GTK_WIDGET(window_), rgba);
        gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
    }
    if (options.background) {
        // The main window's preset gives an opaque dark colour; the overlay's is all zero, a fully
        // transparent colour that a transparent window shows through.
        webkit_web_view_set_background_color(view_, &*options.background);
        // The window paints its theme's colour around and under a view that has nothing yet.
        if (!options.transparent)
            paint_window_background(*options.background);
    }
    if (options.placement) {
        gtk_window_move(window_, options.placement->x, options.placement->y);
        // The placement's size replaces the default size set from width and height above.
        gtk_window_set_default_size(window_, options.placement->width, options.placement->height);
    }
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));
    // Realise now so window-level state (input shape, placement) can be set while hidden.
    gtk_widget_realize(GTK_WIDGET(window_));

    // With load_on_show, the page is requested on the first show() instead; page_requested_
    // records which happened.
    if (!options.load_on_show)
        load_page();
    if (options.visible)
        show();
}

WebWindow::~WebWindow() {
    // Handlers that were given this as data are disconnected first, so no signal reaches the
    // window while it is being torn down.
    g_signal_handlers_disconnect_by_data(content_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    if (window_) {
        gtk_widget_destroy(GTK_WIDGET(window_));
        g_object_unref(window_);
    }
    g_object_unref(content_);
}

// The app's own pages may show system notifications (the player asks for them with a button);
// nothing else is granted: no camera, microphone, location or foreign page's notifications.
gboolean WebWindow::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                          gpointer self) {
    const char* uri = webkit_web_view_get_uri(view);
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) && uri &&
        std::string_view(uri).starts_with(app_origin)) {
        webkit_permission_request_allow(request);
        // The callback is optional; an empty std::function is skipped.
        if (auto& allowed = static_cast<WebWindow*>(self)->on_notifications_allowed_)
            allowed();
    } else {
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

void WebWindow::paint_window_background(const GdkRGBA& colour) {
    // The main window's colour gives "rgb(7,9,10)", so the rule reads "window { background-color:
    // rgb(7,9,10); }".
    gchar* text = gdk_rgba_to_string(&colour);
    const std::string rule = std::string("window { background-color: ") + text + "; }";
    g_free(text);
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
    // Application priority puts this rule above the theme's own window background.
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)),
                                   GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context keeps the provider; only the local reference is dropped.
    g_object_unref(css);
}

void WebWindow::load_page() {
    page_requested_ = true;
    webkit_web_view_load_uri(view_, (std::string(app_origin) + page_).c_str());
}

void WebWindow::deliver_event(const std::string& name, const std::string& payload_json) {
    // Only windows with a ready event hold events; others deliver at once, even while their page
    // is still loading.
    if (!ready_event_.empty() && !page_ready_) {
        constexpr std::size_t held_limit = 64;
        // At 64 held events, each new one drops the oldest, so the 65th event pushes out the
        // first.
        if (held_events_.size() == held_limit)
            held_events_.pop_front();
        held_events_.emplace_back(name, payload_json);
        return;
    }
    run_deliver_script(name, payload_json);
}

void WebWindow::on_page_emitted(std::string_view event) {
    // Any other event, or a repeat of the ready event while already ready, changes nothing.
    if (ready_event_.empty() || event != ready_event_ || page_ready_)
        return;
    page_ready_ = true;
    // std::exchange takes the queue and leaves held_events_ empty, so each held event runs once,
    // oldest first.
    for (const auto& [name, payload] : std::exchange(held_events_, {}))
        run_deliver_script(name, payload);
}

void WebWindow::run_deliver_script(const std::string& name, const std::string& payload_json) {
    GVariantBuilder arguments;
    // Name and payload travel as arguments, bound as the script's variables name and payload.
    // Neither is spliced into the script text, so neither needs escaping. The payload stays JSON
    // text.
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "name", g_variant_new_string(name.c_str()));
    g_variant_builder_add(&arguments, "{sv}", "payload",
                          g_variant_new_string(payload_json.c_str()));
    // No callback or cancellable is given, so delivery is fire-and-forget; a page without the
    // bridge object skips it.
    webkit_web_view_call_async_javascript_function(
        view_, "if (window.__NOX_IPC__) window.__NOX_IPC__.__deliver(name, payload);", -1,
        g_variant_builder_end(&arguments), nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebWindow::set_click_through(bool click_through) {
    // An empty list (in_place) gives an input region of nothing, so clicks pass through; nullopt
    // restores input over the whole window.
    set_input_area(click_through ? std::optional<std::vector<GdkRectangle>>(std::in_place)
                                 : std::nullopt);
}

void WebWindow::place(const GdkRectangle& area) {
    gtk_window_move(window_, area.x, area.y);
    gtk_window_resize(window_, area.width, area.height);
    // A hidden window gets its size when mapped; the default size is what GTK maps it with.
    gtk_window_set_default_size(window_, area.width, area.height);
    // The GDK window exists once the constructor has realised the widget; moving it directly
    // applies the geometry at once.
    if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_)))
        gdk_window_move_resize(gdk_window, area.x, area.y, area.width, area.height);
}

void WebWindow::show() {
    // A window built with load_on_show loads its page here, once; later shows do not reload it.
    if (!page_requested_)
        load_page();
    gtk_widget_show(GTK_WIDGET(window_));
}

void WebWindow::hide() {
    gtk_widget_hide(GTK_WIDGET(window_));
}

bool WebWindow::visible() const {
    return gtk_widget_get_visible(GTK_WIDGET(window_));
}

namespace {

std::optional<std::vector<platform::WindowRect>>
window_rects(const std::optional<std::vector<GdkRectangle>>& area) {
    // nullopt passes through as nullopt (the whole window), and an empty list stays empty (no
    // area), so the two cases keep their different meanings.
    if (!area)
        return std::nullopt;
    std::vector<platform::WindowRect> rects;
    rects.reserve(area->size());
    for (const auto& rect : *area)
        rects.push_back({rect.x, rect.y, rect.width, rect.height});
    return rects;
}

} // namespace

void WebWindow::set_visible_area(const std::optional<std::vector<GdkRectangle>>& area) {
    // Both area setters rely on the GDK window that the constructor's realise created.
    platform::set_window_bounding_region(gtk_widget_get_window(GTK_WIDGET(window_)),
                                         window_rects(area));
}

void WebWindow::set_input_area(const std::optional<std::vector<GdkRectangle>>& area) {
    platform::set_window_input_region(gtk_widget_get_window(GTK_WIDGET(window_)),
                                      window_rects(area));
}

gboolean WebWindow::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<WebWindow*>(data);
    // The reply is wrapped first, so every early return below answers it and the page's promise
    // settles.
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    // Only the interface's own pages may reach the core.
    const char* uri = webkit_web_view_get_uri(self->view_);
    // The origin is checked against the view's current URI, not against anything in the message.
    if (!uri || !std::string_view(uri).starts_with(app_origin)) {
        pending->answer(std::unexpected(std::string("calls are accepted from app pages only")));
        return TRUE;
    }
    if (!jsc_value_is_string(value)) {
        pending->answer(std::unexpected(std::string("malformed call")));
        return TRUE;
    }
    char* text = jsc_value_to_string(value);
    // The store's reader: deep documents are accepted and fractions keep their exact value.
    boost::system::error_code error;
    auto message = read_json(text, error);
    g_free(text);
    // A call must be a JSON object such as {"cmd":"x","args":{}}. A parse error, a non-object, a
    // missing or non-string cmd, or missing or non-object args all get "malformed call".
    const auto* object = error ? nullptr : message.if_object();
    const auto* command = object ? object->if_contains("cmd") : nullptr;
    const auto* args = object ? object->if_contains("args") : nullptr;
    if (!command || !command->is_string() || !args || !args->is_object()) {
        pending->answer(std::unexpected(std::string("malformed call")));
        return TRUE;
    }
    // The handler takes args by value and shares the reply; it may answer now or keep the pointer
    // and answer later.
    self->on_call_(*self, std::string(command->get_string()), args->get_object(),
                   std::move(pending));
    return TRUE;
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
    // Responses get WebKit's default handling.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // Requests for new windows are always ignored, so a page never creates a second view.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // The views only ever show the interface; links elsewhere open through the opener.
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    // Only navigation actions reach here. A target inside app_origin proceeds with default
    // handling, and any other URI, or none, is ignored.
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && std::string_view(uri).starts_with(app_origin))
        return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

} // namespace nox
