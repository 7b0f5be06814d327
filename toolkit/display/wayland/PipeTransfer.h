#pragma once

#include "toolkit/support/SupportDefs.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// One clipboard transfer through a pipe, carried out piece by piece by a thread that
// polls many of them at once, so that no transfer ever blocks it. A reader collects what
// the other end writes until it closes its end; a writer sends its text whole, however
// large, and then closes. The transfer owns its descriptor and makes it non-blocking.
//
// Writing to a pipe whose reader has gone raises SIGPIPE in the writing thread: the
// thread that runs writers keeps that signal blocked, and then only sees EPIPE.
class PipeTransfer {
public:
    using Done = std::function<void(std::optional<std::string>)>;

    // Reads from `fd`; `done` gets the text at the end of the data, or nullopt when the
    // other end sends nothing for `patience` microseconds or the pipe fails.
    static std::unique_ptr<PipeTransfer> Reader(int fd, bigtime_t patience, Done done);
    // Writes `text` to `fd`. A reader that goes away early ends it quietly.
    static std::unique_ptr<PipeTransfer> Writer(int fd, std::shared_ptr<const std::string> text);

    ~PipeTransfer();
    PipeTransfer(const PipeTransfer&) = delete;
    PipeTransfer& operator=(const PipeTransfer&) = delete;

    int Fd() const { return fFd; }
    // What to poll for: POLLIN or POLLOUT.
    short Events() const;

    // Does what the descriptor allows now; `revents` is what poll reported (0 to just
    // try). Returns true when the transfer has ended (and `done` has run).
    bool Continue(short revents, bigtime_t now);
    // When the reader gives up unless data arrives first; 0 for none (writers).
    bigtime_t Deadline() const { return fDeadline; }
    // Ends a reader whose deadline has passed (nullopt) or any transfer cut short.
    void Abandon();

private:
    PipeTransfer(int fd, bool reading);
    void Finish(std::optional<std::string> result);

    int fFd = -1;
    bool fReading = false;
    bool fFinished = false;
    bigtime_t fPatience = 0;
    bigtime_t fDeadline = 0;
    std::string fReceived;
    std::shared_ptr<const std::string> fText;
    size_t fWritten = 0;
    Done fDone;
};
