#include "platform/screen_copy.hpp"

#include "platform/linux/x11_display.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <bit>
#include <optional>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace nox::platform {

namespace {

struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImageHandle = std::unique_ptr<XImage, ImageDestroyer>;

// A shared-memory segment attached here and, once `attach` succeeds, by the server.
class SharedSegment {
  public:
    SharedSegment(Display* display, std::size_t size) : display_(display) {
        info_.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (info_.shmid < 0)
            return;
        void* address = shmat(info_.shmid, nullptr, 0);
        // Removed now, freed when both sides have detached.
        shmctl(info_.shmid, IPC_RMID, nullptr);
        if (address == reinterpret_cast<void*>(-1))
            return;
        info_.shmaddr = static_cast<char*>(address);
        info_.readOnly = False;
    }
    ~SharedSegment() {
        if (attached_) {
            XShmDetach(display_, &info_);
            XSync(display_, False);
        }
        if (info_.shmaddr)
            shmdt(info_.shmaddr);
    }
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;

    bool attach() {
        if (!info_.shmaddr)
            return false;
        x11::ErrorTrap trap(display_);
        XShmAttach(display_, &info_);
        attached_ = !trap.failed();
        return attached_;
    }
    XShmSegmentInfo* info() { return &info_; }

  private:
    Display* display_;
    XShmSegmentInfo info_{};
    bool attached_ = false;
};

std::expected<RgbaImage, std::string> to_rgba(const XImage& image) {
    if (image.bits_per_pixel != 32 || std::popcount(image.red_mask) != 8 ||
        std::popcount(image.green_mask) != 8 || std::popcount(image.blue_mask) != 8)
        return std::unexpected("unsupported screen pixel format");
    const int red = std::countr_zero(image.red_mask), green = std::countr_zero(image.green_mask),
              blue = std::countr_zero(image.blue_mask);
    const bool little = image.byte_order == LSBFirst;
    RgbaImage out{
        static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height), {}};
    out.pixels.resize(std::size_t(out.width) * out.height * 4);
    std::uint8_t* to = out.pixels.data();
    for (int row = 0; row < image.height; ++row) {
        const auto* from = reinterpret_cast<const std::uint8_t*>(
            image.data + std::size_t(row) * image.bytes_per_line);
        for (int column = 0; column < image.width; ++column, from += 4, to += 4) {
            const std::uint32_t pixel =
                little ? std::uint32_t(from[0]) | std::uint32_t(from[1]) << 8 |
                             std::uint32_t(from[2]) << 16 | std::uint32_t(from[3]) << 24
                       : std::uint32_t(from[3]) | std::uint32_t(from[2]) << 8 |
                             std::uint32_t(from[1]) << 16 | std::uint32_t(from[0]) << 24;
            to[0] = static_cast<std::uint8_t>(pixel >> red);
            to[1] = static_cast<std::uint8_t>(pixel >> green);
            to[2] = static_cast<std::uint8_t>(pixel >> blue);
            to[3] = 0xFF;
        }
    }
    return out;
}

// Through a shared-memory segment: no copy of the pixels over the socket.
std::optional<RgbaImage> copy_shared(Display* display, const ScreenRect& area) {
    if (!XShmQueryExtension(display))
        return std::nullopt;
    const int screen = DefaultScreen(display);
    XShmSegmentInfo probe{};
    ImageHandle image(XShmCreateImage(display, DefaultVisual(display, screen),
                                      DefaultDepth(display, screen), ZPixmap, nullptr, &probe,
                                      area.width, area.height));
    if (!image)
        return std::nullopt;
    SharedSegment segment(display, std::size_t(image->bytes_per_line) * image->height);
    if (!segment.attach())
        return std::nullopt;
    image->data = segment.info()->shmaddr;
    image->obdata = reinterpret_cast<char*>(segment.info());
    x11::ErrorTrap trap(display);
    const bool copied =
        XShmGetImage(display, DefaultRootWindow(display), image.get(), area.x, area.y, AllPlanes) &&
        !trap.failed();
    auto rgba = copied ? to_rgba(*image)
                       : std::expected<RgbaImage, std::string>(std::unexpect, "copy failed");
    // Both belong to the segment, which XDestroyImage must not free.
    image->data = nullptr;
    image->obdata = nullptr;
    if (!rgba)
        return std::nullopt;
    return std::move(*rgba);
}

} // namespace

std::expected<RgbaImage, std::string> copy_screen(const ScreenRect& area) {
    if (area.width == 0 || area.height == 0)
        return std::unexpected("empty screen area");
    auto display = x11::open_display();
    if (!display)
        return std::unexpected(display.error());
    if (auto shared = copy_shared(display->get(), area))
        return std::move(*shared);
    x11::ErrorTrap trap(display->get());
    ImageHandle image(XGetImage(display->get(), DefaultRootWindow(display->get()), area.x, area.y,
                                area.width, area.height, AllPlanes, ZPixmap));
    if (!image || trap.failed())
        return std::unexpected("cannot copy the screen area");
    return to_rgba(*image);
}

std::expected<std::pair<int, int>, std::string> cursor_position() {
    auto display = x11::open_display();
    if (!display)
        return std::unexpected(display.error());
    Window root = 0, child = 0;
    int x = 0, y = 0, window_x = 0, window_y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display->get(), DefaultRootWindow(display->get()), &root, &child, &x, &y,
                       &window_x, &window_y, &mask))
        return std::unexpected("the pointer is on another screen");
    return std::pair{x, y};
}

} // namespace nox::platform
