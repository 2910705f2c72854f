/*
 * Keeps one instance per identifier for each user. All launches use a lock file and a socket
 * inside a folder only this user may use. The first process to take the flock listens on a Unix
 * socket. Later launches send their arguments there as a length-prefixed frame and wait for a
 * one-byte reply, with connecting, sending and waiting all bound by one ten-second deadline. In
 * the primary, listen() adds a GLib watch. The watch accepts a connection, checks the peer's uid,
 * reads and decodes the frame, replies and then calls the handler. Destroying the primary removes
 * the watch, closes and unlinks the socket and releases the lock.
 */
#include "platform/single_instance.hpp"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <glib-unix.h>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace nox::platform {

namespace {

// Reading stops once the buffered bytes pass this limit, and an incomplete frame then fails to
// decode.
constexpr std::size_t max_message_bytes = 256 * 1024;
// How long a later launch waits for the running instance to take its command line: long
// enough for a busy start-up, short enough that a frozen instance does not hang every launch.
constexpr auto forward_patience = std::chrono::seconds(10);
using Deadline = std::chrono::steady_clock::time_point;

// Reads errno directly, so it must be called right after the failing call, before anything else
// can change errno.
std::string errno_text(std::string_view what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Owns one descriptor and closes it on destruction. release() hands it over and leaves -1 behind,
// so nothing is closed twice.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// EEXIST is accepted, but lstat, which does not follow symlinks, must then show a real directory
// owned by this uid with no group or other bits. A 0755 folder or a symlink is rejected.
std::expected<void, std::string> ensure_private_folder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(errno_text("cannot create " + folder.string()));
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return std::unexpected(errno_text("cannot inspect " + folder.string()));
    // Another user's folder (or a planted symlink) must never carry our lock or socket.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return std::unexpected(folder.string() + " is not a private folder of this user");
    return {};
}

sockaddr_un socket_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    return address;
}

// Waits until `fd` is ready for `events`; false once the deadline has passed.
bool wait_ready(int fd, short events, Deadline deadline) {
    while (true) {
        // Rounds the time left up to whole milliseconds, so 0.3 ms left polls for 1 ms instead of
        // 0. EINTR retries with a freshly computed remainder, and any other poll error returns
        // false.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{fd, events, 0};
        const int n = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0;
    }
}

std::string no_answer_text() {
    return "the running instance did not take the command line within " +
           std::to_string(forward_patience.count()) + " seconds";
}

// MSG_NOSIGNAL makes a closed peer give an EPIPE error instead of raising SIGPIPE. A full buffer
// (EAGAIN) waits for room until the deadline, and a zero-byte send counts as failure.
std::expected<void, std::string> write_all(int fd, const std::string& data, Deadline deadline) {
    std::size_t done = 0;
    while (done < data.size()) {
        const auto n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            if (!wait_ready(fd, POLLOUT, deadline))
                return std::unexpected(no_answer_text());
            continue;
        }
        if (n <= 0)
            return std::unexpected(errno_text("cannot send the arguments"));
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// Writes little-endian, so 258 becomes the bytes 02 01 00 00.
void append_u32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t read_u32(std::string_view data, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= std::uint32_t(static_cast<unsigned char>(data[at + i])) << (8 * i);
    return value;
}

// Frame: argument count, then each argument as its length and bytes (little-endian u32).
std::string encode_arguments(std::span<const std::string> arguments) {
    // For example, {"a", "bc"} becomes count 2, then length 1 and "a", then length 2 and "bc",
    // which is 4+4+1+4+2 = 15 bytes.
    std::string out;
    append_u32(out, static_cast<std::uint32_t>(arguments.size()));
    for (const auto& argument : arguments) {
        append_u32(out, static_cast<std::uint32_t>(argument.size()));
        out += argument;
    }
    return out;
}

// Checks what is left before each read, and data.size() - at cannot underflow because at never
// passes the size. A huge count with little data fails at a length check instead of allocating.
// Bytes after the last argument are ignored.
std::optional<std::vector<std::string>> decode_arguments(std::string_view data) {
    if (data.size() < 4)
        return std::nullopt;
    const auto count = read_u32(data, 0);
    std::size_t at = 4;
    std::vector<std::string> arguments;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (data.size() - at < 4)
            return std::nullopt;
        const auto length = read_u32(data, at);
        at += 4;
        if (data.size() - at < length)
            return std::nullopt;
        arguments.emplace_back(data.substr(at, length));
        at += length;
    }
    return arguments;
}

// Every step waits on a non-blocking socket against one deadline: a running instance that is
// frozen (stopped, or stuck in its main loop) leaves its backlog full or never confirms.
std::expected<void, std::string> forward(const std::filesystem::path& socket_path,
                                         std::span<const std::string> arguments) {
    const auto address = socket_address(socket_path);
    // One deadline covers the connect retries, the send and the wait for the reply.
    const auto deadline = std::chrono::steady_clock::now() + forward_patience;
    // The running instance may hold the lock a moment before its socket listens.
    while (true) {
        Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (fd.get() < 0)
            return std::unexpected(errno_text("socket"));
        // A non-blocking connect on a Unix socket either succeeds at once or fails. It fails with
        // EAGAIN when the backlog is full, or otherwise, for example, when the socket file is not
        // there yet.
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) ==
            0) {
            if (auto sent = write_all(fd.get(), encode_arguments(arguments), deadline); !sent)
                return sent;
            ::shutdown(fd.get(), SHUT_WR);
            char ack = 0;
            if (!wait_ready(fd.get(), POLLIN, deadline))
                return std::unexpected(no_answer_text());
            // Any single byte counts as confirmation.
            if (::recv(fd.get(), &ack, 1, 0) != 1)
                return std::unexpected("the running instance did not confirm");
            return {};
        }
        // A full backlog (EAGAIN) means the instance listens but does not take connections.
        if (std::chrono::steady_clock::now() > deadline)
            return std::unexpected(errno == EAGAIN
                                       ? no_answer_text()
                                       : errno_text("cannot reach the running instance"));
        // Retries every 50 ms, which allows about 200 attempts within the ten seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace

