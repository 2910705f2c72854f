// The rate limiter's table of clients under many addresses.
#include "http/rate_limiter.hpp"

#include <gtest/gtest.h>

namespace nox::service {
namespace {

TEST(RateLimiter, ForgetsQuietClientsWithoutScanningTheTableOnEveryRequest) {
    RateLimiter limiter(5);
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    for (int i = 0; i < 30000; ++i)
        EXPECT_TRUE(limiter.allow("10.0." + std::to_string(i), start));
    EXPECT_EQ(limiter.tracked_clients(), 30000u);
    EXPECT_LE(limiter.sweeps(), 1u) << "thousands of requests in one moment, one clean-up";

    // A minute later the quiet ones go, at the next clean-up.
    const auto later = start + std::chrono::seconds(61);
    EXPECT_TRUE(limiter.allow("192.168.0.1", later));
    EXPECT_EQ(limiter.tracked_clients(), 1u);

    // A client's budget (a burst of 10) survives the clean-ups.
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(limiter.allow("192.168.0.1", later));
    EXPECT_FALSE(limiter.allow("192.168.0.1", later));
}

} // namespace
} // namespace nox::service
