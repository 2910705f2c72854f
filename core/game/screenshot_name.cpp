/*
 * Finds a world position in a screenshot's file-name stem. The stem is split at underscores, and
 * the first piece that parses as exactly three comma-separated numbers is returned, each number
 * finite and at most 100000 in magnitude.
 */
#include "game/screenshot_name.hpp"

#include "support/ascii.hpp"

#include <charconv>
#include <cmath>

namespace nox::game {

namespace {

constexpr double max_world_coordinate = 100000;

std::optional<double> parse_number(std::string_view text) {
    text = trim_ascii_space(text);
    // from_chars rejects a leading '+', so it is dropped here, except before '-', which must stay
    // unparseable.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-')
        text.remove_prefix(1);
    double value = 0;
    const auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole trimmed text must be one number: empty text, trailing characters such as "3x", or
    // an empty part as in "1,,2" all fail.
    if (text.empty() || error != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::array<double, 3>> world_position_in_name(std::string_view stem) {
    while (true) {
        const auto underscore = stem.find('_');
        const std::string_view piece = stem.substr(0, underscore);
        std::array<double, 3> position{};
        std::size_t parts = 0;
        bool valid = true;
        // Stops at the first bad part. Example: for "1,2,3,4" the fourth part fails because three
        // are already taken, so the piece is rejected rather than cut to three.
        for (std::string_view rest = piece; valid;) {
            const auto comma = rest.find(',');
            const auto value = parse_number(rest.substr(0, comma));
            valid = parts < 3 && value && std::isfinite(*value) &&
                    std::abs(*value) <= max_world_coordinate;
            if (valid)
                position[parts++] = *value;
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
        if (valid && parts == 3)
            return position;
        if (underscore == std::string_view::npos)
            return std::nullopt;
        // Moves on to the next underscore-separated piece; the last piece failing ends the search.
        stem.remove_prefix(underscore + 1);
    }
}

} // namespace nox::game
