#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace nox::platform {

// One running instance per user and identifier. The first launch holds a lock and listens;
// a later launch hands its command line to it instead of starting a second shell.
class SingleInstance {
  public:
    enum class Role { primary, forwarded };
    using ArgumentsHandler = std::function<void(std::vector<std::string>)>;

    // Becomes the primary instance, or forwards `arguments` to the running one.
    static std::expected<std::unique_ptr<SingleInstance>, std::string>
    acquire(std::string_view identifier, std::span<const std::string> arguments);

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Role role() const { return role_; }

    // Primary only: `handler` runs on the main loop with each later launch's arguments.
    void listen(ArgumentsHandler handler);

    struct Key {
        explicit Key() = default;
    };
    SingleInstance(Key, Role role, int lock_fd, int listen_fd, std::filesystem::path socket_path);

  private:
    Role role_;
    int lock_fd_;
    int listen_fd_;
    unsigned watch_id_ = 0;
    std::filesystem::path socket_path_;
    ArgumentsHandler handler_;
};

// The private folder holding the lock and the socket (created with mode 0700).
std::expected<std::filesystem::path, std::string> instance_folder(std::string_view identifier);

} // namespace nox::platform
