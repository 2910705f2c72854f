/*
 * Starts a private dbus-daemon for a test and, unless Keyring::absent is asked for, a
 * gnome-keyring-daemon on that bus. Both are stopped when the object is destroyed. The constructor
 * spawns the bus and reads its address from the daemon's first output line. It puts that address
 * into DBUS_SESSION_BUS_ADDRESS before opening the process's session connection. It then starts
 * the keyring daemon with private data and runtime folders, writes a password to its input, and
 * polls the bus until the Secret Service name has an owner. Both children are spawned unreaped, so
 * the destructor's stop can wait for them.
 */
#include "platform/linux/test_secret_service.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gio/gio.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace nox::testing {

namespace {

// The returned pointers point into `arguments`, so those strings must outlive the vector and must
// not be resized meanwhile; the final null pointer ends the list as exec-style calls require.
std::vector<char*> argv_of(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

// Runs the program found on PATH and returns its pid. A non-null fd pointer asks for a pipe to
// that stream, and without a stdout pipe the child's output goes to /dev/null. GLib does not reap
// the child, so the caller must waitpid it, which stop does. Failure throws with GLib's message.
pid_t spawn(std::vector<std::string> arguments, int* stdin_fd, int* stdout_fd) {
    auto argv = argv_of(arguments);
    GPid pid = 0;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(
            nullptr, argv.data(), nullptr,
            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                     (stdout_fd ? 0 : G_SPAWN_STDOUT_TO_DEV_NULL)),
            nullptr, nullptr, &pid, stdin_fd, stdout_fd, nullptr, &error)) {
        // Copied out before g_error_free releases the message.
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("cannot start " + arguments[0] + ": " + message);
    }
    return pid;
}

// Reads one byte at a time so nothing past the newline is taken from the pipe. On end of file or
// error it returns what it has, so an empty result means the daemon printed no address.
std::string read_line(int fd) {
    std::string line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

// Non-positive pids are skipped: -1 is the member default for a daemon never started, and kill
// with 0 or -1 would signal other processes.
void stop(pid_t pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

// A failed call counts as not owned, so the caller simply keeps polling until its deadline.
bool name_has_owner(GDBusConnection* bus, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr, nullptr);
    if (!reply)
        return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

} // namespace

PrivateSecretService::PrivateSecretService(Keyring keyring) {
    int bus_out = -1;
    // --print-address=1 makes the daemon write its address to fd 1, which spawn turns into the
    // pipe read below.
    bus_pid_ = spawn({"dbus-daemon", std::string("--config-file=") + NOX_TEST_BUS_CONFIG,
                      "--nofork", "--print-address=1"},
                     nullptr, &bus_out);
    const std::string address = read_line(bus_out);
    ::close(bus_out);
    if (address.empty())
        throw std::runtime_error("the private D-Bus session bus did not start");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    // The variable was just set, so a session connection created here goes to the private bus; one
    // created earlier in the process would still point elsewhere.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        throw std::runtime_error("cannot reach the private D-Bus session bus");
    // The process's shared connection exits the process when its bus goes away; this bus
    // goes away before the process does.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // Only the bus is left running; keyring_pid_ stays -1, so the destructor stops just the bus.
    if (keyring == Keyring::absent) {
        g_object_unref(bus);
        return;
    }

    // The daemon keeps its keyrings below XDG_DATA_HOME and unlocks (creating it) the login
    // keyring with the password read from its input.
    ::setenv("XDG_DATA_HOME", (folder_.path() / "data").c_str(), 1);
    // Its control socket goes below XDG_RUNTIME_DIR, also private to the test.
    const auto runtime = folder_.path() / "runtime";
    std::filesystem::create_directories(runtime);
    // Mode 0700, as the XDG base directory rules require for the runtime folder.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    int keyring_in = -1;
    keyring_pid_ =
        spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
              &keyring_in, nullptr);
    constexpr std::string_view password = "test-keyring-password";
    // Closing the input ends the password. A failed write shows up only as the daemon never taking
    // the name, which the poll below turns into an exception.
    [[maybe_unused]] auto written = ::write(keyring_in, password.data(), password.size());
    ::close(keyring_in);

    // Generous: a loaded machine may take a while to start the daemon.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ready = false;
    // Polls every 50 ms; when the deadline ends the loop, `ready` holds the last answer.
    while (!(ready = name_has_owner(bus, "org.freedesktop.secrets")) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    g_object_unref(bus);
    if (!ready)
        throw std::runtime_error("GNOME Keyring did not take the Secret Service name");
}

// The keyring daemon is stopped before the bus it is connected to.
PrivateSecretService::~PrivateSecretService() {
    stop(keyring_pid_);
    stop(bus_pid_);
}

} // namespace nox::testing
