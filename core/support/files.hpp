#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace nox {

// Owns a file descriptor and closes it.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// The whole content of a regular file of at most `max_bytes`, or nothing when it cannot be
// read, is larger, or is anything but a regular file (a FIFO, a device, a folder).
std::optional<std::string> read_whole_file(const std::filesystem::path& path,
                                           std::size_t max_bytes);

} // namespace nox
