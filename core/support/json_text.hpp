#pragma once

#include <boost/json.hpp>
#include <string>

namespace nox {

namespace json = boost::json;

// Compact JSON with object members in ascending key order: the one form the core writes
// itself (payloads, details, compact copies of records), so equal values give equal texts.
std::string to_canonical_json(const json::value& value);

// The shortest text that reads back as `value`, always with a fraction or an exponent
// ("2.0", "1.5", "1e21", "1e-7"), so a reader tells it from an integer.
std::string format_json_double(double value);

// Appends the JSON string literal for `text` (standard escapes, UTF-8 kept as it is).
void append_json_string(std::string& out, std::string_view text);

} // namespace nox
