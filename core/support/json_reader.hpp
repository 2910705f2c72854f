#pragma once

#include <boost/json.hpp>
#include <string>
#include <string_view>

namespace nox {

namespace json = boost::json;

// The deepest nesting of arrays and objects the store's reader accepts.
inline constexpr std::size_t json_max_depth = 128;

// Parses one JSON text (RFC 8259, nothing else before or after it, UTF-8 checked) like
// json::parse, except that every number with a fraction or an exponent is read from its own
// text with correct rounding, so a double read here serialises back to the same value.
// Integers are as json::parse gives them: int64 when the value fits, else uint64, else double.
// A number beyond the double range (1e400) is refused, since no JSON text holds an infinity.
// An escaped unpaired UTF-16 surrogate ("\ud83d", as JavaScript writes a text cut inside an
// emoji) is read as U+FFFD instead of failing the whole text.
json::value read_json(std::string_view text, boost::system::error_code& error,
                      json::storage_ptr storage = {});

// The reader's description of a parse failure.
std::string json_error_text(const boost::system::error_code& error);

} // namespace nox
