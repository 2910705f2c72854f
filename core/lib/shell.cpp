/*
 * Hosts the application's web views on one WebKit context. It answers the app and asset schemes
 * in-process, keeps the windows in a map by label, and sends each page call either to the built-in
 * plugin table or to the CommandRouter, replying through the call's PendingReply. Events go the
 * other way: emit_all and emit_to serialize the payload at once and post delivery to the main
 * thread, where the window map is read. The main window's close button, page commits and
 * web-process ends all drive page_handles_close_, which decides whether closing asks the page or
 * ends the loop that run owns.
 */
#include "lib/shell.hpp"

#include "lib/app_identity.hpp"
#include "lib/deep_links.hpp"
#include "platform/system_language.hpp"
#include "support/ascii.hpp"
#include "support/json_text.hpp"
#include "support/main_thread.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <utility>

namespace nox {

namespace {

// One entry of the plugin allow-list: the exact command text a page sends, and whether only the
// window labelled app::main_label may call it.
struct PluginCommand {
    std::string_view name;
    bool main_window_only;
};

// What the pages may ask of the shell besides the application's commands. The overlay page
// gets the event bus and the application queries only.
constexpr PluginCommand plugin_commands[] = {
    {"plugin:event|emit", false},
    {"plugin:app|name", false},
    {"plugin:app|version", false},
    {"plugin:deep-link|get_current", true},
    {"plugin:opener|open_url", true},
    {"plugin:process|restart", true},
    {"plugin:updater|check", true},
    {"plugin:updater|download_and_install", true},
    {"plugin:window|set_close_handler", true},
    {"plugin:window|close", true},
};

// Sent only to the main window, and only when its page has turned close handling on.
constexpr std::string_view close_requested_event = "nox://close-requested";
// Carries the deep-link URLs of a later launch to every window, as a JSON array of strings.
constexpr std::string_view new_url_event = "deep-link://new-url";

bool valid_event_name(std::string_view name) {
    return !name.empty() && std::ranges::all_of(name, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' ||
               c == '_';
    });
}

bool is_web_url(std::string_view url) {
    const auto scheme = ascii_lower(url.substr(0, 8));
    return scheme.starts_with("http://") || scheme.starts_with("https://");
}

json::array to_json_array(const std::vector<std::string>& texts) {
    json::array out;
    for (const auto& text : texts)
        out.emplace_back(text);
    return out;
}

// Turns a SchemeResponse into a WebKit reply, streaming from a file on disk when `file` is set and
// from the in-memory `body` otherwise.
void finish_scheme_request(WebKitURISchemeRequest* request, const SchemeResponse& answer) {
    GInputStream* stream = nullptr;
    gint64 length = -1;
    if (!answer.file.empty()) {
        GFile* file = g_file_new_for_path(answer.file.c_str());
        GError* error = nullptr;
        stream = G_INPUT_STREAM(g_file_read(file, nullptr, &error));
        g_object_unref(file);
        // A file that cannot be opened ends the request with the GIO error instead of a response.
        if (!stream) {
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        std::error_code size_error;
        const auto size = std::filesystem::file_size(answer.file, size_error);
        // A length of -1 tells WebKit the size is unknown; the stream is still served when only
        // the size lookup fails.
        length = size_error ? -1 : static_cast<gint64>(size);
    } else {
        // Bundle bytes live as long as the program, so the stream can borrow them.
        stream = g_memory_input_stream_new_from_data(
            answer.body.data(), static_cast<gssize>(answer.body.size()), nullptr);
        length = static_cast<gint64>(answer.body.size());
    }
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    // The status is passed as a number with no reason phrase.
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    // Headers given to the response replace the ones it would derive, Content-Type included.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
    for (const auto& [name, value] : answer.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    // The local references are dropped only after the request has been finished with the response.
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

} // namespace

// Builds the one web context all windows share. The CSP, the runtime script and the asset scope
// are worked out once here and reused for every request and window.
Shell::Shell(Settings settings, CommandRouter& router)
    : settings_(std::move(settings)), router_(router),
      policy_(content_security_policy(configured_service_origins())),
      runtime_script_(
          runtime_config_script(configured_service_origins(), platform::system_language())),
      asset_scope_(configured_asset_scope()) {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", settings_.web_data_folder.c_str(), "base-cache-directory",
        settings_.web_cache_folder.c_str(), nullptr);
    // The context keeps the data manager, so this reference is released right away.
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    // Pages come from the embedded bundle, so there is little worth caching in memory.
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // The extension is set up only when both folders are given; otherwise pages keep reading
    // frames through the asset scheme.
    if (!settings_.web_extensions_folder.empty() && !settings_.capture_folder.empty()) {
        webkit_web_context_set_web_extensions_directory(context_,
                                                        settings_.web_extensions_folder.c_str());
        webkit_web_context_set_web_extensions_initialization_user_data(
            context_, g_variant_new_string(settings_.capture_folder.c_str()));
    }

    // The Shell is the handler's user data with no destroy notify, which holds because the Shell
    // owns the context and releases it last in its destructor.
    webkit_web_context_register_uri_scheme(
        context_, "app",
        [](WebKitURISchemeRequest* request, gpointer self) {
            finish_scheme_request(request,
                                  answer_app_request(webkit_uri_scheme_request_get_uri(request),
                                                     static_cast<Shell*>(self)->policy_));
        },
        this, nullptr);
    // Asset requests are checked against asset_scope_, fixed at construction.
    webkit_web_context_register_uri_scheme(
        context_, "asset",
        [](WebKitURISchemeRequest* request, gpointer self) {
            auto answer = answer_asset_request(webkit_uri_scheme_request_get_uri(request),
                                               static_cast<Shell*>(self)->asset_scope_);
            // Pages read captured frames' pixels through a canvas, which needs CORS.
            answer.headers.emplace_back("Access-Control-Allow-Origin", "app://localhost");
            finish_scheme_request(request, answer);
        },
        this, nullptr);
    // A grant of system notifications holds for later starts: each new web process learns it.
    g_signal_connect(
        context_, "initialize-notification-permissions",
        G_CALLBACK(+[](WebKitWebContext* context, gpointer self) {
            // Without the mark file no origin is pre-granted and each new web process starts with
            // no notification permission.
            if (!std::filesystem::exists(static_cast<Shell*>(self)->notifications_grant()))
                return;
            WebKitSecurityOrigin* app =
                webkit_security_origin_new_for_uri(WebWindow::app_origin.data());
            // A one-element list on the stack: its next and prev stay null, so WebKit sees just
            // the app origin as allowed and nothing as denied.
            GList allowed = {};
            allowed.data = app;
            webkit_web_context_initialize_notification_permissions(context, &allowed, nullptr);
            webkit_security_origin_unref(app);
        }),
        this);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    // Both schemes are made secure and CORS-enabled, which lets app pages fetch asset URLs with
    // the allow-origin header the asset handler adds.
    for (const char* scheme : {"app", "asset"}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }

    // Automation is off unless the settings ask for it; only then does WebKit accept a driver
    // session.
    if (settings_.automation) {
        webkit_web_context_set_automation_allowed(context_, TRUE);
        g_signal_connect(
            context_, "automation-started",
            G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                WebKitApplicationInfo* info = webkit_application_info_new();
                webkit_application_info_set_name(info, "nox-raidmate");
                webkit_application_info_set_version(info, 3, 4, 2);
                webkit_automation_session_set_application_info(session, info);
                webkit_application_info_unref(info);
                // A WebDriver "new window" request gets the existing main view rather than a new
                // one, or null when no main window is open.
                g_signal_connect(
                    session, "create-web-view",
                    G_CALLBACK(+[](WebKitAutomationSession*, gpointer shell) -> WebKitWebView* {
                        auto* main = static_cast<Shell*>(shell)->find_window(app::main_label);
                        return main ? main->view() : nullptr;
                    }),
                    self);
            }),
            this);
    }
}

