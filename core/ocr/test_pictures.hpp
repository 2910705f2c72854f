#pragma once

#include <string>
#include <string_view>
#include <vector>

// Pictures that tests and benchmarks render themselves, as PNG bytes.
namespace nox::ocr::test_pictures {

struct Style {
    int font_px = 32;
    int padding = 24;
    bool light_on_dark = false;
    // Each pixel's grey level moves by up to this much either way (a fixed pseudo-random
    // pattern), as on the game's textured screens.
    int noise = 0;
    // With an alpha channel (all opaque), as a page's canvas encodes its pictures.
    bool alpha = false;
};

// The text (lines separated by "\n") in a sans-serif face that covers Latin, Cyrillic and
// Chinese, on a plain background just large enough to hold it.
std::string text_png(std::string_view text, Style style = {});

// A post-raid summary screen of the given size: a title, the map and outcome, and columns of
// figures, light text on the game's dark background.
std::string summary_screen_png(int width, int height);

// The lines `summary_screen_png` shows, for checking what was read.
std::vector<std::string> summary_screen_lines();

std::string data_url(std::string_view png);

} // namespace nox::ocr::test_pictures
