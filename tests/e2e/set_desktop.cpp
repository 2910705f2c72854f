// set_desktop <width> <height> < pixels
// Makes the picture on standard input (8-bit RGBA rows, as ImageMagick's `convert file rgba:-`
// writes them) the background of the display's root window, where a game would show. The
// background stays after this program ends, so the desktop repaints with it wherever a window
// moves away; a picture only drawn onto the root (ImageMagick's `display -window root`) is lost
// there and leaves black.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: set_desktop <width> <height> < rgba pixels\n";
        return 2;
    }
    const unsigned width = std::stoul(argv[1]);
    const unsigned height = std::stoul(argv[2]);
    std::vector<char> rgba{std::istreambuf_iterator<char>(std::cin),
                           std::istreambuf_iterator<char>()};
    if (rgba.size() != std::size_t{width} * height * 4) {
        std::cerr << "set_desktop: " << rgba.size() << " bytes are not " << width << " x " << height
                  << " RGBA pixels\n";
        return 2;
    }
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        std::cerr << "set_desktop: no display\n";
        return 1;
    }
    const int screen = DefaultScreen(display.get());
    const Window root = RootWindow(display.get(), screen);
    const unsigned depth = DefaultDepth(display.get(), screen);
    Visual* visual = DefaultVisual(display.get(), screen);
    if (depth != 24 || visual->red_mask != 0xFF0000 || visual->blue_mask != 0xFF) {
        std::cerr << "set_desktop: needs a 24-bit RGB display\n";
        return 1;
    }

    // The server's 24-bit pixels as 32-bit words: 0x00RRGGBB.
    std::vector<std::uint32_t> pixels(std::size_t{width} * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(&rgba[i * 4]);
        pixels[i] = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
    XImage image{};
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(pixels.data());
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = 24;
    image.bytes_per_line = static_cast<int>(width * 4);
    image.bits_per_pixel = 32;
    image.red_mask = visual->red_mask;
    image.green_mask = visual->green_mask;
    image.blue_mask = visual->blue_mask;
    if (!XInitImage(&image)) {
        std::cerr << "set_desktop: cannot describe the picture\n";
        return 1;
    }

    const Pixmap pixmap = XCreatePixmap(display.get(), root, width, height, depth);
    const GC gc = XCreateGC(display.get(), pixmap, 0, nullptr);
    XPutImage(display.get(), pixmap, gc, &image, 0, 0, 0, 0, width, height);
    XFreeGC(display.get(), gc);
    XSetWindowBackgroundPixmap(display.get(), root, pixmap);
    XClearWindow(display.get(), root);
    // The pixmap outlives this connection: the root keeps it as its background.
    XSetCloseDownMode(display.get(), RetainPermanent);
    XSync(display.get(), False);
    return 0;
}