// The windows are destroyed first, while the context their views were made in is still held.
Shell::~Shell() {
    windows_.clear();
    g_object_unref(context_);
}

WebWindow& Shell::open_window(const WindowOptions& options) {
    // The first window in label order, or none for the first window opened, is handed to WebWindow
    // as the related view.
    WebKitWebView* related = windows_.empty() ? nullptr : windows_.begin()->second->view();
    WindowOptions with_runtime = options;
    with_runtime.runtime_script = runtime_script_;
    // Runs when a page is granted notifications: it writes the mark file that the
    // initialize-notification-permissions handler checks on later starts.
    with_runtime.on_notifications_allowed = [this] {
        std::error_code ignored; // without the mark the player is asked again next time
        std::filesystem::create_directories(settings_.web_data_folder, ignored);
        std::ofstream(notifications_grant()) << "granted\n";
    };
    // Every page call from this window goes through on_call with the window it came from, so
    // plugin rules can check its label.
    auto window = std::make_unique<WebWindow>(
        context_, with_runtime, related, settings_.automation,
        [this](WebWindow& from, std::string command, json::object args,
               std::shared_ptr<PendingReply> reply) {
            on_call(from, std::move(command), std::move(args), std::move(reply));
        });
    WebWindow& opened = *window;
    // Only the main window gets the close-handling signals; other windows close by GTK's default
    // handling.
    if (options.label == app::main_label) {
        g_signal_connect(opened.window(), "delete-event", G_CALLBACK(on_delete), this);
        // A new page (reload, crash) must ask again before it is trusted with closing.
        g_signal_connect(opened.view(), "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             static_cast<Shell*>(self)->on_main_load(event);
                         }),
                         this);
        g_signal_connect(
            opened.view(), "web-process-terminated",
            G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
                static_cast<Shell*>(self)->page_handles_close_ = false;
            }),
            this);
    }
    // A label already in use replaces, and so destroys, the earlier window. The returned reference
    // stays valid because the object lives in the unique_ptr that was just moved into the map.
    windows_.insert_or_assign(options.label, std::move(window));
    return opened;
}

