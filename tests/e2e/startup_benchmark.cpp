// Start-up figures of the desktop app: the time from process start to the first command the
// main page sends, and the memory of the core and its web processes once idle. Runs the app in
// a private home on the current display. One start is a poor measure on a shared machine, so it
// times several usual starts (after a first one that creates the data folder) and gives their
// median and best; the same for a bare WebKitGTK program shows the platform's share of the
// figure. Memory is the proportional set size (PSS) of each process tree, so the libraries the
// core and its web processes share count once, not once per process.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gio/gio.h>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::map<int, int> parent_of_every_process() {
    std::map<int, int> parents;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        const auto close = line.rfind(')');
        int ppid = 0;
        char state = 0;
        if (std::sscanf(line.c_str() + close + 2, "%c %d", &state, &ppid) == 2)
            parents[std::stoi(name)] = ppid;
    }
    return parents;
}

// One field of the process's memory summary, KiB: "Pss" is the proportional set size (each
// page it shares counts divided by its sharers), "Anonymous" its own memory, which other
// programs mapping the same libraries do not lower.
long rollup_kib(int pid, std::string_view field) {
    std::ifstream rollup(fmt::format("/proc/{}/smaps_rollup", pid));
    for (std::string line; std::getline(rollup, line);)
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
            return std::stol(line.substr(field.size() + 1));
    return 0;
}

std::vector<int> process_tree(int root) {
    const auto parents = parent_of_every_process();
    std::vector<int> tree = {root};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == tree[i])
                tree.push_back(pid);
    return tree;
}

std::string process_name(int pid) {
    std::ifstream comm(fmt::format("/proc/{}/comm", pid));
    std::string name;
    std::getline(comm, name);
    return name;
}

// A desktop session has a message bus and, started at login, the accessibility bus; without
// them each start would spend its time launching buses of its own. Returns the pid of the
// session bus this run started, or 0.
int prepare_desktop_session() {
    int bus = 0;
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        char address[512] = {}, pid_text[32] = {};
        if (out && std::fgets(address, sizeof(address), out) &&
            std::fgets(pid_text, sizeof(pid_text), out)) {
            address[std::strcspn(address, "\n")] = '\0';
            ::setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
            bus = std::atoi(pid_text);
        }
        if (out)
            ::pclose(out);
    }
    if (GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        // Asking for its address launches the accessibility bus where one is installed.
        if (GVariant* reply = g_dbus_connection_call_sync(
                session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr))
            g_variant_unref(reply);
        g_object_unref(session);
    }
    return bus;
}

