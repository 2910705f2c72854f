/*
 * Process-wide memory helpers for Linux. They locate the executable's folder through
 * /proc/self/exe and hand free heap back to the system with malloc_trim. They also set glibc's
 * mmap and trim thresholds to 128 KiB, both in this process and in GLIBC_TUNABLES for processes
 * started later. Resident memory is read from /proc/self/status.
 */
#include "platform/process_memory.hpp"

#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <limits>
#include <malloc.h>
#include <system_error>

namespace nox::platform {

std::expected<std::filesystem::path, std::string> program_folder() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::unexpected("cannot locate the program: " + error.message());
    return program.parent_path();
}

void return_free_memory() {
    ::malloc_trim(0);
}

namespace {

// glibc's default thresholds, fixed rather than left to grow.
constexpr int release_threshold_bytes = 128 * 1024;

} // namespace

// Adds each threshold unless the given text already sets it. "" gets both thresholds.
// "glibc.malloc.trim_threshold=0" keeps its 0 and gets only mmap_threshold appended.
std::string with_prompt_release_tunables(std::string_view tunables) {
    const auto given = fmt::format(":{}", tunables);
    std::string result(tunables);
    for (const std::string_view name :
         {"glibc.malloc.mmap_threshold", "glibc.malloc.trim_threshold"}) {
        // The ':' put in front of given lets the first entry match ":name=" like the later ones.
        // The '=' keeps a longer name such as mmap_threshold_x from counting as a match.
        if (given.find(fmt::format(":{}=", name)) != std::string::npos)
            continue;
        if (!result.empty())
            result += ':';
        result += fmt::format("{}={}", name, release_threshold_bytes);
    }
    return result;
}

void return_freed_memory_promptly() {
    ::mallopt(M_MMAP_THRESHOLD, release_threshold_bytes);
    ::mallopt(M_TRIM_THRESHOLD, release_threshold_bytes);
    // glibc reads tunables when a process starts, so the new variable affects only programs
    // started from here. That is why this process sets its own thresholds with mallopt above.
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    ::setenv("GLIBC_TUNABLES", with_prompt_release_tunables(tunables ? tunables : "").c_str(), 1);
}

std::expected<std::size_t, std::string> resident_memory_bytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    // Reads one token per line and skips the rest of any line that is not VmRSS. For example,
    // "VmRSS: 5120 kB" gives 5242880. A missing line or an unparsable number gives the error.
    while (status >> key) {
        if (key == "VmRSS:") {
            std::size_t kilobytes = 0;
            if (status >> kilobytes)
                return kilobytes * 1024;
            break;
        }
        status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return std::unexpected(std::string("resident memory is not reported"));
}

} // namespace nox::platform
