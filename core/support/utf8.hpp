#pragma once

#include <cstddef>
#include <string_view>

namespace nox {

// The longest prefix of `text` holding at most `max_scalars` Unicode scalar values.
// Counts lead bytes, so a malformed sequence never splits a well-formed one.
std::string_view utf8_prefix(std::string_view text, std::size_t max_scalars);

} // namespace nox
