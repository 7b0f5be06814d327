#pragma once

#include "toolkit/interface/BWindow.h"

class ViewPTEC;

// The one main window: fixed size, titled "Atomarium". It fills the data pages when an
// element button with a record is pushed and ends the application when it closes.
class WindowPTEC : public BWindow {
public:
    // Builds the whole view tree and shows the window.
    WindowPTEC();
    ~WindowPTEC() override;

    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;

    ViewPTEC* ContentView() const { return fView; }

private:
    ViewPTEC* fView;
};
