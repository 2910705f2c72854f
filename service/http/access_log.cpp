#include "http/access_log.hpp"

#include "support/json_text.hpp"
#include "support/timestamp.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <limits>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nox::service {

namespace {
// Past this much unwritten text the writer is woken early.
constexpr std::size_t eager_write_bytes = 64 * 1024;
constexpr auto write_interval = std::chrono::milliseconds(200);
// A stopping service waits this long for a file that takes nothing before it drops the rest.
constexpr auto final_write_time = std::chrono::seconds(2);
} // namespace

AccessLog::AccessLog(std::FILE* out, std::size_t buffer_bytes)
    : out_(out ? ::fileno(out) : -1), write_bytes_(PIPE_BUF), buffer_bytes_(buffer_bytes) {
    // A regular file always has room: it takes each batch in one write.
    if (struct stat kind{}; out_ >= 0 && ::fstat(out_, &kind) == 0 && S_ISREG(kind.st_mode))
        write_bytes_ = std::numeric_limits<std::size_t>::max();
    if (out_ >= 0) {
        std::fflush(out);
        writer_ = std::thread([this] { write_until_stopped(); });
    }
}

AccessLog::~AccessLog() {
    if (!writer_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        stop_deadline_ = std::chrono::steady_clock::now() + final_write_time;
    }
    wake_.notify_one();
    writer_.join();
}

void AccessLog::record(const Entry& entry) {
    if (out_ < 0)
        return;
    std::string line;
    line.reserve(256);
    line += "{\"bytes\":" + std::to_string(entry.bytes) + ",\"client\":";
    append_json_string(line, entry.client);
    line += ",\"event\":\"request\",\"method\":";
    append_json_string(line, entry.method);
    line += ",\"ms\":";
    std::array<char, 32> ms{};
    const auto written = std::to_chars(
        ms.data(), ms.data() + ms.size(),
        std::chrono::duration<double, std::milli>(entry.took).count(), std::chars_format::fixed, 3);
    line.append(ms.data(), written.ptr);
    line += ",\"path\":";
    append_json_string(line, entry.target);
    line += ",\"request_id\":";
    append_json_string(line, entry.request_id);
    line += ",\"status\":" + std::to_string(entry.status) + ",\"time\":";
    append_json_string(line, timestamp_now());
    line += "}\n";
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (pending_.size() + line.size() > buffer_bytes_)
            ++dropped_;
        else
            pending_ += line;
        wake = pending_.size() >= eager_write_bytes;
    }
    if (wake)
        wake_.notify_one();
}

void AccessLog::write_until_stopped() {
    std::string writing;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, write_interval,
                       [this] { return stopping_ || pending_.size() >= eager_write_bytes; });
        writing.swap(pending_);
        const auto dropped = std::exchange(dropped_, 0);
        const bool last = stopping_;
        lock.unlock();
        if (dropped > 0)
            writing += "{\"event\":\"dropped\",\"lines\":" + std::to_string(dropped) +
                       ",\"time\":\"" + timestamp_now() + "\"}\n";
        if (!writing.empty()) {
            write_out(writing);
            writing.clear();
        }
        if (last)
            return;
        lock.lock();
    }
}

void AccessLog::write_out(std::string_view bytes) {
    // Waits for room a while at a time, so that a stop is noticed even while the file takes
    // nothing; a blocking write into a full pipe would hold the service's stop for good.
    while (!bytes.empty()) {
        pollfd room{out_, POLLOUT, 0};
        const int ready = ::poll(&room, 1, static_cast<int>(write_interval.count()));
        if (ready < 0 && errno != EINTR)
            return;
        if (ready <= 0) {
            std::lock_guard lock(mutex_);
            if (stopping_ && std::chrono::steady_clock::now() >= stop_deadline_)
                return;
            continue;
        }
        if (room.revents & (POLLERR | POLLHUP | POLLNVAL))
            return;
        // Into a pipe or socket, at most its atomic size once there is room: such a write never
        // blocks for long.
        const auto written = ::write(out_, bytes.data(), std::min(bytes.size(), write_bytes_));
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace nox::service
