// The least a WebKitGTK program can do before its page speaks: one window, one view, and a
// one-line page from a custom scheme that posts a message as soon as it runs. The start-up
// benchmark times it beside the app, which shows how much of the app's figure is the
// platform's own (linking WebKit into each process, starting the web and network processes).
#include <cstdio>
#include <gtk/gtk.h>
#include <string_view>
#include <webkit2/webkit2.h>

namespace {

constexpr std::string_view page =
    "<!doctype html><script>webkit.messageHandlers.nox.postMessage('ready')</script>";

void answer_page(WebKitURISchemeRequest* request, gpointer) {
    GInputStream* body =
        g_memory_input_stream_new_from_data(page.data(), static_cast<gssize>(page.size()), nullptr);
    webkit_uri_scheme_request_finish(request, body, static_cast<gint64>(page.size()), "text/html");
    g_object_unref(body);
}

void report_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
    // The same line the app writes when the benchmark asks, so one reader serves both.
    std::fputs("nox: first command from the main page: ready\n", stderr);
}

} // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "app", answer_page, nullptr, nullptr);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::nox", G_CALLBACK(report_message), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "nox");

    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The app's main window size: the view's backing store grows with it.
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "app://localhost/");
    gtk_widget_show_all(window);
    gtk_main();
    g_object_unref(content);
    g_object_unref(context);
    return 0;
}
