// Start-up figures of the desktop app: the time from process start to the first command the
// main page sends, and the resident memory of the core and its web processes once idle.
// Runs the app in a private home on the current display.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <map>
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

long resident_kib(int pid) {
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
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

// A desktop session has a message bus; without one, each process start would spend its time
// spawning a bus of its own (autolaunch). Starts one for the run; returns its pid or 0.
int start_session_bus() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return 0;
    FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    if (!out)
        return 0;
    char address[512] = {}, pid_text[32] = {};
    const bool read =
        std::fgets(address, sizeof(address), out) && std::fgets(pid_text, sizeof(pid_text), out);
    ::pclose(out);
    if (!read)
        return 0;
    address[std::strcspn(address, "\n")] = '\0';
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
    return std::atoi(pid_text);
}

} // namespace

int main(int argc, char** argv) {
    const fs::path binary = argc > 1 ? fs::path(argv[1]) : fs::path(NOX_APP_BINARY);
    const auto home = fs::temp_directory_path() / fmt::format("nox-bench-{}", ::getpid());
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    ::setenv("NOX_TEST_REPORT_FIRST_COMMAND", "1", 1);
    const int bus = start_session_bus();

    int err_pipe[2];
    if (::pipe(err_pipe) != 0)
        return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    const std::string program = binary.string();
    char* const args[] = {const_cast<char*>(program.c_str()), nullptr};

    const auto started = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, args, environ) != 0) {
        fmt::print(stderr, "cannot start {}\n", program);
        return 1;
    }
    ::close(err_pipe[1]);
    posix_spawn_file_actions_destroy(&actions);

    std::string seen;
    double first_command_ms = -1;
    const auto give_up = started + std::chrono::seconds(30);
    while (first_command_ms < 0 && Clock::now() < give_up) {
        pollfd wait{err_pipe[0], POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0)
            continue;
        char buffer[512];
        const auto n = ::read(err_pipe[0], buffer, sizeof(buffer));
        if (n <= 0)
            break;
        seen.append(buffer, static_cast<std::size_t>(n));
        if (seen.find("first command from the main page") != std::string::npos)
            first_command_ms =
                std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    }
    if (first_command_ms < 0) {
        fmt::print("startup: no command from the main page within 30 s\n{}\n", seen);
    } else {
        fmt::print("startup: process start to first command from the main page: {:.0f} ms "
                   "(target < 500 ms)\n",
                   first_command_ms);
    }

    std::this_thread::sleep_for(std::chrono::seconds(4));
    long total = 0;
    for (const int member : process_tree(pid)) {
        const auto kib = resident_kib(member);
        total += kib;
        fmt::print("memory at idle: {:<24} {:>7.1f} MiB\n", process_name(member), kib / 1024.0);
    }
    fmt::print("memory at idle: {:<24} {:>7.1f} MiB\n", "total", total / 1024.0);

    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    if (bus > 0)
        ::kill(bus, SIGTERM);
    fs::remove_all(home);
    return first_command_ms < 0 ? 1 : 0;
}
