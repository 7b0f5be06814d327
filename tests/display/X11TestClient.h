#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A second X client for tests: reads what the display put on its windows, does to them
// what other programs and window managers do, and plays the other side of the clipboard.
class X11TestClient {
public:
    X11TestClient() = default;
    ~X11TestClient();

    X11TestClient(const X11TestClient&) = delete;
    X11TestClient& operator=(const X11TestClient&) = delete;

    bool Open(const std::string& displayName);
    xcb_connection_t* Connection() const { return fConnection; }
    xcb_window_t Root() const { return fRoot; }

    xcb_atom_t Atom(const char* name);
    std::string AtomName(xcb_atom_t atom);
    // A property's value as 32-bit items (format 32) or bytes (format 8); empty when unset.
    std::vector<uint32_t> Cardinals(xcb_window_t window, const char* property);
    std::string Bytes(xcb_window_t window, const char* property);
    bool OverrideRedirect(xcb_window_t window);
    bool Viewable(xcb_window_t window);
    // The window's input region as the SHAPE extension reports it.
    std::vector<xcb_rectangle_t> InputShape(xcb_window_t window);
    void Destroy(xcb_window_t window);
    // Replaces the root window's RESOURCE_MANAGER text, as xrdb does.
    void SetRootResources(const std::string& text);
    // Plays the desktop's settings manager of screen 0: owns _XSETTINGS_S0 with a window
    // of its own that carries `settings` (the bytes of _XSETTINGS_SETTINGS), and tells
    // every client that it runs (MANAGER), as a manager does when it starts. A second
    // call is a new manager taking over.
    void PublishSettings(const std::string& settings);
    // The running manager's settings change.
    void ChangeSettings(const std::string& settings);
    // The manager ends: its window goes, and the selection with it.
    void EndSettings();
    // The size of the pointer's cursor as the server shows it now (XFixes); (0, 0) when
    // the server cannot tell.
    std::pair<int, int> CursorSize();
    // Where the window's content stands on the screen and how large it is, in pixels.
    xcb_rectangle_t Geometry(xcb_window_t window);
    // The screen's pixels in a rectangle as xRGB, row by row (24- and 32-bit screens).
    std::vector<uint32_t> ScreenPixels(int x, int y, int width, int height);
    // Puts a plain window of its own over a part of the screen and takes it away again,
    // so that what lay beneath is exposed.
    void CoverAndUncover(int x, int y, int width, int height);
    // Children of the root, bottom first.
    std::vector<xcb_window_t> Stacking();

    // How the clipboard owner behaves.
    enum class Owner {
        Answers, // with the text, in chunks when it is large
        Silent,  // takes every request and never answers
    };
    // Takes the CLIPBOARD with `text` and serves it on a thread of its own.
    void OwnClipboard(const std::string& text, Owner behaviour, size_t chunk = 64 * 1024);
    // Whether this client still owns the CLIPBOARD, by the server's word.
    bool OwnsClipboard();
    // Fetches the CLIPBOARD's UTF8_STRING as a paste does, following INCR; nullopt when
    // the owner refuses or stays silent for `timeoutMs`.
    std::optional<std::string> PasteClipboard(int timeoutMs = 5000);

    // Requests for the clipboard the owner got so far.
    int RequestsSeen() const { return fRequests; }

private:
    void Serve();

    xcb_connection_t* fConnection = nullptr;
    xcb_window_t fRoot = 0;
    xcb_window_t fWindow = 0; // owner and requestor
    xcb_window_t fSettingsWindow = 0;

    // The owner's side runs on its own connection and thread.
    xcb_connection_t* fOwnerConnection = nullptr;
    xcb_window_t fOwnerWindow = 0;
    std::thread fOwnerThread;
    std::atomic<bool> fStop{false};
    std::atomic<int> fRequests{0};
    std::string fText;
    Owner fBehaviour = Owner::Answers;
    size_t fChunk = 0;
    std::string fDisplayName;
};
