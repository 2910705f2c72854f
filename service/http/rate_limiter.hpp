#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace nox::service {

// A token bucket per client address: `per_second` requests a second on average, bursts up to
// twice that. Zero lets everything through.
class RateLimiter {
  public:
    explicit RateLimiter(double per_second) : per_second_(per_second) {}

    bool allow(const std::string& client, std::chrono::steady_clock::time_point now);

    // Clients with a bucket, and how often the buckets of quiet clients were looked for.
    std::size_t tracked_clients();
    std::size_t sweeps();

  private:
    struct Bucket {
        double tokens = 0;
        std::chrono::steady_clock::time_point refilled;
    };
    double per_second_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    std::chrono::steady_clock::time_point last_sweep_{};
    std::size_t sweeps_ = 0;
};

} // namespace nox::service
