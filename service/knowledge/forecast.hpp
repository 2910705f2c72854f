#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nox::service {

struct Observation {
    std::int64_t at = 0; // Unix seconds
    double price = 0;
    std::string source;
};

struct DataQuality {
    double quality_score = 0;
    std::size_t unique_timestamps = 0;
    std::size_t outlier_count = 0;
    std::size_t source_conflict_count = 0;
    std::size_t gap_count = 0;
    std::vector<std::string> sources;
    std::optional<double> expected_interval_hours;
    double largest_gap_hours = 0;
};

struct ForecastPoint {
    std::int64_t at = 0;
    double predicted = 0;
    double lower = 0;
    double upper = 0;
};

struct MarketAnalysis {
    std::vector<Observation> history; // one per time, oldest first
    DataQuality quality;
    double change_percent = 0;
    std::string direction; // rising, falling, stable, insufficient_data
    bool stale = false;
    double drift_score = 0;
    bool retraining_recommended = false;
    double baseline_error = 0;
    double model_error = 0;
    double improvement_percent = 0;
    std::size_t backtest_folds = 0;
    bool forecast_available = false;
    std::string forecast_reason; // a gate's name, or "passed"
    double confidence = 0;
    std::vector<ForecastPoint> forecast;
};

// The forecast gates, checked in this order.
inline constexpr std::size_t minimum_samples = 12;
inline constexpr double minimum_quality = 0.6;
inline constexpr double drift_threshold = 0.6;

// Analyses a price series (several sources may report the same time) and forecasts the next
// `hours` hours with a damped-trend exponential smoothing model, which must beat the
// last-value baseline in a walk-forward test. `hours` 0 turns the forecast off.
MarketAnalysis analyse_market(std::span<const Observation> points, int hours, std::int64_t now);

} // namespace nox::service
