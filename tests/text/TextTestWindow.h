#pragma once

#include "toolkit/interface/BWindow.h"

#include <mutex>
#include <vector>

// A titled window that remembers the code of every message its own MessageReceived
// gets, which is where a control with the default target sends its message.
class TextTestWindow : public BWindow {
public:
    explicit TextTestWindow(BRect frame);
    void MessageReceived(BMessage* message) override;

    // Codes received so far, and how many were `what`; safe from any thread.
    std::vector<uint32> Received() const;
    size_t CountOf(uint32 what) const;

private:
    mutable std::mutex fLock;
    std::vector<uint32> fReceived;
};
