// A desktop notification service for the desktop tests: owns org.freedesktop.Notifications on the
// session bus and prints one line per notification shown ("summary<TAB>body"), nothing else.
// Runs until killed.
#include <cstdio>
#include <cstdlib>
#include <gio/gio.h>
#include <string_view>

namespace {

// Notify's eight arguments are read by position in on_call: child 1 is the id to replace, child 3
// the summary and child 4 the body.
constexpr const char* interface_xml = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

// Last id given out by Notify. Since 0 means "replace nothing", the first new notification gets 1.
guint32 last_id = 0;

void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    const std::string_view name = method;
    if (name == "GetCapabilities") {
        const char* capabilities[] = {"body", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else if (name == "Notify") {
        const char* summary = nullptr;
        const char* body = nullptr;
        guint32 replaces = 0;
        // "&s" borrows each string from parameters without copying, so summary and body are valid
        // only during this call.
        g_variant_get_child(parameters, 1, "u", &replaces);
        g_variant_get_child(parameters, 3, "&s", &summary);
        g_variant_get_child(parameters, 4, "&s", &body);
        // The line is flushed at once so that a reader on a pipe sees each notification when it is
        // shown.
        std::printf("%s\t%s\n", summary, body);
        std::fflush(stdout);
        // A replacing call gets its own id back: replaces 7 answers 7. Otherwise last_id is
        // incremented first, so new ids run 1, 2, 3.
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(u)", replaces ? replaces : ++last_id));
    } else if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(ssss)", "nox-test-notifications", "nox", "1", "1.2"));
    } else {
        // CloseNotification, and any other method, gets an empty reply.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

} // namespace

int main() {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
    // Static so that the capture-free lambda below can use it, which lets the unary + turn that
    // lambda into a plain function pointer.
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    g_bus_own_name(
        G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection* connection, const char*, gpointer node) {
            // Registers the first interface of the node passed in as user data.
            g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                              static_cast<GDBusNodeInfo*>(node)->interfaces[0],
                                              &vtable, nullptr, nullptr, nullptr);
        },
        +[](GDBusConnection*, const char*, gpointer) {
            // Printed once the name is owned, so a test can wait for this line before notifying.
            std::printf("ready\n");
            std::fflush(stdout);
        },
        +[](GDBusConnection*, const char*, gpointer) { std::exit(1); }, node, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // Never returns.
    g_main_loop_run(loop);
}
