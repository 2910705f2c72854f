#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace nox::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input's first line and the rest, so one input can carry several fields.
inline std::pair<std::string_view, std::string_view> split_line(std::string_view text) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos)
        return {text, {}};
    return {text.substr(0, end), text.substr(end + 1)};
}

// Ends the run with a report and the input saved: a broken promise of the code under test.
[[noreturn]] void fail(std::string_view what);

} // namespace nox::fuzz
