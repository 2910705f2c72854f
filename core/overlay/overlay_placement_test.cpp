/*
 * Tests overlay_placement against monitors at several scales and positions, including negative
 * origins and a zero scale. It also checks that adjacent monitors share an edge, and checks
 * page_point for cursors inside and outside the window.
 */
#include "overlay/overlay_placement.hpp"

#include <gtest/gtest.h>

namespace nox::overlay {
namespace {

TEST(OverlayPlacement, CoversTheMonitorsPhysicalPixelsAtEveryScale) {
    const struct {
        platform::ScreenRect monitor;
        double scale;
        LogicalRect expected;
    } cases[] = {
        {{0, 0, 2560, 1440}, 1.0, {0, 0, 2560, 1440}},
        {{0, 0, 2560, 1440}, 2.0, {0, 0, 1280, 720}},
        {{0, 0, 2560, 1440}, 1.5, {0, 0, 1707, 960}},
        {{2560, 0, 1920, 1080}, 1.5, {1707, 0, 1280, 720}},
        {{-1920, -200, 1920, 1080}, 2.0, {-960, -100, 960, 540}},
        {{-1920, 0, 1920, 1080}, 1.5, {-1280, 0, 1280, 720}},
        // A scale that cannot be read counts as 1.
        {{10, 20, 300, 200}, 0.0, {10, 20, 300, 200}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(overlay_placement(c.monitor, c.scale), c.expected)
            << c.monitor.x << "," << c.monitor.y << " @" << c.scale;
}

// Widths 2561 and 1921 put the shared edge between logical pixels: 2561/1.5 is 1707.33, which
// rounds to 1707 both for the left monitor's right edge and for the right monitor's x.
TEST(OverlayPlacement, NeighbouringMonitorsStayEdgeToEdge) {
    const auto left = overlay_placement({0, 0, 2561, 1440}, 1.5);
    const auto right = overlay_placement({2561, 0, 1921, 1080}, 1.5);
    EXPECT_EQ(left.x + left.width, right.x);
}

TEST(OverlayPlacement, CursorInPageCoordinates) {
    const struct {
        int cursor_x, cursor_y, window_x, window_y;
        double scale;
        double x, y;
    } cases[] = {
        {300, 150, 0, 0, 1.0, 300, 150},     {300, 150, 0, 0, 1.5, 200, 100},
        {3000, 600, 2560, 0, 2.0, 220, 300}, {-100, 30, -1920, 0, 1.5, 1213.3333333333333, 20},
        {10, 10, 100, 100, 1.0, -90, -90}, // outside the window: negative, not clamped
    };
    for (const auto& c : cases) {
        const auto point = page_point(c.cursor_x, c.cursor_y, c.window_x, c.window_y, c.scale);
        EXPECT_DOUBLE_EQ(point.x, c.x);
        EXPECT_DOUBLE_EQ(point.y, c.y);
    }
}

} // namespace
} // namespace nox::overlay
