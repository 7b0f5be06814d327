// Clipboard transfers through non-blocking pipes: whole however large, given up on when
// the other end stays silent, and never fatal when the other end goes away.

#include "toolkit/display/wayland/PipeTransfer.h"
#include "toolkit/kernel/SystemTime.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>

namespace {

// 16 MiB, far more than a pipe holds by default, so a transfer needs many rounds of poll and
// Continue.
constexpr size_t kLarge = 16 << 20;

std::string Pattern(size_t size) {
    std::string text(size, '\0');
    // Steps of 7 visit all 26 letters, and each 4096-byte block shifts by one more: index 0 gives
    // 'a', 1 gives 'h' and 4096 gives 'v'. A lost or repeated block of 4096 bytes moves the
    // letters after it by 21 places, so the comparison notices.
    for (size_t i = 0; i < size; i++)
        text[i] = char('a' + (i * 7 + i / 4096) % 26);
    return text;
}

// Polls the transfer as the display thread does until it ends; false if it has not
// after ten seconds.
bool Drive(PipeTransfer& transfer) {
    // system_time counts microseconds.
    const bigtime_t giveUp = system_time() + 10'000'000;
    while (system_time() < giveUp) {
        pollfd p{transfer.Fd(), transfer.Events(), 0};
        int timeout = 100;
        // A deadline of 0 means none, and the poll then lasts 100 ms. Otherwise the microseconds
        // left become milliseconds, with one added so that poll does not wake just too early: 2500
        // gives 3. A deadline already past is clamped to 0, since a negative timeout would make
        // poll wait without end.
        if (bigtime_t deadline = transfer.Deadline())
            timeout = int(std::max<bigtime_t>(0, (deadline - system_time()) / 1000 + 1));
        poll(&p, 1, timeout);
        // Called after a timeout too, with revents 0, so that the transfer can notice its own
        // deadline.
        if (transfer.Continue(p.revents, system_time()))
            return true;
    }
    return false;
}

// Has no destructor: each test closes the end it keeps and leaves alone the end it hands to the
// transfer.
struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        read = fds[0];
        write = fds[1];
    }
};

// The thread that writes to pipes keeps SIGPIPE blocked, as the display thread does.
class PipeTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        // The mask belongs to the calling thread, and threads started later inherit it. The former
        // mask is kept for TearDown.
        pthread_sigmask(SIG_BLOCK, &set, &fOld);
    }
    void TearDown() override {
        // A SIGPIPE left pending is taken before the mask goes back.
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        timespec none{};
        // With a zero timeout the call returns at once when nothing is pending. Unblocking a
        // pending SIGPIPE would deliver it, which by default ends the whole test process.
        while (sigtimedwait(&set, nullptr, &none) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &fOld, nullptr);
    }
    sigset_t fOld;
};

TEST_F(PipeTransferTest, ReaderGetsALargeTextWhole) {
    Pipe pipe;
    const std::string text = Pattern(kLarge);
    std::thread writer([&] {
        // Small pieces with pauses between, as a slow owner sends them.
        for (size_t at = 0; at < text.size();) {
            const size_t piece = std::min<size_t>(1 << 20, text.size() - at);
            size_t written = 0;
            // write may take fewer bytes than asked for, so the rest of the piece is offered
            // again.
            while (written < piece) {
                ssize_t n = write(pipe.write, text.data() + at + written, piece - written);
                ASSERT_GT(n, 0);
                written += size_t(n);
            }
            at += piece;
        }
        // Closing the write end is what tells the reader that the text is complete.
        close(pipe.write);
    });
    std::optional<std::string> got;
    bool called = false;
    auto reader = PipeTransfer::Reader(pipe.read, 1'000'000, [&](std::optional<std::string> t) {
        called = true;
        got = std::move(t);
    });
    // An EXPECT, not an ASSERT: returning before the join would destroy a joinable thread and
    // terminate the process.
    EXPECT_TRUE(Drive(*reader));
    writer.join();
    ASSERT_TRUE(called);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->size(), text.size());
    // Compared as a bool so that a failure does not print both 16 MiB texts.
    EXPECT_TRUE(*got == text);
}

