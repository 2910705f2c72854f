/*
 * Locale-independent ASCII helpers: a whitespace test, lowercasing of A–Z alone, and trimming that
 * whitespace from both ends of a view.
 */
#pragma once

#include <string>
#include <string_view>

namespace nox::game {

inline bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The result views the caller's text, so that text must outlive it; all-space input gives an empty
// view.
inline std::string_view trim_ascii_space(std::string_view text) {
    while (!text.empty() && is_ascii_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_ascii_space(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace nox::game