std::filesystem::path Shell::notifications_grant() const {
    return settings_.web_data_folder / "notifications-granted";
}

// A commit means a new document is showing, so a grant the earlier page gave for close handling no
// longer counts.
void Shell::on_main_load(WebKitLoadEvent event) {
    if (event == WEBKIT_LOAD_COMMITTED)
        page_handles_close_ = false;
}

WebWindow* Shell::find_window(std::string_view label) {
    const auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
}

void Shell::emit_all(std::string name, const json::value& payload) {
    // The payload is serialized on the calling thread so the caller's json::value need not outlive
    // the call; only the posted task touches windows_, on the main thread.
    post_to_main([this, name = std::move(name), text = to_canonical_json(payload)]() mutable {
        deliver(std::nullopt, std::move(name), std::move(text));
    });
}

void Shell::emit_to(std::string label, std::string name, const json::value& payload) {
    post_to_main([this, label = std::move(label), name = std::move(name),
                  text = to_canonical_json(payload)]() mutable {
        deliver(std::move(label), std::move(name), std::move(text));
    });
}

// An empty label reaches every window; a label no window has reaches none.
void Shell::deliver(std::optional<std::string> label, std::string name, std::string payload) {
    for (auto& [window_label, window] : windows_)
        if (!label || *label == window_label)
            window->deliver_event(name, payload);
}

// Storing the URLs as startup_urls makes a later plugin:deep-link|get_current return the newest
// launch's links, not the first ones.
void Shell::handle_second_launch(const std::vector<std::string>& arguments) {
    if (auto urls = deep_link_urls(arguments); !urls.empty()) {
        emit_all(std::string(new_url_event), to_json_array(urls));
        settings_.startup_urls = std::move(urls);
    }
    if (auto* main = find_window(app::main_label)) {
        // Deiconify, show and present together bring back a main window that was minimised, hidden
        // or behind others.
        gtk_window_deiconify(main->window());
        gtk_widget_show(GTK_WIDGET(main->window()));
        gtk_window_present(main->window());
    }
}

void Shell::on_call(WebWindow& from, std::string command, json::object args,
                    std::shared_ptr<PendingReply> reply) {
    // Reported at most once per Shell and only for the main window. Any value of the variable,
    // even an empty one, turns the line on.
    if (!first_call_reported_ && from.label() == app::main_label) {
        first_call_reported_ = true;
        if (std::getenv("NOX_TEST_REPORT_FIRST_COMMAND"))
            std::cerr << "nox: first command from the main page: " << command << std::endl;
    }
    // Plugin commands are answered at once on this thread; everything else goes to the router,
    // which answers later through the callback.
    if (command.starts_with("plugin:")) {
        reply->answer(call_plugin(from, command, args));
        return;
    }
    router_.dispatch(
        command, std::move(args), [reply](CommandResult result) { reply->answer(result); },
        from.label());
}

