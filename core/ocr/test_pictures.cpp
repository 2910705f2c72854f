/*
 * Renders test pictures with Cairo and Pango and returns them as PNG bytes, encoded either by
 * Cairo's own PNG writer or, when an alpha channel is wanted, by the image library. text_png
 * measures its text on a throwaway surface, paints a plain background and the text, optionally
 * adds a fixed noise pattern, and then encodes. summary_screen_png lays out summary_screen_lines
 * on a dark panel. data_url wraps any PNG in a base64 data URL for the decoder under test.
 */
#include "ocr/test_pictures.hpp"

#include <algorithm>
#include <cairo.h>
#include <cstdint>
#include <glib.h>
#include <leptonica/allheaders.h>
#include <memory>
#include <pango/pangocairo.h>
#include <random>

namespace nox::ocr::test_pictures {

namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;
using Layout = std::unique_ptr<PangoLayout, decltype(&g_object_unref)>;
using Font = std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)>;

// Pango falls back along this list, so characters missing from the first face are taken from the
// second.
constexpr const char* face = "DejaVu Sans, WenQuanYi Micro Hei";

// RGB24 has no alpha: each pixel is a 32-bit word whose top byte is unused, and add_noise and
// encode_with_alpha read these words directly.
Surface make_surface(int width, int height) {
    return Surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height),
                   &cairo_surface_destroy);
}

// Moves each pixel's grey level by a pseudo-random amount of up to `amount` either way, the
// same pattern on every run.
void add_noise(cairo_surface_t* surface, int amount) {
    // Cairo must finish pending drawing before its pixel memory is read, and mark_dirty at the end
    // tells it that the memory was changed outside its own calls.
    cairo_surface_flush(surface);
    // A fixed seed gives the same sequence on every run, so the pictures, and what the tests read
    // from them, stay reproducible.
    std::minstd_rand random(20260101);
    std::uniform_int_distribution<int> shift(-amount, amount);
    unsigned char* rows = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y) {
        auto* pixels = reinterpret_cast<std::uint32_t*>(rows + y * stride);
        for (int x = 0; x < cairo_image_surface_get_width(surface); ++x) {
            // One change per pixel is added to all three channels, so a grey pixel stays grey; for
            // example, a level of 250 with +10 clamps to 255.
            const int change = shift(random);
            std::uint32_t pixel = 0xff000000u; // opaque
            for (const int channel_shift : {0, 8, 16}) {
                const int level = static_cast<int>((pixels[x] >> channel_shift) & 0xffu) + change;
                pixel |= static_cast<std::uint32_t>(std::clamp(level, 0, 255)) << channel_shift;
            }
            pixels[x] = pixel;
        }
    }
    cairo_surface_mark_dirty(surface);
}

Layout make_layout(cairo_t* cr, std::string_view text, int font_px, bool bold) {
    Layout layout(pango_cairo_create_layout(cr), &g_object_unref);
    Font font(pango_font_description_from_string(face), &pango_font_description_free);
    // The size is given in Pango units, hence the scale factor; an absolute size makes font_px a
    // count of pixels rather than points.
    pango_font_description_set_absolute_size(font.get(), font_px * PANGO_SCALE);
    pango_font_description_set_weight(font.get(), bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout.get(), font.get());
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    return layout;
}

void draw_text(cairo_t* cr, std::string_view text, double x, double y, int font_px, bool bold) {
    const auto layout = make_layout(cr, text, font_px, bold);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout.get());
}

