#pragma once

#include <chrono>
#include <cstdio>
#include <string_view>

namespace nox::service {

// One JSON object per answered request: time, request id, client, method, path, status, bytes
// and duration. Buffered; flushed when the log is destroyed.
class AccessLog {
  public:
    // `out` may be null: nothing is logged.
    explicit AccessLog(std::FILE* out) : out_(out) {}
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
    std::FILE* out_;
};

} // namespace nox::service
