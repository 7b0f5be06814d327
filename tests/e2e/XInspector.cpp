#include "tests/e2e/XInspector.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>


namespace {

// Windows may go at any moment (the program under test quits, a pop-up closes); a
// request about one that has gone must fail quietly rather than end the test process.
int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

struct XInspector::Connection {
    Display* display = nullptr;
    Window root = 0;
};

XInspector::XInspector() : fX(std::make_unique<Connection>()) {}

XInspector::~XInspector() {
    Close();
}

void XInspector::Close() {
    if (fX->display != nullptr)
        XCloseDisplay(fX->display);
    fX->display = nullptr;
}

bool XInspector::Open(const std::string& display, std::string* error) {
    XSetErrorHandler(IgnoreErrors);
    fX->display = XOpenDisplay(display.c_str());
    if (fX->display == nullptr) {
        *error = "cannot connect to " + display;
        return false;
    }
    fX->root = DefaultRootWindow(fX->display);
    XSelectInput(fX->display, fX->root, SubstructureNotifyMask);
    XSync(fX->display, False);
    return true;
}

unsigned long XInspector::WaitForMapped(const std::string& title,
                                        std::chrono::milliseconds timeout) {
    Display* x = fX->display;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        while (XPending(x) > 0) {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type == MapNotify && event.xmap.event == fX->root &&
                Name(event.xmap.window) == title)
                return event.xmap.window;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return 0;
        pollfd p{ConnectionNumber(x), POLLIN, 0};
        poll(&p, 1, int(left.count()));
    }
}

bool XInspector::GeometryOf(unsigned long window, Geometry* geometry) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(fX->display, window, &attributes))
        return false;
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(fX->display, window, fX->root, 0, 0, &x, &y, &child);
    geometry->x = x;
    geometry->y = y;
    geometry->width = attributes.width;
    geometry->height = attributes.height;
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

RgbImage XInspector::Grab(int x, int y, int width, int height) {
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
            result.SetPixel(column, row, uint8_t((pixel & image->red_mask) >> 16),
                            uint8_t((pixel & image->green_mask) >> 8),
                            uint8_t(pixel & image->blue_mask));
        }
    }
    XDestroyImage(image);
    return result;
}