struct EndCase {
    const char* name;
    bool writeSomething;
    bool closeWriter;
    // An empty string means the owner answered with nothing; nullopt means the transfer was given
    // up.
    std::optional<std::string> expected;
};

void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.name;
}

class ReaderEndTest : public PipeTransferTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ReaderEndTest, ReaderEndsAsTheOwnerDid) {
    const EndCase& c = GetParam();
    Pipe pipe;
    if (c.writeSomething) {
        ASSERT_EQ(write(pipe.write, "abc", 3), 3);
    }
    if (c.closeWriter)
        close(pipe.write);
    // A start value that no case expects, so a callback that never ran cannot pass for an answer.
    std::optional<std::string> got = std::string("untouched");
    int calls = 0;
    const bigtime_t patience = 100'000;
    // Taken before the reader exists, so the measured time covers its whole patience.
    const bigtime_t started = system_time();
    auto reader = PipeTransfer::Reader(pipe.read, patience, [&](std::optional<std::string> t) {
        calls++;
        got = std::move(t);
    });
    EXPECT_TRUE(Drive(*reader));
    // The reader is destroyed before the calls are counted, so a second answer from its destructor
    // would show.
    reader.reset();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, c.expected);
    if (!c.closeWriter) {
        // A silent owner is given up on after its patience, not before.
        EXPECT_GE(system_time() - started, patience);
        close(pipe.write);
    }
}

// The last two cases keep the write end open. In StopsHalfWay the three bytes already sent are not
// passed on as a partial text: the answer is nullopt, as from an owner that never wrote.
INSTANTIATE_TEST_SUITE_P(Owners, ReaderEndTest,
                         ::testing::Values(EndCase{"AnswersEmpty", false, true, std::string()},
                                           EndCase{"AnswersAndCloses", true, true,
                                                   std::string("abc")},
                                           EndCase{"NeverAnswers", false, false, std::nullopt},
                                           EndCase{"StopsHalfWay", true, false, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PipeTransferTest, AbandonedReaderAnswersOnce) {
    Pipe pipe;
    int calls = 0;
    std::optional<std::string> got = std::string("untouched");
    {
        auto reader = PipeTransfer::Reader(pipe.read, 1'000'000, [&](std::optional<std::string> t) {
            calls++;
            got = std::move(t);
        });
        // No events and time still left: the transfer must report that it goes on.
        EXPECT_FALSE(reader->Continue(0, system_time()));
        // Abandon and the destructor at the end of this block may together answer only once.
        reader->Abandon();
    }
    close(pipe.write);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, std::nullopt);
}

TEST_F(PipeTransferTest, WriterSendsALargeTextWhole) {
    Pipe pipe;
    auto text = std::make_shared<const std::string>(Pattern(kLarge));
    std::string received;
    std::thread reader([&] {
        char buffer[65536];
        for (;;) {
            ssize_t n = read(pipe.read, buffer, sizeof buffer);
            if (n <= 0)
                break;
            received.append(buffer, size_t(n));
        }
        close(pipe.read);
    });
    auto writer = PipeTransfer::Writer(pipe.write, text);
    EXPECT_TRUE(Drive(*writer));
    // Goes before the join: the reading thread leaves its loop at end of file, so a write end
    // still held here would keep it waiting.
    writer.reset();
    reader.join();
    EXPECT_EQ(received.size(), text->size());
    EXPECT_TRUE(received == *text);
}

TEST_F(PipeTransferTest, WriterWhoseReaderLeavesEndsQuietly) {
    Pipe pipe;
    auto text = std::make_shared<const std::string>(Pattern(kLarge));
    std::thread reader([&] {
        char buffer[1000];
        // Takes at most 1000 bytes of the 16 MiB and leaves, so the writer is cut off with most of
        // its text unsent. Writing on then fails with EPIPE, and the SIGPIPE that comes with it
        // stays blocked by the fixture.
        ASSERT_GT(read(pipe.read, buffer, sizeof buffer), 0);
        close(pipe.read);
    });
    auto writer = PipeTransfer::Writer(pipe.write, text);
    EXPECT_TRUE(Drive(*writer));
    reader.join();
}

} // namespace
