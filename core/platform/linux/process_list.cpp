/*
 * Names running processes from /proc. Each all-digit entry is a pid. Its name is the first
 * command-line argument with any folder part removed, or the kernel's comm text when that gives
 * nothing.
 */
#include "platform/process_list.hpp"

#include "support/files.hpp"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace nox::platform {

namespace {

// Linux caps a command line at a quarter of the stack limit; a few MB in practice.
constexpr std::size_t max_cmdline_bytes = 16 * 1024 * 1024;
constexpr std::size_t max_comm_bytes = 4096;

} // namespace

std::optional<std::string> process_executable_name(int pid) {
    const std::string folder = "/proc/" + std::to_string(pid);
    if (auto cmdline = read_whole_file(folder + "/cmdline", max_cmdline_bytes);
        cmdline && !cmdline->empty()) {
        // c_str() stops at the first NUL, so only argv[0] is taken: "/usr/bin/game\0-x" gives
        // "game" once the folder part is cut.
        std::string_view program(cmdline->c_str()); // first argument, up to its NUL
        const auto slash = program.find_last_of("/\\");
        if (slash != std::string_view::npos)
            program.remove_prefix(slash + 1);
        // An empty cmdline, or an argv[0] that ends in a separator, falls back to comm.
        if (!program.empty())
            return std::string(program);
    }
    auto comm = read_whole_file(folder + "/comm", max_comm_bytes);
    if (!comm)
        return std::nullopt;
    // comm ends with a newline, which is stripped here.
    if (!comm->empty() && comm->back() == '\n')
        comm->pop_back();
    return comm;
}

std::vector<std::string> running_executable_names() {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it("/proc", error);
    // An iteration error ends the loop quietly and returns the names found so far.
    for (const std::filesystem::directory_iterator end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().string();
        int pid = 0;
        const auto [ptr, parse_error] =
            std::from_chars(entry.data(), entry.data() + entry.size(), pid);
        // Only entries that parse completely as integers are pids, so "self" and "12ab" are
        // skipped. A process that exits before its files are read drops out when comm cannot be
        // read.
        if (parse_error != std::errc() || ptr != entry.data() + entry.size())
            continue;
        if (auto name = process_executable_name(pid))
            names.push_back(std::move(*name));
    }
    return names;
}

} // namespace nox::platform
