/*
 * Checks analyse_market on generated 6-hourly series. One table drives a series designed for each
 * gate and asserts the reported reason, the availability flag and whether forecast points exist.
 * Other cases check the shape of a passing forecast, the quality counters on hand-edited data, and
 * the staleness and direction rules.
 */
#include "data/sample_world.hpp"
#include "knowledge/forecast.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace nox::service {
namespace {

// A fixed start time keeps the results independent of the clock.
constexpr std::int64_t start = 1790000000;
// At 6-hour steps, a 24-hour horizon is 4 model steps, and the stale limit is max(86400, 4 ×
// 21600) = 86400 seconds.
constexpr std::int64_t step = 6 * 3600;

// `count` observations every 6 hours; `price` gives the price of observation n.
template <typename F>
std::vector<Observation> series(int count, F price, std::string source = "feed") {
    std::vector<Observation> points;
    for (int n = 0; n < count; ++n)
        points.push_back({start + n * step, price(n), source});
    return points;
}

std::int64_t end_of(const std::vector<Observation>& points) {
    return points.back().at;
}

TEST(MarketForecast, EachGateStopsTheForecastWithItsReason) {
    SampleRandom random(7);
    const auto trend = [&](int n) {
        return 10000 + 60.0 * n + random.normal() * 20;
    };
    // A cycle as long as the horizon: the last value already is the answer.
    const auto cycle = [](int n) {
        return 10000 + 800 * std::sin(M_PI * n / 2);
    };
    const auto shifted = [&](int n) {
        // Prices jump by 6000 after n = 200 of 230. The backtest starts at origin 115, so only the
        // latest folds see the jump and their errors raise drift_score.
        return (n > 200 ? 16000 : 10000) + 5.0 * n + random.normal() * 20;
    };
    const auto noisy = [&](int n) {
        // Every fifth price is roughly four times the rest. No other wrong price lies within three
        // places, so each one from n = 5 to n = 235 is flagged: 47 outliers give 1 − 2.5 × 47 /
        // 240 ≈ 0.51, below 0.6. n = 0 has only three neighbours and is not flagged.
        return (n % 5 == 0 ? 40000 : 10000) + 10.0 * n;
    };

    struct Case {
        const char* name;
        std::vector<Observation> points;
        int hours;
        const char* reason;
    };
    // Eleven observations is one fewer than minimum_samples.
    const std::vector<Case> cases{
        {"steady trend", series(240, trend), 24, "passed"},
        {"turned off", series(240, trend), 0, "forecast_disabled"},
        {"eleven observations", series(11, trend), 24, "insufficient_samples"},
        {"every fifth price wrong", series(240, noisy), 24, "poor_data_quality"},
        {"regime change near the end", series(230, shifted), 24, "drift_detected"},
        {"cycle of the horizon's length", series(240, cycle), 24, "no_baseline_advantage"},
    };
    for (const auto& c : cases) {
        // Passing the last observation's time as `now` keeps every series fresh; staleness is not
        // one of the gates.
        const auto analysis = analyse_market(c.points, c.hours, end_of(c.points));
        EXPECT_EQ(analysis.forecast_reason, c.reason)
            << c.name << " improvement " << analysis.improvement_percent << " drift "
            << analysis.drift_score << " quality " << analysis.quality.quality_score;
        EXPECT_EQ(analysis.forecast_available, std::string_view(c.reason) == "passed") << c.name;
        // Forecast points exist exactly when the forecast passed every gate.
        EXPECT_EQ(analysis.forecast.empty(), !analysis.forecast_available) << c.name;
    }
}

TEST(MarketForecast, PassedForecastCoversTheHorizonWithAWideningInterval) {
    // A line rising 50 per step with a ±30 ripple.
    const auto points = series(240, [](int n) { return 10000 + 50.0 * n + std::sin(n) * 30; });
    const auto analysis = analyse_market(points, 24, end_of(points));
    ASSERT_TRUE(analysis.forecast_available);
    // 24 hours at 6-hour intervals gives four points.
    ASSERT_EQ(analysis.forecast.size(), 4u);
    EXPECT_EQ(analysis.forecast[0].at, end_of(points) + step);
    EXPECT_GT(analysis.improvement_percent, 0);
    EXPECT_EQ(analysis.direction, "rising");
    for (std::size_t k = 0; k < analysis.forecast.size(); ++k) {
        const auto& point = analysis.forecast[k];
        EXPECT_LE(point.lower, point.predicted);
        EXPECT_GE(point.upper, point.predicted);
        // forecast[k] lies k + 1 steps after index 239, so it continues the line at index 240 + k.
        EXPECT_NEAR(point.predicted, 10000 + 50.0 * (240 + k), 300);
        if (k > 0) {
            EXPECT_GT(point.upper - point.lower,
                      analysis.forecast[k - 1].upper - analysis.forecast[k - 1].lower);
        }
    }
    EXPECT_GT(analysis.confidence, 0.5);
}

TEST(MarketForecast, DataQualityCountsConflictsGapsAndOutliers) {
    // One price five times the others at n = 20 is the only outlier.
    auto points = series(40, [](int n) { return n == 20 ? 50000.0 : 10000.0; });
    // Removing indices 30 to 32 joins 29 and 33, a single 24-hour step, which is more than twice
    // the 6-hour median.
    points.erase(points.begin() + 30, points.begin() + 33); // a gap of four steps
    // The median of 10000 and 12000 is 11000, only 10 % from its neighbours, so it is not also an
    // outlier.
    points.push_back({start + 5 * step, 12000, "other"});   // disagrees with "feed"
    points.push_back({start + 6 * step, 10050, "other"});   // agrees within 2 %
    const auto analysis = analyse_market(points, 24, end_of(points));
    const auto& quality = analysis.quality;
    // 40 − 3 = 37 times; the two extra reports share existing times and add none.
    EXPECT_EQ(quality.unique_timestamps, 37u);
    EXPECT_EQ(quality.source_conflict_count, 1u);
    EXPECT_EQ(quality.gap_count, 1u);
    EXPECT_EQ(quality.outlier_count, 1u);
    EXPECT_EQ(*quality.expected_interval_hours, 6);
    EXPECT_EQ(quality.largest_gap_hours, 24);
    EXPECT_EQ(quality.sources, (std::vector<std::string>{"feed", "other"}));
    EXPECT_EQ(analysis.history.size(), 37u);
}

TEST(MarketForecast, SeriesGoesStaleADayAfterItsLastObservation) {
    const auto points = series(20, [](int) { return 100.0; });
    EXPECT_FALSE(analyse_market(points, 24, end_of(points) + 23 * 3600).stale);
    EXPECT_TRUE(analyse_market(points, 24, end_of(points) + 25 * 3600).stale);
    EXPECT_EQ(analyse_market(points, 24, end_of(points)).direction, "stable");
    // Two observations are fewer than three, so the direction is insufficient_data regardless of
    // price.
    EXPECT_EQ(analyse_market(series(2, [](int) { return 1.0; }), 24, start).direction,
              "insufficient_data");
}

} // namespace
} // namespace nox::service
