/*
 * Lists the viewable top-level X11 windows from topmost to bottommost. Each entry has its title,
 * its root-relative bounds and, when the X-Resource extension is present, the executable of the
 * owning process. top_level_windows opens its own display and takes the window manager's stacking
 * list, or else the root's children, then reverses it. For each window it reads attributes,
 * position, title and pid under an error trap, and drops any window for which the trap reports a
 * failure.
 */
#include "platform/window_list.hpp"

#include "platform/linux/x11_display.hpp"
#include "platform/process_list.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <algorithm>

namespace nox::platform {

namespace {

// The window manager's stacking list (bottom to top), else the root's children (same order).
std::vector<Window> stacking_order(Display* display, Window root) {
    // Up to 65536 items are read. The result is used only if it is non-empty, of type WINDOW and
    // in format 32; otherwise the query-tree fallback runs.
    const Atom stacking = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, root, stacking, 0, 65536, False, XA_WINDOW, &type, &format,
                           &count, &remaining, &data) == Success &&
        type == XA_WINDOW && format == 32 && count > 0) {
        x11::XPtr<unsigned char> owned(data);
        // Xlib returns format-32 property data as an array of long, so the items are read as
        // unsigned long even where long is 64 bits.
        const auto* windows = reinterpret_cast<const unsigned long*>(data);
        return std::vector<Window>(windows, windows + count);
    }
    // Data may be allocated even when the checks above reject it, so it is freed here.
    if (data)
        XFree(data);
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    // If this query also fails, the list is empty and no windows are reported.
    if (!XQueryTree(display, root, &root_return, &parent, &children, &n))
        return {};
    x11::XPtr<Window> owned(children);
    return std::vector<Window>(children, children + n);
}

// Prefers the UTF-8 _NET_WM_NAME, read up to 4096 32-bit units (16384 bytes, so longer titles are
// cut). Falls back to the legacy name from XFetchName. A window with neither gets an empty title.
std::string window_title(Display* display, Window window) {
    const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, net_name, 0, 4096, False, utf8, &type, &format, &count,
                           &remaining, &data) == Success &&
        data && type == utf8 && format == 8) {
        x11::XPtr<unsigned char> owned(data);
        return std::string(reinterpret_cast<const char*>(data), count);
    }
    if (data)
        XFree(data);
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        x11::XPtr<char> owned(name);
        return name;
    }
    return {};
}

// Asks the X-Resource extension which client created the window and takes the first positive pid
// among the returned ids. It returns nothing when the query fails or no pid is known.
std::optional<int> window_pid(Display* display, Window window) {
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    if (XResQueryClientIds(display, 1, &spec, &count, &ids) != Success)
        return std::nullopt;
    std::optional<int> pid;
    for (long i = 0; i < count && !pid; ++i)
        if (const pid_t found = XResGetClientPid(&ids[i]); found > 0)
            pid = found;
    XResClientIdsDestroy(count, ids);
    return pid;
}

} // namespace

std::expected<std::vector<TopLevelWindow>, std::string> top_level_windows() {
    auto display = x11::open_display();
    if (!display)
        return std::unexpected(display.error());
    Display* d = display->get();
    const Window root = DefaultRootWindow(d);
    int event_base = 0, error_base = 0;
    // Queried once so window_pid is called only when the server has the extension.
    const bool has_xres = XResQueryExtension(d, &event_base, &error_base);

    auto order = stacking_order(d, root);
    // Reversed so the result runs from topmost to bottommost.
    std::ranges::reverse(order);
    std::vector<TopLevelWindow> out;
    for (const Window window : order) {
        // One trap per window: a window can vanish between listing and querying, and its errors
        // then affect only its own entry.
        x11::ErrorTrap trap(d);
        XWindowAttributes attributes{};
        // IsViewable requires the window and all its ancestors to be mapped, so minimized or
        // hidden windows are skipped.
        if (!XGetWindowAttributes(d, window, &attributes) || attributes.map_state != IsViewable)
            continue;
        int x = 0, y = 0;
        Window child = 0;
        // The attribute x and y are relative to the parent, which may be a window manager frame,
        // so the origin is translated to root coordinates.
        XTranslateCoordinates(d, window, root, 0, 0, &x, &y, &child);
        TopLevelWindow entry;
        entry.title = window_title(d, window);
        entry.bounds = {x, y, static_cast<std::uint32_t>(attributes.width),
                        static_cast<std::uint32_t>(attributes.height)};
        if (const auto pid = has_xres ? window_pid(d, window) : std::nullopt)
            entry.program = process_executable_name(*pid);
        if (!trap.failed())
            out.push_back(std::move(entry));
    }
    return out;
}

} // namespace nox::platform
