#pragma once

#include <chrono>
#include <string>

namespace nox {

// RFC 3339 UTC with the numeric offset "+00:00" (never "Z"); the fraction has 3, 6 or 9
// digits, the shortest that shows the value exactly, and is left out when it is zero.
std::string format_timestamp(std::chrono::system_clock::time_point at);
std::string timestamp_now();

} // namespace nox
