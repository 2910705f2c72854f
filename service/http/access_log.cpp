#include "http/access_log.hpp"

#include "support/json_text.hpp"
#include "support/timestamp.hpp"

#include <array>
#include <charconv>

namespace nox::service {

namespace {
// Past this much unwritten text the writer is woken early.
constexpr std::size_t eager_write_bytes = 64 * 1024;
constexpr auto write_interval = std::chrono::milliseconds(200);
} // namespace

AccessLog::AccessLog(std::FILE* out) : out_(out) {
    if (out_)
        writer_ = std::thread([this] { write_until_stopped(); });
}

AccessLog::~AccessLog() {
    if (!writer_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();
}

void AccessLog::record(const Entry& entry) {
    if (!out_)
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
        const bool last = stopping_;
        lock.unlock();
        if (!writing.empty()) {
            std::fwrite(writing.data(), 1, writing.size(), out_);
            std::fflush(out_);
            writing.clear();
        }
        if (last)
            return;
        lock.lock();
    }
}

} // namespace nox::service
