/*
 * Formats a system-clock time as RFC 3339 UTC text. It splits the time at the start of its day
 * into a calendar date and a time of day, then adds a fraction of 3, 6 or 9 digits chosen by what
 * divides the nanoseconds.
 */
#include "support/timestamp.hpp"

#include <fmt/format.h>

namespace nox {

std::string format_timestamp(std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    const auto nanos_total = duration_cast<nanoseconds>(at.time_since_epoch());
    // floor rather than a plain cast, so a time before 1970 lands on its own day with a
    // non-negative time of day.
    const auto day_start = floor<days>(nanos_total);
    const year_month_day date{sys_days{day_start}};
    const hh_mm_ss<nanoseconds> time{nanos_total - day_start};
    auto text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                            static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                            time.hours().count(), time.minutes().count(), time.seconds().count());
    const auto nanos = time.subseconds().count();
    if (nanos % 1'000'000 == 0) {
        if (nanos != 0)
            text += fmt::format(".{:03}", nanos / 1'000'000);
    } else if (nanos % 1000 == 0) {
        text += fmt::format(".{:06}", nanos / 1000);
    } else {
        text += fmt::format(".{:09}", nanos);
    }
    return text + "+00:00";
}

std::string timestamp_now() {
    return format_timestamp(std::chrono::system_clock::now());
}

} // namespace nox
