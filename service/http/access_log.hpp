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
// and duration. Requests only append to a buffer; a writer thread of its own writes it out a
// few times a second, so answering never waits for the file.
class AccessLog {
  public:
    // `out` may be null: nothing is logged.
    explicit AccessLog(std::FILE* out);
    // Writes what is left.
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

    std::FILE* out_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string pending_;
    bool stopping_ = false;
    std::thread writer_;
};

} // namespace nox::service
