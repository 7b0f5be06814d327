#pragma once

#include "tests/e2e/RgbImage.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// The test's own connection to the X server: it watches top-level windows come and go
// and reads what a user or a window manager could read of them. It changes nothing.
// Under a window manager the program's windows sit inside the manager's frames; the
// client windows are found through them.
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

    // Waits for a client window titled `title` to be viewable; its id, or 0 on timeout.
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

    // The viewable client windows (those with a WM_CLASS), looking into a window
    // manager's frames, bottom to top.
    std::vector<unsigned long> ClientWindows();
    // The root window's child that holds `window`: its frame under a window manager, the
    // window itself without one; 0 when it has gone.
    unsigned long TopLevelOf(unsigned long window);
    // Where the window's top level is in the stacking order, 0 at the bottom; -1 when
    // it is not there.
    int StackingIndex(unsigned long window);

    // The names of the atoms in an ATOM property (_NET_WM_WINDOW_TYPE, _NET_WM_STATE).
    std::vector<std::string> AtomNames(unsigned long window, const std::string& property);
    // The items of a CARDINAL property (_NET_FRAME_EXTENTS) of `window`, or of the root
    // window when it is 0 (_NET_WORKAREA); empty when it is not set.
    std::vector<long> Cardinals(unsigned long window, const std::string& property);
    // The window a WINDOW property names (WM_TRANSIENT_FOR); 0 when there is none.
    unsigned long WindowProperty(unsigned long window, const std::string& property);
    bool OverrideRedirect(unsigned long window);
    // The process the window says it belongs to (_NET_WM_PID); 0 when it does not say.
    long PidOf(unsigned long window);
    // Whether WM_HINTS ask for the keyboard focus (its input field): 1 or 0; -1 when the hints do
    // not set it.
    int FocusHint(unsigned long window);
    // The window that has the keyboard focus (or PointerRoot, 1, or None, 0).
    unsigned long FocusedWindow();

    // The pointer's cursor as the server shows it now (XFixes); empty pixels when the
    // server cannot say.
    struct CursorLook {
        int width = 0, height = 0, hotX = 0, hotY = 0;
        std::vector<unsigned long> pixels;
        bool operator==(const CursorLook&) const = default;
    };
    CursorLook Cursor();

    // What the screen shows in the rectangle, pop-ups on top included.
    RgbImage Grab(int x, int y, int width, int height);
    // Sets the root window's RESOURCE_MANAGER property to `resources` (lines of
    // "name:\tvalue", as xrdb loads them); false when the server cannot be reached.
    bool SetResources(const std::string& resources);
    // Sets the root window's _NET_WORKAREA to one rectangle, as a window manager with a
    // panel does; false when the server cannot be reached.
    bool SetWorkArea(int x, int y, int width, int height);

private:
    struct Connection;
    std::unique_ptr<Connection> fX;
};
