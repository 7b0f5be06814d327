#pragma once

#include <memory>
#include <string>

// A top-level window of the soak's own on an X server, in a corner away from the
// program's: shown, it can take the keyboard focus from the program as another
// program's window would.
class FocusWindow {
public:
    FocusWindow();
    ~FocusWindow();
    FocusWindow(const FocusWindow&) = delete;
    FocusWindow& operator=(const FocusWindow&) = delete;

    bool Open(const std::string& display, std::string* error);
    void Show();
    void Hide();
    unsigned long Id() const { return fWindow; }

private:
    struct Connection;
    std::unique_ptr<Connection> fX;
    unsigned long fWindow = 0;
};
