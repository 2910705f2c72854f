#include "platform/linux/x11_display.hpp"

#include <atomic>

namespace nox::platform::x11 {

namespace {

// The serial of the last failed request; Xlib calls the handler on the thread making requests.
std::atomic<unsigned long> last_error_serial{0};

int record_error(Display*, XErrorEvent* event) {
    last_error_serial = event->serial;
    return 0;
}

} // namespace

std::expected<DisplayHandle, std::string> open_display() {
    DisplayHandle display(XOpenDisplay(nullptr));
    if (!display)
        return std::unexpected("cannot open the X display");
    return display;
}

ErrorTrap::ErrorTrap(Display* display)
    : display_(display), previous_(XSetErrorHandler(record_error)),
      first_serial_(NextRequest(display)) {
    last_error_serial = 0;
}

ErrorTrap::~ErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
}

bool ErrorTrap::failed() {
    XSync(display_, False);
    return last_error_serial != 0 && last_error_serial >= first_serial_;
}

} // namespace nox::platform::x11
