#include "http/rate_limiter.hpp"

#include <algorithm>

namespace nox::service {

namespace {
// Buckets of clients that went quiet are dropped once the table grows this large.
constexpr std::size_t bucket_sweep_size = 10000;
} // namespace

bool RateLimiter::allow(const std::string& client, std::chrono::steady_clock::time_point now) {
    if (per_second_ <= 0)
        return true;
    const double burst = per_second_ * 2;
    std::lock_guard lock(mutex_);
    if (buckets_.size() >= bucket_sweep_size)
        std::erase_if(buckets_, [&](const auto& entry) {
            return now - entry.second.refilled > std::chrono::minutes(1);
        });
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

} // namespace nox::service
