/*
 * Records each message's code in fReceived under fLock, then lets BWindow handle it; readers get a
 * copy or a count.
 */
#include "tests/text/TextTestWindow.h"

#include "toolkit/app/BMessage.h"

#include <algorithm>

TextTestWindow::TextTestWindow(BRect frame)
    : BWindow(frame, "Text", B_TITLED_WINDOW, B_NOT_RESIZABLE) {}

void TextTestWindow::MessageReceived(BMessage* message) {
    {
        std::lock_guard guard(fLock);
        fReceived.push_back(message->what);
    }
    // The lock is already released here, so BWindow's handling does not hold up readers.
    BWindow::MessageReceived(message);
}

std::vector<uint32> TextTestWindow::Received() const {
    std::lock_guard guard(fLock);
    return fReceived;
}

size_t TextTestWindow::CountOf(uint32 what) const {
    std::lock_guard guard(fLock);
    return size_t(std::count(fReceived.begin(), fReceived.end(), what));
}
