#pragma once

#include "overlay/overlay_placement.hpp"

#include <boost/json/array.hpp>
#include <cstddef>
#include <expected>
#include <string>
#include <vector>

namespace nox::overlay {

// More rectangles than the page ever draws; a longer list is refused rather than handed to the
// display server.
inline constexpr std::size_t max_drawn_rects = 1024;

// The rectangles the overlay page paints, in its own (logical) pixels: each an object with
// `x`, `y`, `width` and `height`. Edges are rounded outwards so nothing drawn is cut off;
// empty rectangles are left out.
std::expected<std::vector<LogicalRect>, std::string>
parse_drawn_area(const boost::json::array& rects);

} // namespace nox::overlay
