/*
 * Logs a copy of each message before the base class sees it, so those BWindow handles appear too.
 */
#include "tests/controls/RecordingWindow.h"

RecordingWindow::RecordingWindow(BRect frame, const char* title, std::shared_ptr<MessageLog> log)
    : BWindow(frame, title, B_TITLED_WINDOW, B_NOT_RESIZABLE | B_ASYNCHRONOUS_CONTROLS),
      fLog(std::move(log)) {}

void RecordingWindow::MessageReceived(BMessage* message) {
    fLog->Add(*message);
    BWindow::MessageReceived(message);
}
