/*
 * Turns the overlay page's JSON list of rectangles into whole-pixel LogicalRect values. The whole
 * list is refused if it holds too many entries or on its first bad entry.
 */
#include "overlay/drawn_area.hpp"

#include <boost/json/value.hpp>
#include <cmath>
#include <limits>

namespace nox::overlay {

namespace {

// A missing or non-numeric field and an out-of-range value get different texts, and both name the
// key.
std::expected<double, std::string> member(const boost::json::object& rect, std::string_view key) {
    const auto* value = rect.if_contains(key);
    if (!value || !value->is_number())
        return std::unexpected("a drawn rectangle needs a number `" + std::string(key) + "`");
    const double number = value->to_number<double>();
    // Far outside any monitor, and safe to turn into int.
    if (!std::isfinite(number) || std::abs(number) > 1e6)
        return std::unexpected("a drawn rectangle's `" + std::string(key) + "` is out of range");
    return number;
}

} // namespace

std::expected<std::vector<LogicalRect>, std::string>
parse_drawn_area(const boost::json::array& rects) {
    if (rects.size() > max_drawn_rects)
        return std::unexpected(std::string("too many drawn rectangles"));
    std::vector<LogicalRect> area;
    area.reserve(rects.size());
    for (const auto& value : rects) {
        if (!value.is_object())
            return std::unexpected(std::string("a drawn rectangle must be an object"));
        const auto& rect = value.get_object();
        const auto x = member(rect, "x");
        const auto y = member(rect, "y");
        const auto width = member(rect, "width");
        const auto height = member(rect, "height");
        // All four fields are read before any is checked, and the first failure in x, y, width,
        // height order is the one returned.
        for (const auto* part : {&x, &y, &width, &height})
            if (!*part)
                return std::unexpected(part->error());
        const int left = static_cast<int>(std::floor(*x));
        const int top = static_cast<int>(std::floor(*y));
        // With each field within 1e6, x + width stays within 2e6, so the casts fit in an int.
        // Example: x 10.4 and width 100.2 give left 10, right ceil(110.6) = 111, width 101.
        const int right = static_cast<int>(std::ceil(*x + *width));
        const int bottom = static_cast<int>(std::ceil(*y + *height));
        // A zero or negative width or height leaves right no greater than left, so the rectangle
        // is skipped rather than refused.
        if (right > left && bottom > top)
            area.push_back({left, top, right - left, bottom - top});
    }
    return area;
}

} // namespace nox::overlay
