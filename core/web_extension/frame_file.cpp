/*
 * Reads a captured frame from the capture folder into a buffer the caller supplies, after checking
 * the name against the fixed frame patterns. read_frame opens the folder, then opens the name
 * relative to it without following links. It checks that the open file is a regular file within
 * the size limit, then asks the FrameBuffer callback for exactly that many bytes. It reads until
 * the buffer is full and confirms that nothing follows. Each refusal returns an error string
 * naming the file.
 */
#include "web_extension/frame_file.hpp"

#include "support/files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace nox::frames {

namespace {

// True only for 1 to `most` ASCII digits, so empty text, signs and longer runs are refused.
bool is_digits(std::string_view text, std::size_t most) {
    return !text.empty() && text.size() <= most &&
           std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Must run right after the failing call, before anything else can overwrite errno.
std::string failure(std::string_view what) {
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

bool is_frame_name(std::string_view name) {
    constexpr std::string_view extension = ".png";
    if (!name.ends_with(extension))
        return false;
    // For example, "stash-sync-0.png" gives the stem "stash-sync-0", whose tail "0" is one digit.
    // "stash-sync-10.png" fails the one-digit limit.
    const std::string_view stem = name.substr(0, name.size() - extension.size());
    constexpr std::string_view burst = "inventory-burst-";
    constexpr std::string_view stash = "stash-sync-";
    return stem == "inventory-current" ||
           (stem.starts_with(burst) && is_digits(stem.substr(burst.size()), 3)) ||
           (stem.starts_with(stash) && is_digits(stem.substr(stash.size()), 1));
}

std::expected<void, std::string> read_frame(const std::filesystem::path& folder,
                                            std::string_view name, const FrameBuffer& buffer) {
    if (!is_frame_name(name))
        return std::unexpected("not a frame's name");
    // Opening the folder and then calling openat with a name that cannot hold a slash keeps the
    // file inside this folder.
    const FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0)
        return std::unexpected(failure("capture folder"));
    // No links followed, and never blocking on a FIFO someone put there.
    const FileDescriptor file(::openat(directory.get(), std::string(name).c_str(),
                                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        return std::unexpected(failure(name));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return std::unexpected(failure(name));
    // Checked on the open descriptor, so the file tested is the file read. Directories, FIFOs and
    // empty files fail here.
    if (!S_ISREG(status.st_mode) || status.st_size <= 0 ||
        static_cast<std::uint64_t>(status.st_size) > max_frame_bytes)
        return std::unexpected(std::string(name) + ": not a frame file");
    const auto size = static_cast<std::size_t>(status.st_size);
    const std::span<std::byte> into = buffer(size);
    // A callback returning a span of any other size is refused before anything is read.
    if (into.size() != size)
        return std::unexpected(std::string(name) + ": no buffer for it");
    // The core renames a new frame over the old one, so an open file never changes; anything
    // else writing there shows as a short read or bytes left over.
    std::size_t done = 0;
    while (done < size) {
        // read may return fewer bytes than asked for, so this loops. EINTR only retries.
        const ssize_t got = ::read(file.get(), into.data() + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::unexpected(failure(name));
        if (got == 0)
            return std::unexpected(std::string(name) + ": shorter than it was");
        done += static_cast<std::size_t>(got);
    }
    // One more byte after the expected size reveals a file that grew after fstat.
    std::byte extra;
    if (::read(file.get(), &extra, 1) != 0)
        return std::unexpected(std::string(name) + ": longer than it was");
    return {};
}

} // namespace nox::frames
