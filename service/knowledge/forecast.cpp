/*
 * Turns raw price observations, possibly several per time from different sources, into a cleaned
 * series, quality measures and an optional forecast. analyse_market first merges each time's
 * prices into their median, then derives the typical interval, gaps and outliers from the merged
 * history, replacing outliers with the median of their neighbours. A walk-forward backtest refits
 * the damped-trend smoothing model at many origins and compares it with carrying the last value
 * forward. Fixed gates then decide whether a forecast is given; if it passes, the model is
 * refitted on the whole series to produce points with widening bands. fit, predict and
 * choose_smoothing are pure functions over spans and share only the constants below.
 */
#include "knowledge/forecast.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

namespace nox::service {

namespace {

// Each step multiplies the trend by 0.98, so long forecasts level off instead of following the
// trend without limit.
constexpr double damping = 0.98;
// Together with `betas`, this forms a grid of 4 × 3 = 12 smoothing pairs searched by
// choose_smoothing.
constexpr std::array alphas{0.2, 0.4, 0.6, 0.8};
constexpr std::array betas{0.05, 0.15, 0.3};
// Limits the backtest: the stride is ceil(span / 48), so there are at most 49 origins (48 strides
// plus the first).
constexpr std::size_t most_folds = 48;

// Takes a copy because nth_element reorders it, and returns 0 for an empty input. For an even
// size, the upper middle is averaged with the largest element before it; for example, {4, 1, 3, 2}
// gives (3 + 2) / 2 = 2.5.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1)
        return *middle;
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

// Returns 0 for an empty input, which callers rely on when no backtest folds ran.
double mean(const std::vector<double>& values) {
    return values.empty() ? 0
                          : std::accumulate(values.begin(), values.end(), 0.0) /
                                static_cast<double>(values.size());
}

// These defaults survive choose_smoothing only if no grid pair gives an error below infinity.
struct Smoothing {
    double alpha = 0.4;
    double beta = 0.15;
};

// Holds the level and trend after the last value, plus one prediction error for each value from
// the second onward.
struct Fitted {
    double level = 0;
    double trend = 0;
    std::vector<double> one_step_errors;
};

// Damped-trend exponential smoothing over `series`.
Fitted fit(std::span<const double> series, Smoothing smoothing) {
    // `series` must not be empty. The trend starts as the first difference, so the first error
    // compares series[1] with series[0] + 0.98 × (series[1] − series[0]).
    Fitted state{series[0], series.size() > 1 ? series[1] - series[0] : 0, {}};
    for (std::size_t i = 1; i < series.size(); ++i) {
        const double predicted = state.level + damping * state.trend;
        state.one_step_errors.push_back(series[i] - predicted);
        // The new level blends the observation with the model's own prediction; a larger alpha
        // follows the data more closely.
        const double level = smoothing.alpha * series[i] + (1 - smoothing.alpha) * predicted;
        // The trend blends the latest level change with the damped old trend, weighted by beta.
        state.trend =
            smoothing.beta * (level - state.level) + (1 - smoothing.beta) * damping * state.trend;
        state.level = level;
    }
    return state;
}

// The trend is scaled by the sum of damping to the powers 1 to `steps`: 0.98 for one step, 0.98 +
// 0.9604 = 1.9404 for two, and 0 for zero steps, which returns the level alone.
double predict(const Fitted& state, std::size_t steps) {
    double factor = 0;
    double power = 1;
    for (std::size_t i = 0; i < steps; ++i)
        factor += power *= damping;
    return state.level + factor * state.trend;
}

// Scores each pair by the sum of squared one-step errors; the strict `<` keeps the earlier grid
// pair on ties. A one-value series has no errors, so every pair scores 0 and (0.2, 0.05) wins.
Smoothing choose_smoothing(std::span<const double> series) {
    Smoothing best;
    double best_error = INFINITY;
    for (const double alpha : alphas)
        for (const double beta : betas) {
            const auto state = fit(series, {alpha, beta});
            double error = 0;
            for (const double e : state.one_step_errors)
                error += e * e;
            if (error < best_error) {
                best_error = error;
                best = {alpha, beta};
            }
        }
    return best;
}

// One observation per time: the median of the sources; a conflict when they disagree by
// more than 2 %.
std::vector<Observation> merge(std::span<const Observation> points, DataQuality& quality) {
    // The ordered map gives the merged history in ascending time. The stored pointers point into
    // `points` and are used only within this call.
    std::map<std::int64_t, std::vector<const Observation*>> by_time;
    std::set<std::string> sources;
    for (const auto& point : points) {
        by_time[point.at].push_back(&point);
        sources.insert(point.source);
    }
    // The source names are unique and sorted, whichever order they arrived in.
    quality.sources.assign(sources.begin(), sources.end());
    std::vector<Observation> merged;
    for (const auto& [at, group] : by_time) {
        std::vector<double> prices;
        for (const auto* point : group)
            prices.push_back(point->price);
        const auto [low, high] = std::ranges::minmax(prices);
        // Counts at most one conflict per time, and only when at least two reports exist and the
        // lowest price is positive; for example, 10000 and 12000 give 12000 / 10000 − 1 = 0.2,
        // which is more than 0.02.
        if (group.size() > 1 && low > 0 && high / low - 1 > 0.02)
            ++quality.source_conflict_count;
        // The stored source is the first report in input order for that time, not necessarily the
        // one whose price is the median.
        merged.push_back({at, median(prices), group.front()->source});
    }
    return merged;
}

} // namespace

MarketAnalysis analyse_market(std::span<const Observation> points, int hours, std::int64_t now) {
    MarketAnalysis analysis;
    auto& quality = analysis.quality;
    analysis.history = merge(points, quality);
    const auto& history = analysis.history;
    const std::size_t n = history.size();
    quality.unique_timestamps = n;

    std::vector<double> steps_hours;
    for (std::size_t i = 1; i < n; ++i)
        steps_hours.push_back(static_cast<double>(history[i].at - history[i - 1].at) / 3600);
    if (!steps_hours.empty()) {
        quality.expected_interval_hours = median(steps_hours);
        quality.largest_gap_hours = *std::ranges::max_element(steps_hours);
        // A gap is a step longer than twice the median interval; with 6-hour data, a 24-hour step
        // counts once.
        quality.gap_count = static_cast<std::size_t>(std::ranges::count_if(
            steps_hours, [&](double step) { return step > 2 * *quality.expected_interval_hours; }));
    }

    // Outliers: more than 50 % away from the median of their neighbours; the model sees that
    // median in their place.
    std::vector<double> series;
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<double> neighbours;
        // The window reaches up to three places on each side, excluding the point itself. Because
        // at least four neighbours are required, the first and last points, which have only three,
        // are never flagged.
        for (std::size_t j = i >= 3 ? i - 3 : 0; j < std::min(n, i + 4); ++j)
            if (j != i)
                neighbours.push_back(history[j].price);
        const double around = median(neighbours);
        const bool outlier = neighbours.size() >= 4 && around > 0 &&
                             std::abs(history[i].price - around) / around > 0.5;
        // The bool adds 0 or 1.
        quality.outlier_count += outlier;
        series.push_back(outlier ? around : history[i].price);
    }
    if (n > 0) {
        const double size = static_cast<double>(n);
        // Penalties are per merged time: 2.5 per outlier, 1 per conflict and 0.5 per gap. For
        // example, 37 times with one of each give 1 − 4 / 37 ≈ 0.89. With no data the score stays
        // 0.
        quality.quality_score =
            std::clamp(1 - 2.5 * static_cast<double>(quality.outlier_count) / size -
                           static_cast<double>(quality.source_conflict_count) / size -
                           0.5 * static_cast<double>(quality.gap_count) / size,
                       0.0, 1.0);
    }

