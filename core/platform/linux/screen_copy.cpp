/*
 * Copies rectangles of the X11 root window and turns them into RGBA. ScreenCopier opens a display
 * on first use and tries MIT-SHM through a reusable SharedImage sized to the area. Once the server
 * refuses shared memory, it uses XGetImage over the socket from then on. The ScreenPixels it
 * returns point into the copier's own image, so they are valid only until the next copy or the
 * copier's destruction. rgba_row converts one row at a time, and copy_screen wraps a throwaway
 * copier for a single full copy.
 */
#include "platform/screen_copy.hpp"

#include "platform/linux/x11_display.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <bit>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace nox::platform {

namespace {

// XDestroyImage also frees the image's data and obdata unless they are set to null first, as
// SharedImage does.
struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImageHandle = std::unique_ptr<XImage, ImageDestroyer>;

// An image whose pixels live in a shared-memory segment the server writes into directly.
class SharedImage {
  public:
    SharedImage(Display* display, std::uint32_t width, std::uint32_t height) : display_(display) {
        const int screen = DefaultScreen(display);
        image_.reset(XShmCreateImage(display, DefaultVisual(display, screen),
                                     DefaultDepth(display, screen), ZPixmap, nullptr, &info_, width,
                                     height));
        // The segment is sized as stride times height, for example 4000-byte rows times 500 rows
        // gives 2,000,000 bytes. If creation or attaching fails, data stays null and ready() is
        // false.
        if (image_ && attach(std::size_t(image_->bytes_per_line) * image_->height))
            image_->data = info_.shmaddr;
    }
    // The server detaches and XSync waits for it before shmdt unmaps this side, so the server
    // never writes into memory that is being released.
    ~SharedImage() {
        if (image_) {
            // Both belong to the segment, which XDestroyImage must not free.
            image_->data = nullptr;
            image_->obdata = nullptr;
        }
        if (attached_) {
            XShmDetach(display_, &info_);
            XSync(display_, False);
        }
        if (info_.shmaddr)
            shmdt(info_.shmaddr);
    }
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;

    // False when the server cannot share memory with this process.
    bool ready() const { return attached_; }
    XImage* image() const { return image_.get(); }

  private:
    // Creates a segment only this user can use (mode 0600) and maps it. The server is then asked
    // to attach under an error trap, and attached_ takes the trap's verdict. A failed shmat
    // removes the segment at once.
    bool attach(std::size_t size) {
        info_.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (info_.shmid < 0)
            return false;
        void* address = shmat(info_.shmid, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(info_.shmid, IPC_RMID, nullptr);
            return false;
        }
        info_.shmaddr = static_cast<char*>(address);
        info_.readOnly = False;
        x11::ErrorTrap trap(display_);
        XShmAttach(display_, &info_);
        attached_ = !trap.failed();
        // Removed once the server holds it too; freed when both sides have detached.
        shmctl(info_.shmid, IPC_RMID, nullptr);
        return attached_;
    }

    Display* display_;
    XShmSegmentInfo info_{};
    ImageHandle image_;
    bool attached_ = false;
};

// Accepts only 32-bit pixels with 8-bit red, green and blue masks. Each shift is the lowest set
// bit of its mask, so a red_mask of 0xFF0000 gives 16. Bytes are swapped when the server's byte
// order differs from the host's.
std::expected<ScreenPixels, std::string> pixels_of(const XImage& image) {
    if (image.bits_per_pixel != 32 || std::popcount(image.red_mask) != 8 ||
        std::popcount(image.green_mask) != 8 || std::popcount(image.blue_mask) != 8)
        return std::unexpected("unsupported screen pixel format");
    const bool server_little = image.byte_order == LSBFirst;
    return ScreenPixels(
        static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height),
        {reinterpret_cast<const std::uint8_t*>(image.data),
         static_cast<std::size_t>(image.bytes_per_line), std::countr_zero(image.red_mask),
         std::countr_zero(image.green_mask), std::countr_zero(image.blue_mask),
         server_little != (std::endian::native == std::endian::little)});
}

} // namespace

namespace {

// 32-bit pixels in the server's order to RGBA bytes in memory order, alpha 255.
template <bool Swap>
void convert_pixels(const std::uint8_t* __restrict from, std::uint8_t* __restrict out,
                    std::uint32_t count, int red, int green, int blue) {
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t pixel;
        std::memcpy(&pixel, from + std::size_t(i) * 4, 4);
        if constexpr (Swap)
            pixel = std::byteswap(pixel);
        // For example, pixel 0x00112233 with shifts 16, 8, 0 gives R 0x11, G 0x22, B 0x33. rgba
        // becomes 0xFF332211, which is stored on a little-endian host as the bytes 11 22 33 FF.
        std::uint32_t rgba = (pixel >> red & 0xFF) | (pixel >> green & 0xFF) << 8 |
                             (pixel >> blue & 0xFF) << 16 | 0xFF000000u;
        // On a big-endian host the word is reversed, so the bytes in memory are still R, G, B, A.
        if constexpr (std::endian::native == std::endian::big)
            rgba = std::byteswap(rgba);
        std::memcpy(out + std::size_t(i) * 4, &rgba, 4);
    }
}