// Uses XDG_RUNTIME_DIR/identifier when that variable is absolute, otherwise a per-uid name in /tmp
// such as /tmp/app-1000. Either folder must pass the privacy check.
std::expected<std::filesystem::path, std::string> instance_folder(std::string_view identifier) {
    std::filesystem::path folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        folder = std::filesystem::path(runtime) / identifier;
    } else {
        folder = std::filesystem::path("/tmp") /
                 (std::string(identifier) + "-" + std::to_string(::getuid()));
    }
    if (auto ok = ensure_private_folder(folder); !ok)
        return std::unexpected(ok.error());
    return folder;
}

std::expected<std::unique_ptr<SingleInstance>, std::string>
SingleInstance::acquire(std::string_view identifier, std::span<const std::string> arguments) {
    const auto folder = instance_folder(identifier);
    if (!folder)
        return std::unexpected(folder.error());
    const auto lock_path = *folder / "instance.lock";
    const auto socket_path = *folder / "instance.sock";

    // O_NOFOLLOW refuses a symlink in place of the lock file. The file itself stays on disk, and
    // only the flock on it decides who is primary.
    Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0)
        return std::unexpected(errno_text("cannot open " + lock_path.string()));
    // The lock is non-blocking. EWOULDBLOCK means another process holds it, so the arguments are
    // forwarded. Any other error fails. The flock ends when the holding descriptor is closed.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            return std::unexpected(errno_text("cannot lock " + lock_path.string()));
        if (auto sent = forward(socket_path, arguments); !sent)
            return std::unexpected(sent.error());
        // A forwarded instance holds no descriptors and no socket path, so its destructor does
        // nothing and listen() returns at once.
        return std::make_unique<SingleInstance>(Key{}, Role::forwarded, -1, -1,
                                                std::filesystem::path{});
    }

    // We hold the lock, so a socket file left behind belongs to an instance that died.
    ::unlink(socket_path.c_str());
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (listener.get() < 0)
        return std::unexpected(errno_text("socket"));
    const auto address = socket_address(socket_path);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener.get(), 8) != 0)
        return std::unexpected(errno_text("cannot listen on " + socket_path.string()));
    // Ownership passes to SingleInstance only here. On every earlier error return, the Fd
    // destructors close both descriptors, and closing the lock descriptor releases the lock.
    return std::make_unique<SingleInstance>(Key{}, Role::primary, lock.release(),
                                            listener.release(), socket_path);
}

SingleInstance::SingleInstance(Key, Role role, int lock_fd, int listen_fd,
                               std::filesystem::path socket_path)
    : role_(role), lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}

// The watch is removed first so its callback can no longer run with a destroyed object. The socket
// file is unlinked only by the primary, which owns it.
SingleInstance::~SingleInstance() {
    if (watch_id_)
        g_source_remove(watch_id_);
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        ::unlink(socket_path_.c_str());
    }
    if (lock_fd_ >= 0)
        ::close(lock_fd_);
}

// Only a primary can listen, and only once. A second call is ignored and keeps the first handler.
// The watch runs in GLib's default main context, so the handler runs on the thread that drives it.
void SingleInstance::listen(ArgumentsHandler handler) {
    if (role_ != Role::primary || watch_id_)
        return;
    handler_ = std::move(handler);
    watch_id_ = g_unix_fd_add(
        listen_fd_, G_IO_IN,
        [](int listen_fd, GIOCondition, gpointer data) -> gboolean {
            auto* self = static_cast<SingleInstance*>(data);
            // The accepted socket blocks, but the one-second receive timeout below limits how long
            // each recv can stall the main loop.
            Fd client(::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC));
            if (client.get() < 0)
                return G_SOURCE_CONTINUE;
            ucred peer{};
            socklen_t peer_size = sizeof(peer);
            // A connection from another uid, or one whose credentials cannot be read, is closed
            // without a reply.
            if (::getsockopt(client.get(), SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0 ||
                peer.uid != ::getuid())
                return G_SOURCE_CONTINUE;
            const timeval patience{1, 0};
            ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof(patience));
            std::string data_in;
            char buffer[4096];
            // Reads until the sender shuts down writing, an error or timeout occurs, or the limit
            // is passed. A frame that fails to decode gets no reply, so the sender reports that
            // the instance did not confirm.
            while (data_in.size() <= max_message_bytes) {
                const auto n = ::recv(client.get(), buffer, sizeof(buffer), 0);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                data_in.append(buffer, static_cast<std::size_t>(n));
            }
            auto arguments = decode_arguments(data_in);
            if (!arguments)
                return G_SOURCE_CONTINUE;
            (void)write_all(client.get(), "1",
                            std::chrono::steady_clock::now() + std::chrono::seconds(1));
            self->handler_(std::move(*arguments));
            return G_SOURCE_CONTINUE;
        },
        this);
}

} // namespace nox::platform
