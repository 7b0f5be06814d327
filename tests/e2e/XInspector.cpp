/*
 * Examines windows on an X server over one Xlib connection, held in Connection and shared by the
 * methods. Open must succeed first, since most methods use the display without checking it, and
 * Close ends the connection. Window searches start at the root's children and go down through
 * XQueryTree; TopLevelOf climbs the other way, and StackingIndex builds on it. Property readers
 * copy what Xlib returns into standard containers and free Xlib's memory before returning. A
 * window that disappears midway makes a request fail, which the readers turn into an empty, zero,
 * false or -1 result.
 */
#include "tests/e2e/XInspector.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <algorithm>
#include <functional>

namespace {

// Windows may go at any moment (the program under test quits, a pop-up closes); a
// request about one that has gone must fail quietly rather than end the test process.
int IgnoreErrors(Display*, XErrorEvent*) {
    // Xlib ignores this value. What matters is that the handler returns, because the default one
    // prints the error and exits the process.
    return 0;
}

} // namespace

// Defined here so that Xlib's types and macros stay out of the header, which passes windows as
// unsigned long.
struct XInspector::Connection {
    Display* display = nullptr;
    Window root = 0;
};

// The Connection exists from construction on, with a null display, so Close and the methods that
// test for null work even before Open.
XInspector::XInspector() : fX(std::make_unique<Connection>()) {}

// Has to be defined where Connection is complete, because unique_ptr deletes it here.
XInspector::~XInspector() {
    Close();
}

void XInspector::Close() {
    if (fX->display != nullptr)
        XCloseDisplay(fX->display);
    // Makes a second Close harmless: the destructor calls it again after an explicit Close.
    fX->display = nullptr;
}

bool XInspector::Open(const std::string& display, std::string* error) {
    // The handler is process-wide, so it also covers any other Xlib connection in the test
    // process.
    XSetErrorHandler(IgnoreErrors);
    fX->display = XOpenDisplay(display.c_str());
    if (fX->display == nullptr) {
        *error = "cannot connect to " + display;
        return false;
    }
    fX->root = DefaultRootWindow(fX->display);
    // Asks for events when children of the root are created, mapped or destroyed; these wake the
    // poll in WaitForMapped. XSync then makes sure the server has processed the request before
    // Open returns, so no later map is missed.
    XSelectInput(fX->display, fX->root, SubstructureNotifyMask);
    XSync(fX->display, False);
    return true;
}

unsigned long XInspector::WaitForMapped(const std::string& title,
                                        std::chrono::milliseconds timeout) {
    Display* x = fX->display;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Looks before it waits, so a window that is already up is found without an event, and
        // even a zero timeout gets one look. The title compared is WM_NAME, not _NET_WM_NAME.
        for (unsigned long window : ClientWindows())
            if (Name(window) == title)
                return window;
        // A map below the root (a manager's frame) shows as the frame's map; the window
        // inside may be mapped a moment later, so look again soon after any event.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return 0;
        pollfd p{ConnectionNumber(x), POLLIN, 0};
        // Sleeps 10 ms at most: with 300 ms left it waits 10, with 4 left it waits 4. The cap
        // matters because a client mapped inside a frame sends the root no event, and because the
        // requests above may already have moved events from the socket into Xlib's queue, where
        // poll cannot see them.
        poll(&p, 1, int(std::min<long long>(left.count(), 10)));
        // Events serve only as a wake-up, so their content is dropped. Left queued, they would
        // pile up and say nothing the next look does not find.
        while (XPending(x) > 0) {
            XEvent event;
            XNextEvent(x, &event);
        }
    }
}

bool XInspector::GeometryOf(unsigned long window, Geometry* geometry) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(fX->display, window, &attributes))
        return false;
    Window child;
    int x = 0, y = 0;
    // The attributes give a position relative to the parent, which may be a frame. Translating the
    // window's own origin gives root coordinates: a client at (4, 24) in a borderless frame at
    // (100, 100) comes out as (104, 124).
    XTranslateCoordinates(fX->display, window, fX->root, 0, 0, &x, &y, &child);
    geometry->x = x;
    geometry->y = y;
    geometry->width = attributes.width;
    geometry->height = attributes.height;
    // IsViewable means that the window and all its ancestors are mapped; a mapped window in an
    // unmapped frame does not count.
    geometry->viewable = attributes.map_state == IsViewable;
    return true;
}

std::string XInspector::Name(unsigned long window) {
    char* name = nullptr;
    if (!XFetchName(fX->display, window, &name) || name == nullptr)
        return "";
    std::string result = name;
    XFree(name);
    return result;
}