// In blocks of a fixed size, which the compiler turns into vector code, then the rest.
template <bool Swap>
void convert_row(const std::uint8_t* from, std::uint8_t* out, std::uint32_t width, int red,
                 int green, int blue) {
    constexpr std::uint32_t block = 16;
    std::uint32_t done = 0;
    for (; done + block <= width; done += block)
        convert_pixels<Swap>(from + done * 4, out + done * 4, block, red, green, blue);
    // Handles the remainder, for example a width of 35 runs two blocks of 16 and then 3 pixels. A
    // width of 0 does nothing.
    convert_pixels<Swap>(from + done * 4, out + done * 4, width - done, red, green, blue);
}

} // namespace

// row must be below height, and out must hold width*4 bytes. Neither is checked here.
void ScreenPixels::rgba_row(std::uint32_t row, std::uint8_t* out) const {
    const std::uint8_t* from = layout_.data + std::size_t(row) * layout_.stride;
    if (layout_.swap_bytes)
        convert_row<true>(from, out, width_, layout_.red_shift, layout_.green_shift,
                          layout_.blue_shift);
    else
        convert_row<false>(from, out, width_, layout_.red_shift, layout_.green_shift,
                           layout_.blue_shift);
}

struct ScreenCopier::State {
    x11::DisplayHandle display;
    bool shared_memory_usable = true; // until the server refuses it once
    std::unique_ptr<SharedImage> shared;
    ImageHandle copied; // the last copy made over the socket
    bool last_shared = false;

    // Keeps the segment while the size matches. A new size drops the old segment before making the
    // new one. A first refusal turns shared memory off for this copier and returns null, so the
    // caller uses the socket copy.
    XImage* copy_shared(const ScreenRect& area) {
        if (!shared_memory_usable)
            return nullptr;
        if (!shared || std::uint32_t(shared->image()->width) != area.width ||
            std::uint32_t(shared->image()->height) != area.height) {
            shared.reset();
            shared = std::make_unique<SharedImage>(display.get(), area.width, area.height);
            if (!shared->ready()) {
                shared.reset();
                shared_memory_usable = false;
                return nullptr;
            }
        }
        x11::ErrorTrap trap(display.get());
        // A failed XShmGetImage, such as for an area outside the screen, returns null but leaves
        // shared memory enabled. Only this call then falls back to the socket.
        if (!XShmGetImage(display.get(), DefaultRootWindow(display.get()), shared->image(), area.x,
                          area.y, AllPlanes) ||
            trap.failed())
            return nullptr;
        return shared->image();
    }

    // If the trap reports an X error, the image is discarded, and the null result makes copy()
    // fail.
    XImage* copy_over_socket(const ScreenRect& area) {
        x11::ErrorTrap trap(display.get());
        copied.reset(XGetImage(display.get(), DefaultRootWindow(display.get()), area.x, area.y,
                               area.width, area.height, AllPlanes, ZPixmap));
        if (trap.failed())
            copied.reset();
        return copied.get();
    }
};

ScreenCopier::ScreenCopier() : state_(std::make_unique<State>()) {}

ScreenCopier::~ScreenCopier() = default;

std::expected<ScreenPixels, std::string> ScreenCopier::copy(const ScreenRect& area) {
    if (area.width == 0 || area.height == 0)
        return std::unexpected("empty screen area");
    // A failed open leaves display unset, so the next copy tries to open it again.
    if (!state_->display) {
        auto display = x11::open_display();
        if (!display)
            return std::unexpected(display.error());
        state_->display = std::move(*display);
        // The copier starts with shared memory enabled, but that is replaced here by whether the
        // server reports the extension.
        state_->shared_memory_usable = XShmQueryExtension(state_->display.get());
    }
    // Drops the previous socket copy, which also invalidates any ScreenPixels taken from it.
    state_->copied.reset();
    XImage* image = state_->copy_shared(area);
    state_->last_shared = image != nullptr;
    if (!image)
        image = state_->copy_over_socket(area);
    if (!image)
        return std::unexpected("cannot copy the screen area");
    return pixels_of(*image);
}

bool ScreenCopier::used_shared_memory() const {
    return state_->last_shared;
}

// The copier dies on return, so every row is converted into out before then.
std::expected<RgbaImage, std::string> copy_screen(const ScreenRect& area) {
    ScreenCopier copier;
    const auto pixels = copier.copy(area);
    if (!pixels)
        return std::unexpected(pixels.error());
    RgbaImage out{pixels->width(), pixels->height(), {}};
    // Casting to size_t before multiplying keeps large areas from overflowing 32 bits, for example
    // 40000x40000x4 is 6.4e9 bytes.
    out.pixels.resize(std::size_t(out.width) * out.height * 4);
    for (std::uint32_t row = 0; row < out.height; ++row)
        pixels->rgba_row(row, out.pixels.data() + std::size_t(row) * out.width * 4);
    return out;
}

// Opens its own display for each call. x and y are relative to the default screen's root window.
// The call fails when XQueryPointer reports the pointer on another screen.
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