class Launch {
  public:
    explicit Launch(const std::string& program) {
        int err_pipe[2];
        if (::pipe(err_pipe) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
        char* const args[] = {const_cast<char*>(program.c_str()), nullptr};
        started_ = Clock::now();
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, args, environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(err_pipe[1]);
        err_fd_ = err_pipe[0];
    }
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;

    // Ends the program and waits for its web and network processes, so the next start does
    // not share the machine with them.
    ~Launch() {
        if (err_fd_ >= 0)
            ::close(err_fd_);
        if (pid_ <= 0)
            return;
        const auto helpers = process_tree(pid_);
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        const auto give_up = Clock::now() + std::chrono::seconds(3);
        for (const int helper : helpers) {
            while (::kill(helper, 0) == 0 && Clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::kill(helper, SIGKILL);
        }
    }

    int pid() const { return pid_; }
    Clock::time_point started() const { return started_; }

    // Milliseconds from the start to the program's "first command" line, or nothing when it
    // does not come within 30 s.
    std::optional<double> first_command_ms() {
        std::string seen;
        const auto give_up = started_ + std::chrono::seconds(30);
        while (pid_ > 0 && Clock::now() < give_up) {
            pollfd wait{err_fd_, POLLIN, 0};
            if (::poll(&wait, 1, 100) <= 0)
                continue;
            char buffer[512];
            const auto n = ::read(err_fd_, buffer, sizeof(buffer));
            if (n <= 0)
                break;
            seen.append(buffer, static_cast<std::size_t>(n));
            if (seen.find("first command from the main page") != std::string::npos)
                return std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
        }
        fmt::print(stderr, "no command from the main page within 30 s:\n{}\n", seen);
        return std::nullopt;
    }

  private:
    pid_t pid_ = 0;
    int err_fd_ = -1;
    Clock::time_point started_;
};

struct StartTimes {
    double median = 0;
    double best = 0;
};

double median_of(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

StartTimes summary_of(std::vector<double> times) {
    const double best = std::ranges::min(times);
    return StartTimes{median_of(std::move(times)), best};
}

constexpr int measured_starts = 9;
// Long enough for what the page starts in the background after its first paint.
constexpr std::chrono::seconds idle_time(20);
constexpr int memory_rounds = 3;

// The app's and the bare window's starts alternate, so a change in the machine's load weighs on
// both alike and their ratio stays meaningful.
std::optional<std::pair<StartTimes, StartTimes>> time_starts(const std::string& app,
                                                             const std::string& bare) {
    // The first starts create the data folder and fill the file cache; they are not counted.
    if (!Launch(app).first_command_ms() || !Launch(bare).first_command_ms())
        return std::nullopt;
    std::vector<double> app_times, bare_times;
    for (int i = 0; i < measured_starts; ++i) {
        const auto app_ms = Launch(app).first_command_ms();
        const auto bare_ms = Launch(bare).first_command_ms();
        if (!app_ms || !bare_ms)
            return std::nullopt;
        app_times.push_back(*app_ms);
        bare_times.push_back(*bare_ms);
    }
    return std::pair{summary_of(std::move(app_times)), summary_of(std::move(bare_times))};
}

// Programs started from now on see `home` as their home and data folders.
void use_home(const fs::path& home) {
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
}

struct IdleMemory {
    long pss_kib = 0;
    long anonymous_kib = 0;
};

// A player's first start leaves the program idle with its data folders new: the summed PSS and
// anonymous memory of the program and its web processes some time after the start, each member
// printed.
std::optional<IdleMemory> idle_memory(const std::string& program, const fs::path& home,
                                      std::string_view label) {
    use_home(home);
    Launch idle(program);
    if (!idle.first_command_ms())
        return std::nullopt;
    std::this_thread::sleep_until(idle.started() + idle_time);
    long total = 0, anonymous = 0;
    std::string members;
    for (const int member : process_tree(idle.pid())) {
        const auto kib = rollup_kib(member, "Pss");
        const auto anonymous_kib = rollup_kib(member, "Anonymous");
        total += kib;
        anonymous += anonymous_kib;
        members += fmt::format(", {} {:.1f}/{:.1f}", process_name(member), kib / 1024.0,
                               anonymous_kib / 1024.0);
    }
    fmt::print("memory at idle: {:<9} {:>6.1f} MiB PSS, {:>5.1f} MiB anonymous (PSS/anonymous: "
               "{} MiB)\n",
               label, total / 1024.0, anonymous / 1024.0, members.substr(2));
    return IdleMemory{total, anonymous};
}

struct OwnShare {
    double pss_mib = 0;
    double anonymous_mib = 0;
};

// Other programs mapping the same libraries lower both trees' PSS, so the app and the bare page
// are measured in turn, each in its own fresh home, and the median differences are given; the
// anonymous one does not move with what else runs on the machine.
std::optional<OwnShare> own_share_mib(const std::string& app, const std::string& bare,
                                      const fs::path& home) {
    std::vector<double> differences, anonymous_differences;
    for (int round = 0; round < memory_rounds; ++round) {
        const auto app_kib = idle_memory(app, home / fmt::format("idle-app-{}", round), "app");
        const auto bare_kib =
            idle_memory(bare, home / fmt::format("idle-bare-{}", round), "bare page");
        if (!app_kib || !bare_kib)
            return std::nullopt;
        differences.push_back((app_kib->pss_kib - bare_kib->pss_kib) / 1024.0);
        anonymous_differences.push_back((app_kib->anonymous_kib - bare_kib->anonymous_kib) /
                                        1024.0);
    }
    return OwnShare{median_of(std::move(differences)), median_of(std::move(anonymous_differences))};
}

} // namespace

int main(int argc, char** argv) {
    const fs::path binary = argc > 1 ? fs::path(argv[1]) : fs::path(NOX_APP_BINARY);
    const auto home = fs::temp_directory_path() / fmt::format("nox-bench-{}", ::getpid());
    use_home(home / "starts");
    ::setenv("NOX_TEST_REPORT_FIRST_COMMAND", "1", 1);
    const int bus = prepare_desktop_session();

    const auto starts = time_starts(binary.string(), NOX_BARE_WEBKIT_PAGE);
    if (starts) {
        const auto& [app, bare] = *starts;
        fmt::print("startup: process start to first command from the main page: median {:.0f} ms, "
                   "best {:.0f} ms over {} starts (target < 500 ms)\n",
                   app.median, app.best, measured_starts);
        fmt::print("startup: the same for a bare WebKitGTK window with a one-line page, started "
                   "in turn: median {:.0f} ms, best {:.0f} ms (the platform's share); ratio "
                   "{:.2f} (median), {:.2f} (best)\n",
                   bare.median, bare.best, app.median / bare.median, app.best / bare.best);
    }

    const auto own_share = own_share_mib(binary.string(), NOX_BARE_WEBKIT_PAGE, home);
    if (own_share)
        fmt::print("memory at idle: the app's own share (app - bare page, PSS {} s after the "
                   "start in a fresh home) median {:.1f} MiB over {} rounds (target < 40 MiB); "
                   "anonymous memory median {:.1f} MiB\n",
                   idle_time.count(), own_share->pss_mib, memory_rounds, own_share->anonymous_mib);
    if (bus > 0)
        ::kill(bus, SIGTERM);
    fs::remove_all(home);
    return starts && own_share ? 0 : 1;
}
