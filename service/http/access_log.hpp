#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace nox::service {

// One JSON object per answered request: time, request id, client, method, path, status, bytes
// and duration. Requests only append to a bounded buffer; a writer thread of its own writes it
// out a few times a second, so answering never waits for the file. When the file does not take
// the lines (a pipe nobody reads), the buffer fills and further lines are counted as dropped,
// then reported in a line {"event":"dropped","lines":N} once the file takes lines again.
class AccessLog {
  public:
    static constexpr std::size_t default_buffer_bytes = 1024 * 1024;

    // `out` may be null: nothing is logged. Written with plain writes to its descriptor.
    explicit AccessLog(std::FILE* out, std::size_t buffer_bytes = default_buffer_bytes);
    // Writes what is left, giving up after a moment when the file takes nothing.
    ~AccessLog();
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;

    struct Entry {
        std::string_view request_id;
        std::string_view client;
        std::string_view method;
        std::string_view target;
        unsigned status = 0;
        std::size_t bytes = 0;
        std::chrono::steady_clock::duration took{};
    };
    void record(const Entry& entry);

  private:
    void write_until_stopped();
    // Writes all of `bytes` unless the file fails, or takes nothing until the stop's deadline.
    void write_out(std::string_view bytes);

    int out_;
    std::size_t write_bytes_; // per write: a pipe's atomic size, or everything for a file
    const std::size_t buffer_bytes_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string pending_;
    std::size_t dropped_ = 0;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point stop_deadline_;
    std::thread writer_;
};

} // namespace nox::service
