#include "platform/process_memory.hpp"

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

std::expected<std::size_t, std::string> resident_memory_bytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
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
