/*
 * Checks the two window presets: the main window's background must match the --bg-0 colour in the
 * interface's design tokens, and the overlay's must be fully transparent.
 */
#include "lib/window_config.hpp"

#include <array>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <sstream>

namespace {

// The interface's darkest surface colour, read from its design tokens.
std::optional<std::array<int, 3>> interface_darkest_surface() {
    // An unopened tokens file reads as empty text, so the search below fails and nullopt is
    // returned.
    std::ifstream tokens(NOX_INTERFACE_TOKENS);
    std::stringstream text;
    text << tokens.rdbuf();
    const std::string css = text.str();
    std::smatch match;
    if (!std::regex_search(css, match, std::regex(R"(--bg-0:\s*#([0-9a-fA-F]{6}))")))
        return std::nullopt;
    // For example, "#07090a" parses to 0x07090a and splits into 7, 9 and 10.
    const int rgb = std::stoi(match[1].str(), nullptr, 16);
    return std::array<int, 3>{rgb >> 16, (rgb >> 8) & 0xff, rgb & 0xff};
}

TEST(WindowConfig, MainWindowWaitsForItsPageInTheInterfacesOwnColour) {
    const auto expected = interface_darkest_surface();
    ASSERT_TRUE(expected) << "no --bg-0 in " << NOX_INTERFACE_TOKENS;
    const auto background = nox::main_window_options().background;
    ASSERT_TRUE(background);
    // Scaled channels are rounded, so 0x07 / 255.0 times 255 compares as 7 despite floating-point
    // error.
    EXPECT_EQ(std::lround(background->red * 255), (*expected)[0]);
    EXPECT_EQ(std::lround(background->green * 255), (*expected)[1]);
    EXPECT_EQ(std::lround(background->blue * 255), (*expected)[2]);
    EXPECT_EQ(background->alpha, 1.0);
}

TEST(WindowConfig, OverlayShowsTheDesktopThrough) {
    // The area is only needed to build the options; the test checks transparency alone.
    const auto overlay = nox::overlay_window_options(GdkRectangle{0, 0, 2560, 1440});
    EXPECT_TRUE(overlay.transparent);
    ASSERT_TRUE(overlay.background);
    EXPECT_EQ(overlay.background->alpha, 0.0);
}

} // namespace
