/*
 * Checks each fraction width of format_timestamp against one fixed time, and that timestamp_now
 * ends with the numeric offset.
 */
#include "support/timestamp.hpp"

#include <gtest/gtest.h>

namespace nox {
namespace {

using namespace std::chrono;

TEST(Timestamp, UsesTheShortestExactFractionAndTheNumericOffset) {
    const sys_time<nanoseconds> base = sys_days{2026y / 12 / 14} + 5h + 7min + 9s;
    const struct {
        nanoseconds fraction;
        const char* expected;
    } cases[] = {
        {0ns, "2026-12-14T05:07:09+00:00"},
        {120ms, "2026-12-14T05:07:09.120+00:00"},
        {123456us, "2026-12-14T05:07:09.123456+00:00"},
        {1ns, "2026-12-14T05:07:09.000000001+00:00"},
    };
    for (const auto& c : cases) {
        // 120ms divides by a million, giving three digits; 123456us divides only by a thousand,
        // giving six; 1ns divides by neither, giving nine.
        const auto at = time_point_cast<system_clock::duration>(base + c.fraction);
        EXPECT_EQ(format_timestamp(at), c.expected);
    }
}

TEST(Timestamp, NowEndsWithTheOffset) {
    EXPECT_TRUE(timestamp_now().ends_with("+00:00"));
}

} // namespace
} // namespace nox