std::expected<json::value, std::string>
Shell::call_plugin(WebWindow& from, std::string_view command, const json::object& args) {
    // Matching is on the exact command text. Anything outside the table gets the same not-found
    // error the router gives.
    const auto* plugin = std::ranges::find(plugin_commands, command, &PluginCommand::name);
    if (plugin == std::end(plugin_commands))
        return std::unexpected(command_not_found(command));
    if (plugin->main_window_only && from.label() != app::main_label)
        return std::unexpected(std::string(command) + " not allowed on window " + from.label());

    // Yields null both for a missing key and for a value that is not a string, so each caller
    // handles the two cases together.
    const auto text_arg = [&](std::string_view key) -> const json::string* {
        const auto* value = args.if_contains(key);
        return value ? value->if_string() : nullptr;
    };
    if (command == "plugin:event|emit") {
        const auto* event = text_arg("event");
        if (!event || !valid_event_name(*event))
            return std::unexpected(std::string("invalid event name"));
        from.on_page_emitted(*event);
        // An event sent without a payload reaches the windows with a null payload.
        const auto* payload = args.if_contains("payload");
        emit_all(std::string(*event), payload ? *payload : json::value(nullptr));
        return nullptr;
    }
    if (command == "plugin:app|name")
        return json::value(app::product_name);
    if (command == "plugin:app|version")
        return json::value(app::version);
    if (command == "plugin:deep-link|get_current") {
        // Null rather than an empty array when there were no deep links.
        if (settings_.startup_urls.empty())
            return nullptr;
        return to_json_array(settings_.startup_urls);
    }
    if (command == "plugin:opener|open_url") {
        const auto* url = text_arg("url");
        if (!url || !is_web_url(*url))
            return std::unexpected(std::string("only http and https URLs can be opened"));
        // Started without a shell, so the URL is one argument whatever it holds.
        const std::string target(*url);
        const char* argv[] = {"xdg-open", target.c_str(), nullptr};
        GError* error = nullptr;
        // g_spawn_async searches PATH for xdg-open and does not wait for it, so success means it
        // started, not that the URL opened.
        if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                           nullptr, nullptr, &error)) {
            std::string message = error->message;
            g_error_free(error);
            return std::unexpected(message);
        }
        return nullptr;
    }
    if (command == "plugin:process|restart") {
        // The flag is set before the loop stops, so run returns true and its caller can start the
        // program again.
        restart_requested_ = true;
        quit();
        return nullptr;
    }
    if (command == "plugin:window|set_close_handler") {
        const auto* enabled = args.if_contains("enabled");
        // Only a JSON true turns close handling on: a missing key, the string "true" or the number
        // 1 all turn it off.
        page_handles_close_ = enabled && enabled->is_bool() && enabled->get_bool();
        return nullptr;
    }
    if (command == "plugin:window|close") {
        quit();
        return nullptr;
    }
    // The self-updater's feed and key are not configured in this build.
    return std::unexpected(std::string("updates are not available in this build"));
}

// Returning TRUE stops GTK's default handling, so the window is never destroyed here; the page's
// handler or quit decides what happens.
gboolean Shell::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<Shell*>(data);
    if (self->page_handles_close_) {
        self->emit_to(std::string(app::main_label), std::string(close_requested_event), nullptr);
    } else {
        // Without a page that asked to handle closing (for example before the interface has
        // loaded), closing the main window ends the application: the hidden overlay must not
        // keep an invisible process alive.
        self->quit();
    }
    return TRUE;
}

// Does nothing when run is not active, since loop_ is null before and after it.
void Shell::quit() {
    if (loop_)
        g_main_loop_quit(loop_);
}

// A fresh loop is made for each call and loop_ is cleared after, so quit and restart requests only
// act while this call is running.
bool Shell::run() {
    loop_ = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop_);
    g_main_loop_unref(loop_);
    loop_ = nullptr;
    return restart_requested_;
}

} // namespace nox
