#include "http/rate_limiter.hpp"

#include <algorithm>

namespace nox::service {

namespace {
// Buckets of clients quiet for a minute are dropped, looked for once the table grows this large
// and at most every few seconds: a scan of every client on each request would cost more than
// the requests themselves under many addresses.
constexpr std::size_t bucket_sweep_size = 10000;
constexpr auto quiet_time = std::chrono::minutes(1);
constexpr auto sweep_interval = std::chrono::seconds(10);
} // namespace

bool RateLimiter::allow(const std::string& client, std::chrono::steady_clock::time_point now) {
    if (per_second_ <= 0)
        return true;
    const double burst = per_second_ * 2;
    std::lock_guard lock(mutex_);
    if (buckets_.size() >= bucket_sweep_size && now - last_sweep_ >= sweep_interval) {
        last_sweep_ = now;
        ++sweeps_;
        std::erase_if(buckets_,
                      [&](const auto& entry) { return now - entry.second.refilled > quiet_time; });
    }
    auto [bucket, fresh] = buckets_.try_emplace(client, Bucket{burst, now});
    auto& state = bucket->second;
    if (!fresh) {
        const double elapsed = std::chrono::duration<double>(now - state.refilled).count();
        state.tokens = std::min(burst, state.tokens + elapsed * per_second_);
        state.refilled = now;
    }
    if (state.tokens < 1)
        return false;
    state.tokens -= 1;
    return true;
}

std::size_t RateLimiter::tracked_clients() {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

std::size_t RateLimiter::sweeps() {
    std::lock_guard lock(mutex_);
    return sweeps_;
}

} // namespace nox::service
