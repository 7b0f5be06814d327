#pragma once

#include "tests/e2e/XcbAtoms.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

// An X client of the test's own that owns CLIPBOARD (or PRIMARY) on a server and answers requests
// for it from a thread of its own, as another program on the desktop would. It serves a text as
// UTF8_STRING, in one property or, when the text is larger than `incrAbove` bytes, through the
// incremental transfer (INCR) in pieces of that size; or it never answers at all, as a hung owner
// does.
class ClipboardOwner {
public:
    enum class Mode { Serve, NeverAnswer };

    explicit ClipboardOwner(XSelection which = XSelection::Clipboard);
    ~ClipboardOwner();

    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    // Connects, takes the selection and starts answering; false with *error set when it
    // cannot. With `incrAbove` 0 the limit is what one plain request of the server may
    // carry, as Xlib-based owners choose it.
    bool Start(const std::string& display, Mode mode, std::string text, std::string* error,
               size_t incrAbove = 0);
    void Stop();

    // Whether the server still names this client as the selection's owner.
    bool OwnsClipboard() const;

    // Requests seen for the clipboard, and transfers finished (the last piece taken).
    int RequestsSeen() const { return fRequests.load(); }
    int TransfersDone() const { return fTransfersDone.load(); }
    // Whether a transfer went through INCR.
    bool UsedIncr() const { return fUsedIncr.load(); }
    size_t IncrLimit() const { return fIncrAbove; }

private:
    struct Connection;

    void Run();

    std::unique_ptr<Connection> fX;
    XSelection fWhich;
    Mode fMode = Mode::Serve;
    std::string fText;
    size_t fIncrAbove = 0;
    std::thread fThread;
    int fWake[2] = {-1, -1};
    std::atomic<int> fRequests{0};
    std::atomic<int> fTransfersDone{0};
    std::atomic<bool> fUsedIncr{false};
};