std::string XInspector::NetName(unsigned long window) {
    Display* x = fX->display;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // The length is in 32-bit units, so at most 4096 bytes are read and a longer name is cut. A
    // property of another type comes back with a count of 0 and so gives an empty string.
    if (XGetWindowProperty(x, window, XInternAtom(x, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(x, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) != Success ||
        data == nullptr)
        return "";
    std::string result(reinterpret_cast<char*>(data), count);
    XFree(data);
    return result;
}

std::string XInspector::ClassOf(unsigned long window) {
    XClassHint hint{};
    if (!XGetClassHint(fX->display, window, &hint))
        return "";
    // A missing half becomes empty but the slash stays, so "/" means a WM_CLASS with two empty
    // parts, while "" means there is none.
    std::string result = std::string(hint.res_name ? hint.res_name : "") + "/" +
                         (hint.res_class ? hint.res_class : "");
    XFree(hint.res_name);
    XFree(hint.res_class);
    return result;
}

XInspector::SizeLimits XInspector::SizeLimitsOf(unsigned long window) {
    SizeLimits limits;
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(fX->display, window, &hints, &supplied))
        return limits;
    // The sizes below are copied whether or not their flag is set, so a caller must test hasMin or
    // hasMax before using them.
    limits.hasMin = (hints.flags & PMinSize) != 0;
    limits.hasMax = (hints.flags & PMaxSize) != 0;
    limits.minWidth = hints.min_width;
    limits.minHeight = hints.min_height;
    limits.maxWidth = hints.max_width;
    limits.maxHeight = hints.max_height;
    return limits;
}

std::vector<unsigned long> XInspector::MappedTopLevels() {
    std::vector<unsigned long> result;
    Window root, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(fX->display, fX->root, &root, &parent, &children, &count))
        return result;
    // Keeps XQueryTree's bottom-to-top order. Unlike ClientWindows it takes frames as they are and
    // asks for no WM_CLASS.
    for (unsigned int i = 0; i < count; i++) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(fX->display, children[i], &attributes) &&
            attributes.map_state == IsViewable)
            result.push_back(children[i]);
    }
    if (children != nullptr)
        XFree(children);
    return result;
}

bool XInspector::SetResources(const std::string& resources) {
    Display* x = fX->display;
    if (x == nullptr)
        return false;
    XChangeProperty(x, fX->root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()),
                    int(resources.size()));
    // Waits until the server has the property, so that a program started after this call reads the
    // new value.
    XSync(x, False);
    return true;
}

bool XInspector::SetWorkArea(int x, int y, int width, int height) {
    Display* x11 = fX->display;
    if (x11 == nullptr)
        return false;
    // Format 32 items are longs to Xlib.
    const long area[4] = {x, y, width, height};
    XChangeProperty(x11, fX->root, XInternAtom(x11, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(area), 4);
    XSync(x11, False);
    return true;
}

RgbImage XInspector::Grab(int x, int y, int width, int height) {
    // Reading from the root includes the windows shown over it. The rectangle must lie wholly on
    // the screen; otherwise the request fails and the result is an empty image.
    XImage* image = XGetImage(fX->display, fX->root, x, y, unsigned(width), unsigned(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return RgbImage();
    // The test's server has one TrueColor screen of depth 24; anything else is no picture.
    if (image->red_mask != 0xff0000 || image->green_mask != 0xff00 || image->blue_mask != 0xff) {
        XDestroyImage(image);
        return RgbImage();
    }
    RgbImage result(width, height);
    for (int row = 0; row < height; row++) {
        for (int column = 0; column < width; column++) {
            const unsigned long pixel = XGetPixel(image, column, row);
            // The fixed shifts rely on the masks checked above: pixel 0x336699 becomes red 0x33,
            // green 0x66, blue 0x99.
            result.SetPixel(column, row, uint8_t((pixel & image->red_mask) >> 16),
                            uint8_t((pixel & image->green_mask) >> 8),
                            uint8_t(pixel & image->blue_mask));
        }
    }
    XDestroyImage(image);
    return result;
}

namespace {

// The window's children, bottom to top.
std::vector<Window> Children(Display* x, Window window) {
    std::vector<Window> result;
    Window root, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x, window, &root, &parent, &children, &count))
        result.assign(children, children + count);
    if (children != nullptr)
        XFree(children);
    return result;
}

bool Viewable(Display* x, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable;
}

// A property of one 32-bit value of the type; 0 when the window has no such property.
unsigned long SingleValue(Display* x, Window window, const char* property, Atom wanted) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // Fetches one item only, so a longer list yields its first value. A property of another type
    // has a count of 0 and ends as 0 below.
    if (XGetWindowProperty(x, window, XInternAtom(x, property, False), 0, 1, False, wanted, &type,
                           &format, &count, &after, &data) != Success ||
        data == nullptr)
        return 0;
    // Xlib hands 32-bit items over as longs.
    const unsigned long value =
        count == 1 && format == 32 ? *reinterpret_cast<const unsigned long*>(data) : 0;
    XFree(data);
    return value;
}

bool HasClass(Display* x, Window window) {
    XClassHint hint{};
    if (!XGetClassHint(x, window, &hint))
        return false;
    XFree(hint.res_name);
    XFree(hint.res_class);
    return true;
}

} // namespace