// The write callback for Cairo's PNG stream: each chunk is appended to the std::string passed as
// the closure, and no error is ever reported.
cairo_status_t append_bytes(void* out, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::string encode(cairo_surface_t* surface) {
    std::string png;
    cairo_surface_flush(surface);
    cairo_surface_write_to_png_stream(surface, &append_bytes, &png);
    return png;
}

// Cairo leaves out the alpha channel of an opaque picture; a page's canvas writes it anyway.
std::string encode_with_alpha(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const std::unique_ptr<Pix, void (*)(Pix*)> pix(pixCreate(width, height, 32),
                                                   [](Pix* p) { pixDestroy(&p); });
    // Four samples per pixel make the PNG writer keep the alpha channel instead of writing plain
    // RGB.
    pixSetSpp(pix.get(), 4);
    const unsigned char* rows = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(rows + y * stride);
        for (int x = 0; x < width; ++x) // cairo's 0xAARRGGBB to the image library's 0xRRGGBBAA
            pixSetPixel(pix.get(), x, y, (pixels[x] << 8) | (pixels[x] >> 24));
    }
    l_uint8* data = nullptr;
    std::size_t size = 0;
    if (pixWriteMemPng(&data, &size, pix.get(), 0) != 0)
        return {};
    std::string png(reinterpret_cast<const char*>(data), size);
    // The PNG buffer was allocated by the image library and has to be freed through it.
    lept_free(data);
    return png;
}

} // namespace

std::string text_png(std::string_view text, Style style) {
    int width = 0, height = 0;
    {
        // Pango needs a Cairo context to measure text, so a 1x1 surface serves for the
        // measurement. The layout is built unbolded, just as draw_text draws it below, so the
        // measured size fits.
        const auto scratch = make_surface(1, 1);
        const Context cr(cairo_create(scratch.get()), &cairo_destroy);
        const auto layout = make_layout(cr.get(), text, style.font_px, false);
        pango_layout_get_pixel_size(layout.get(), &width, &height);
    }
    // For example, text measuring 100 by 38 pixels with the default padding of 24 gives a 148 by
    // 86 picture.
    const auto surface = make_surface(width + 2 * style.padding, height + 2 * style.padding);
    const Context cr(cairo_create(surface.get()), &cairo_destroy);
    const double background = style.light_on_dark ? 0.07 : 1.0;
    cairo_set_source_rgb(cr.get(), background, background, background);
    cairo_paint(cr.get());
    const double ink = style.light_on_dark ? 0.92 : 0.0;
    cairo_set_source_rgb(cr.get(), ink, ink, ink);
    draw_text(cr.get(), text, style.padding, style.padding, style.font_px, false);
    if (style.noise > 0)
        add_noise(surface.get(), style.noise);
    return style.alpha ? encode_with_alpha(surface.get()) : encode(surface.get());
}

std::vector<std::string> summary_screen_lines() {
    return {"RAID SUMMARY",      "Customs",       "Survived",     "Time in raid 34:12",
            "Experience 12540",  "PMC kills 3",   "Scav kills 7", "Damage dealt 2480",
            "Loot value 412000", "Killed by none"};
}

std::string summary_screen_png(int width, int height) {
    const auto surface = make_surface(width, height);
    const Context cr(cairo_create(surface.get()), &cairo_destroy);
    cairo_set_source_rgb(cr.get(), 0.06, 0.07, 0.08);
    cairo_paint(cr.get());
    // A lighter panel and a frame, the way the game draws its summary.
    cairo_set_source_rgb(cr.get(), 0.12, 0.13, 0.14);
    cairo_rectangle(cr.get(), width * 0.15, height * 0.12, width * 0.7, height * 0.76);
    cairo_fill(cr.get());
    const auto lines = summary_screen_lines();
    const int font_px = height / 36;
    const double left = width * 0.2;
    double y = height * 0.16;
    cairo_set_source_rgb(cr.get(), 1.0, 1.0, 1.0);
    // lines[0] is drawn as the title, so summary_screen_lines must keep the title first.
    draw_text(cr.get(), lines[0], left, y, font_px * 3 / 2, true);
    y += font_px * 3;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        cairo_set_source_rgb(cr.get(), 0.85, 0.84, 0.8);
        draw_text(cr.get(), lines[i], left, y, font_px, false);
        y += font_px * 2.2;
    }
    return encode(surface.get());
}

std::string data_url(std::string_view png) {
    const std::unique_ptr<gchar, decltype(&g_free)> encoded(
        g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size()), &g_free);
    return "data:image/png;base64," + std::string(encoded.get());
}

} // namespace nox::ocr::test_pictures
