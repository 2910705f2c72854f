// close_window [--find] <title> [pid]
// Asks the window with that title (of that process, when a pid is given) to close, the way a
// window manager's close button does (a WM_DELETE_WINDOW client message). With --find it only
// checks that the window exists. Exits 1 when no such window exists. Other programs on the same
// display (tests running in parallel) may show windows with the same title: the pid tells ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

std::string title_of(Display* display, Window window) {
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, net_name, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

long pid_of(Display* display, Window window) {
    const Atom net_pid = XInternAtom(display, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, window, net_pid, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        if (count == 1 && format == 32)
            pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

Window find(Display* display, Window parent, const std::string& title, long pid) {
    Window root, up, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = title_of(display, children[i]) == title &&
                        (pid == 0 || pid_of(display, children[i]) == pid)
                    ? children[i]
                    : find(display, children[i], title, pid);
    if (children)
        XFree(children);
    return found;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool find_only = !arguments.empty() && arguments.front() == "--find";
    if (find_only)
        arguments.erase(arguments.begin());
    if (arguments.empty() || arguments.size() > 2) {
        std::cerr << "usage: close_window [--find] <title> [pid]\n";
        return 2;
    }
    const long pid = arguments.size() == 2 ? std::stol(arguments[1]) : 0;
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display)
        return 2;
    const Window window = find(display.get(), DefaultRootWindow(display.get()), arguments[0], pid);
    if (!window)
        return 1;
    if (find_only)
        return 0;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] =
        static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display.get(), window, False, NoEventMask, &event);
    XFlush(display.get());
    return 0;
}
