#pragma once

#include "lib/command_router.hpp"
#include "lib/content_policy.hpp"
#include "lib/scheme_response.hpp"
#include "lib/web_window.hpp"
#include "support/event_emitter.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace nox {

// The window shell: the web context with the app and asset schemes, the windows by label,
// the command channel from every page to the router and the plugin commands, and the event
// bus to the pages. Lives on the main loop's thread; `emit_*` may be called from any thread.
class Shell final : public EventEmitter {
  public:
    struct Settings {
        std::filesystem::path web_data_folder; // the views' storage (local storage, caches)
        std::filesystem::path web_cache_folder;
        std::vector<std::string> startup_urls; // deep links of the first launch
        bool automation = false;               // driven by WebDriver
        // The web processes' extension, which lets the pages read captured frames from
        // `capture_folder` without the custom-scheme road; none when either is empty.
        std::filesystem::path web_extensions_folder;
        std::filesystem::path capture_folder;
    };

    Shell(Settings settings, CommandRouter& router);
    ~Shell() override;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    WebWindow& open_window(const WindowOptions& options);
    WebWindow* find_window(std::string_view label);

    void emit_all(std::string name, const json::value& payload) override;
    void emit_to(std::string label, std::string name, const json::value& payload) override;

    // A later launch's command line: its deep links go to the pages and the main window
    // comes to the front.
    void handle_second_launch(const std::vector<std::string>& arguments);

    // Runs the main loop until the application ends. True when a restart was asked for.
    bool run();

  private:
    void on_call(WebWindow& from, std::string command, json::object args,
                 std::shared_ptr<PendingReply> reply);
    std::expected<json::value, std::string> call_plugin(WebWindow& from, std::string_view command,
                                                        const json::object& args);
    void deliver(std::optional<std::string> label, std::string name, std::string payload);
    void quit();
    void on_main_load(WebKitLoadEvent event);
    // Marks that the player granted the pages system notifications.
    std::filesystem::path notifications_grant() const;

    static gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer self);

    Settings settings_;
    CommandRouter& router_;
    std::string policy_;
    std::string runtime_script_;
    AssetScope asset_scope_;
    WebKitWebContext* context_ = nullptr;
    std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
    bool page_handles_close_ = false;
    bool restart_requested_ = false;
    bool first_call_reported_ = false;
    GMainLoop* loop_ = nullptr;
};

} // namespace nox