    if (n >= 2 && series.front() > 0)
        analysis.change_percent = std::round((series.back() / series.front() - 1) * 1000) / 10;
    analysis.direction = n < 3                          ? "insufficient_data"
                         : analysis.change_percent > 2  ? "rising"
                         : analysis.change_percent < -2 ? "falling"
                                                        : "stable";
    // Falls back to 6 hours when fewer than two times exist. This value also sets the horizon and
    // the spacing of forecast points.
    const double interval_seconds = quality.expected_interval_hours.value_or(6) * 3600;
    // `n == 0` short-circuits before history.back() is read. Otherwise the limit is the larger of
    // one day and four intervals; for 6-hour data both are 86400 seconds.
    analysis.stale = n == 0 || static_cast<double>(now - history.back().at) >
                                   std::max(86400.0, 4 * interval_seconds);

    // The horizon is in model steps: 24 hours at 6-hour intervals gives round(4) = 4. It is never
    // below 1, even when `hours` is 0.
    const std::size_t horizon = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::lround(hours * 3600 / interval_seconds)));
    if (n >= minimum_samples) {
        // Walk-forward test: refit at each origin, predict `horizon` steps, compare with the
        // last value carried forward.
        std::vector<double> model_errors;
        std::vector<double> baseline_errors;
        // Origins start halfway through the series, so every fit sees at least half the data.
        const std::size_t first = n / 2;
        // Without at least one complete horizon after `first`, no fold runs and backtest_folds
        // stays 0.
        if (n >= first + horizon) {
            const std::size_t span = n - horizon - first;
            const std::size_t stride =
                std::max<std::size_t>(1, (span + most_folds - 1) / most_folds);
            for (std::size_t origin = first; origin + horizon <= n; origin += stride) {
                // The model sees only the values before `origin`. The target, at origin + horizon
                // − 1, lies `horizon` steps after the last known value series[origin − 1], which
                // is also the baseline's guess.
                const std::span<const double> known(series.data(), origin);
                const auto state = fit(known, choose_smoothing(known));
                const double actual = series[origin + horizon - 1];
                model_errors.push_back(std::abs(predict(state, horizon) - actual));
                baseline_errors.push_back(std::abs(series[origin - 1] - actual));
            }
        }
        analysis.backtest_folds = model_errors.size();
        analysis.model_error = mean(model_errors);
        analysis.baseline_error = mean(baseline_errors);
        // If the baseline error is 0, the improvement stays 0, which later fails the
        // baseline-advantage gate.
        if (analysis.baseline_error > 0)
            analysis.improvement_percent =
                std::round((1 - analysis.model_error / analysis.baseline_error) * 1000) / 10;
        // Drift: the model's recent errors against its earlier ones.
        if (model_errors.size() >= 3) {
            // The first two thirds of the folds are "earlier" and the rest "recent"; 49 folds
            // split into 32 and 17.
            const auto split = model_errors.size() * 2 / 3;
            const double earlier = mean(
                {model_errors.begin(), model_errors.begin() + static_cast<std::ptrdiff_t>(split)});
            const double recent = mean(
                {model_errors.begin() + static_cast<std::ptrdiff_t>(split), model_errors.end()});
            // The floor of 0.2 % of the mean price keeps near-perfect earlier errors from
            // inflating the ratio. Recent errors equal to `typical` give 0, and four times
            // `typical` gives (4 − 1) / 3 = 1.
            const double typical = std::max(earlier, mean(series) * 0.002);
            analysis.drift_score =
                std::round(std::clamp((recent / typical - 1) / 3, 0.0, 1.0) * 1000) / 1000;
        }
    }
    // With fewer than 3 folds, drift_score stays 0 and no retraining is recommended.
    analysis.retraining_recommended = analysis.drift_score >= drift_threshold;

    // The gates are checked in the order declared in the header, so only the first failing reason
    // is reported.
    if (hours <= 0)
        analysis.forecast_reason = "forecast_disabled";
    else if (n < minimum_samples)
        analysis.forecast_reason = "insufficient_samples";
    else if (quality.quality_score < minimum_quality)
        analysis.forecast_reason = "poor_data_quality";
    else if (analysis.retraining_recommended)
        analysis.forecast_reason = "drift_detected";
    else if (analysis.backtest_folds == 0 || analysis.improvement_percent <= 0)
        analysis.forecast_reason = "no_baseline_advantage";
    else
        analysis.forecast_reason = "passed";
    analysis.forecast_available = analysis.forecast_reason == "passed";
    if (!analysis.forecast_available)
        return analysis;

    // The final model is refitted on the whole cleaned series, with smoothing chosen again for it.
    const auto state = fit(series, choose_smoothing(series));
    std::vector<double> squares;
    for (const double e : state.one_step_errors)
        squares.push_back(e * e);
    // The spread is the root mean square of the in-sample one-step errors.
    const double spread = std::sqrt(mean(squares));
    for (std::size_t k = 1; k <= horizon; ++k) {
        const double predicted = predict(state, k);
        // The band grows with √k: a spread of 50 at k = 4 gives 1.96 × 50 × 2 = 196. The lower
        // bound is clipped at 0.
        const double band = 1.96 * spread * std::sqrt(static_cast<double>(k));
        analysis.forecast.push_back(
            {history.back().at + static_cast<std::int64_t>(k * interval_seconds),
             std::round(predicted), std::round(std::max(0.0, predicted - band)),
             std::round(predicted + band)});
    }
    // The mean is floored at 1 so that tiny prices do not blow up the ratio. A 5 % relative error
    // keeps 1 − 0.2 = 0.8 of the quality score, so quality 0.9 gives 0.72.
    const double relative_error = analysis.model_error / std::max(1.0, mean(series));
    analysis.confidence =
        std::round(
            std::clamp(quality.quality_score * (1 - std::min(1.0, 4 * relative_error)), 0.0, 1.0) *
            100) /
        100;
    return analysis;
}

} // namespace nox::service
