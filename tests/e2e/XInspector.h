#pragma once

#include "tests/e2e/RgbImage.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// The test's own connection to the X server: it watches top-level windows come and go
// and reads what a user or a window manager could read of them. It changes nothing.
class XInspector {
public:
    XInspector();
    ~XInspector();

    XInspector(const XInspector&) = delete;
    XInspector& operator=(const XInspector&) = delete;

    // Connects and starts watching the root window's children.
    bool Open(const std::string& display, std::string* error);
    // Disconnects; Xlib ends the process when a server goes away under a connection, so
    // this comes before the server stops.
    void Close();

    // Waits for a top-level window titled `title` to be mapped; its id, or 0 on timeout.
    unsigned long WaitForMapped(const std::string& title, std::chrono::milliseconds timeout);

    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
        bool viewable = false;
    };
    // False when the window does not exist.
    bool GeometryOf(unsigned long window, Geometry* geometry);

    std::string Name(unsigned long window);    // WM_NAME
    std::string NetName(unsigned long window); // _NET_WM_NAME, in UTF-8
    // WM_CLASS as "instance/class".
    std::string ClassOf(unsigned long window);

    struct SizeLimits {
        bool hasMin = false, hasMax = false;
        int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    };
    SizeLimits SizeLimitsOf(unsigned long window);

    // The top-level windows that are mapped now, bottom to top.
    std::vector<unsigned long> MappedTopLevels();

    // What the screen shows in the rectangle, pop-ups on top included.
    RgbImage Grab(int x, int y, int width, int height);

private:
    struct Connection;
    std::unique_ptr<Connection> fX;
};
