#include "support/files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace nox {

std::optional<std::string> read_whole_file(const std::filesystem::path& path,
                                           std::size_t max_bytes) {
    // Non-blocking, so that a FIFO in place of the file cannot hold the caller in open().
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > max_bytes)
        return std::nullopt;
    // Read to the end rather than trusting the size: /proc files report 0 and a file may grow.
    // One byte past the limit is room enough to notice a file that grew beyond it.
    std::string content(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t used = 0;
    while (true) {
        if (used == content.size()) {
            if (used > max_bytes)
                return std::nullopt;
            content.resize(std::min(max_bytes + 1, 2 * used + 4096));
        }
        const ssize_t got = ::read(fd.get(), content.data() + used, content.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    if (used > max_bytes)
        return std::nullopt;
    content.resize(used);
    return content;
}

} // namespace nox