std::vector<unsigned long> XInspector::ClientWindows() {
    Display* x = fX->display;
    std::vector<unsigned long> result;
    // A frame holds its client a level or two down.
    const std::function<void(Window, int)> visit = [&](Window window, int depth) {
        // Nothing under an unviewable window can be viewable, so the whole branch is skipped.
        if (!Viewable(x, window))
            return;
        // The search stops at the first window with a class, so a client's own child windows are
        // never listed separately.
        if (HasClass(x, window)) {
            result.push_back(window);
            return;
        }
        // Root's children are depth 0 and the deepest windows tested are depth 3, which bounds the
        // requests made for a classless tree.
        if (depth < 3)
            for (Window child : Children(x, window))
                visit(child, depth + 1);
    };
    for (Window top : Children(x, fX->root))
        visit(top, 0);
    return result;
}

unsigned long XInspector::TopLevelOf(unsigned long window) {
    Display* x = fX->display;
    // Climbs one parent per pass: for a framed client the first pass moves to the frame, and the
    // second sees that its parent is the root and returns it. The root itself has no parent, so it
    // gives 0, as does nesting deeper than eight levels.
    for (int depth = 0; depth < 8 && window != 0; depth++) {
        Window root, parent;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x, window, &root, &parent, &children, &count))
            return 0;
        if (children != nullptr)
            XFree(children);
        if (parent == root)
            return window;
        window = parent;
    }
    return 0;
}

int XInspector::StackingIndex(unsigned long window) {
    const unsigned long top = TopLevelOf(window);
    // Counts all children of the root, unmapped ones too, so the index does not match positions in
    // MappedTopLevels. The window may go between the two queries, hence the check against the end.
    const std::vector<Window> order = Children(fX->display, fX->root);
    const auto it = std::find(order.begin(), order.end(), top);
    return top != 0 && it != order.end() ? int(it - order.begin()) : -1;
}

std::vector<std::string> XInspector::AtomNames(unsigned long window, const std::string& property) {
    Display* x = fX->display;
    std::vector<std::string> names;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, window, XInternAtom(x, property.c_str(), False), 0, 64, False,
                           XA_ATOM, &type, &format, &count, &after, &data) != Success ||
        data == nullptr)
        return names;
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    // Only 32-bit items arrive as longs, the size of an Atom, so any other format is not read. At
    // most 64 atoms are fetched, each name costing a round trip.
    for (unsigned long i = 0; i < count && format == 32; i++) {
        char* name = XGetAtomName(x, atoms[i]);
        if (name != nullptr) {
            names.emplace_back(name);
            XFree(name);
        }
    }
    XFree(data);
    return names;
}

std::vector<long> XInspector::Cardinals(unsigned long window, const std::string& property) {
    Display* x = fX->display;
    std::vector<long> values;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, window != 0 ? window : fX->root,
                           XInternAtom(x, property.c_str(), False), 0, 64, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) != Success ||
        data == nullptr)
        return values;
    // Xlib hands 32-bit items over as longs.
    if (format == 32)
        values.assign(reinterpret_cast<const long*>(data),
                      reinterpret_cast<const long*>(data) + count);
    XFree(data);
    return values;
}

unsigned long XInspector::WindowProperty(unsigned long window, const std::string& property) {
    return SingleValue(fX->display, window, property.c_str(), XA_WINDOW);
}

long XInspector::PidOf(unsigned long window) {
    return long(SingleValue(fX->display, window, "_NET_WM_PID", XA_CARDINAL));
}

bool XInspector::OverrideRedirect(unsigned long window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(fX->display, window, &attributes) && attributes.override_redirect;
}

int XInspector::FocusHint(unsigned long window) {
    XWMHints* hints = XGetWMHints(fX->display, window);
    if (hints == nullptr)
        return -1;
    // The input field means something only when its flag is set; without the flag the answer is
    // -1, the same as for a window with no WM_HINTS.
    const int result = (hints->flags & InputHint) != 0 ? (hints->input ? 1 : 0) : -1;
    XFree(hints);
    return result;
}

unsigned long XInspector::FocusedWindow() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(fX->display, &focus, &revert);
    return focus;
}

XInspector::CursorLook XInspector::Cursor() {
    CursorLook look;
    int eventBase = 0, errorBase = 0;
    if (!fX->display || !XFixesQueryExtension(fX->display, &eventBase, &errorBase))
        return look;
    XFixesCursorImage* image = XFixesGetCursorImage(fX->display);
    if (!image)
        return look;
    look.width = image->width;
    look.height = image->height;
    look.hotX = image->xhot;
    look.hotY = image->yhot;
    // Copies width times height pixels, one unsigned long each, before XFree releases the image
    // together with its pixels.
    look.pixels.assign(image->pixels, image->pixels + size_t(image->width) * image->height);
    XFree(image);
    return look;
}
