#pragma once

#include "tests/controls/RecordingLooper.h"
#include "toolkit/interface/BWindow.h"

// A titled window that logs every message its own MessageReceived gets: what a control
// with the default target sends.
class RecordingWindow : public BWindow {
public:
    RecordingWindow(BRect frame, const char* title, std::shared_ptr<MessageLog> log);
    void MessageReceived(BMessage* message) override;

private:
    std::shared_ptr<MessageLog> fLog;
};
