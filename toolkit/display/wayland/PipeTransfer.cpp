/*
 * Moves clipboard text through a non-blocking pipe in steps driven by a poll loop. Continue reads
 * or writes until the pipe would block, and each way of ending goes through Finish, which closes
 * the descriptor and reports the result.
 */
#include "toolkit/display/wayland/PipeTransfer.h"

#include "toolkit/kernel/SystemTime.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

PipeTransfer::PipeTransfer(int fd, bool reading) : fFd(fd), fReading(reading) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

PipeTransfer::~PipeTransfer() {
    // Destroying an unfinished reader still runs its callback, with nullopt.
    Abandon();
}

std::unique_ptr<PipeTransfer> PipeTransfer::Reader(int fd, bigtime_t patience, Done done) {
    std::unique_ptr<PipeTransfer> t(new PipeTransfer(fd, true));
    t->fPatience = patience;
    t->fDeadline = system_time() + patience;
    t->fDone = std::move(done);
    return t;
}

std::unique_ptr<PipeTransfer> PipeTransfer::Writer(int fd,
                                                   std::shared_ptr<const std::string> text) {
    std::unique_ptr<PipeTransfer> t(new PipeTransfer(fd, false));
    // Null text becomes an empty string, as Continue dereferences fText unchecked.
    t->fText = text ? std::move(text) : std::make_shared<const std::string>();
    return t;
}

short PipeTransfer::Events() const {
    return fReading ? POLLIN : POLLOUT;
}

// The flag is set before the callback runs, so a second call does nothing and the callback runs at
// most once.
void PipeTransfer::Finish(std::optional<std::string> result) {
    if (fFinished)
        return;
    fFinished = true;
    if (fFd >= 0)
        close(fFd);
    fFd = -1;
    Done done = std::move(fDone);
    fDone = nullptr;
    if (done)
        done(std::move(result));
}

void PipeTransfer::Abandon() {
    Finish(std::nullopt);
}

bool PipeTransfer::Continue(short revents, bigtime_t now) {
    if (fFinished)
        return true;
    if (fReading) {
        char buffer[65536];
        for (;;) {
            ssize_t n = read(fFd, buffer, sizeof buffer);
            if (n > 0) {
                fReceived.append(buffer, size_t(n));
                // Patience limits silence, not total time: with a patience of 1,000,000, data at
                // 5,000,000 moves the deadline to 6,000,000.
                fDeadline = now + fPatience;
                continue;
            }
            // End of data: every write end is closed, so the text is complete, even if empty.
            if (n == 0) {
                Finish(std::move(fReceived));
                return true;
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            Finish(std::nullopt);
            return true;
        }
        // Checked only once the pipe is drained, so data already waiting beats an expired
        // deadline.
        if (now >= fDeadline) {
            Finish(std::nullopt);
            return true;
        }
        return false;
    }
    // A reader that has gone shows as POLLERR; nothing more can be sent then.
    if (revents & (POLLERR | POLLNVAL)) {
        Finish(std::nullopt);
        return true;
    }
    const std::string& text = *fText;
    while (fWritten < text.size()) {
        ssize_t n = write(fFd, text.data() + fWritten, text.size() - fWritten);
        if (n > 0) {
            fWritten += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The pipe is full; fWritten keeps the position for the next call.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false;
        Finish(std::nullopt);
        return true;
    }
    Finish(std::string());
    return true;
}
