#pragma once

#include <X11/Xlib.h>
#include <expected>
#include <memory>
#include <string>

namespace nox::platform::x11 {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// A connection of its own to $DISPLAY.
std::expected<DisplayHandle, std::string> open_display();

struct XFreeDeleter {
    void operator()(void* data) const {
        if (data)
            XFree(data);
    }
};
template <class T> using XPtr = std::unique_ptr<T, XFreeDeleter>;

// Catches the protocol errors of the requests made while it lives (a window that vanished
// must not end the process); restores the previous handler.
class ErrorTrap {
  public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the server's answers, then tells whether any request failed.
    bool failed();

  private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
    unsigned long first_serial_;
};

} // namespace nox::platform::x11
