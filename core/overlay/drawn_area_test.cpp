/*
 * Checks the outward rounding, the dropping of empty rectangles and each refusal text of
 * parse_drawn_area.
 */
#include "overlay/drawn_area.hpp"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

namespace nox::overlay {
namespace {

// Test inputs are always JSON arrays, since as_array throws on anything else.
std::expected<std::vector<LogicalRect>, std::string> parse(std::string_view text) {
    return parse_drawn_area(boost::json::parse(text).as_array());
}

TEST(DrawnArea, RoundsEdgesOutwardsAndDropsEmptyRectangles) {
    const auto area = parse(R"([{"x": 10.4, "y": 0, "width": 100.2, "height": 76},
                                {"x": 5, "y": 5, "width": 0, "height": 30},
                                {"x": -3.5, "y": 2.9, "width": 1, "height": 0.2}])");
    ASSERT_TRUE(area) << area.error();
    // For the third rectangle, floor(-3.5) = -4 and ceil(-2.5) = -2 give width 2, and floor(2.9) =
    // 2 and ceil(3.1) = 4 give height 2.
    EXPECT_EQ(*area, (std::vector<LogicalRect>{{10, 0, 101, 76}, {-4, 2, 2, 2}}));
    EXPECT_EQ(parse("[]"), std::vector<LogicalRect>{});
}

TEST(DrawnArea, RefusesWhatIsNotARectangle) {
    EXPECT_EQ(parse(R"([{"x": 1, "y": 2, "width": 3}])").error(),
              "a drawn rectangle needs a number `height`");
    EXPECT_EQ(parse(R"([[1, 2, 3, 4]])").error(), "a drawn rectangle must be an object");
    EXPECT_EQ(parse(R"([{"x": 1e300, "y": 0, "width": 1, "height": 1}])").error(),
              "a drawn rectangle's `x` is out of range");
    std::string many = "[";
    // i runs up to max_drawn_rects inclusive, which makes one rectangle more than the limit.
    for (std::size_t i = 0; i <= max_drawn_rects; ++i)
        many += std::string(i ? "," : "") + R"({"x":0,"y":0,"width":1,"height":1})";
    EXPECT_EQ(parse(many + "]").error(), "too many drawn rectangles");
}

} // namespace
} // namespace nox::overlay
