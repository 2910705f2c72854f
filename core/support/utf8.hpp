#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nox {

// The longest prefix of `text` holding at most `max_scalars` Unicode scalar values.
// Counts lead bytes, so a malformed sequence never splits a well-formed one.
std::string_view utf8_prefix(std::string_view text, std::size_t max_scalars);

// Well-formed UTF-8: no overlong forms, surrogates or scalars above U+10FFFF. NUL is allowed.
bool is_valid_utf8(std::string_view text);

// `text` with each byte that is not part of a well-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);

// UTF-16 code units as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view units);

} // namespace nox
