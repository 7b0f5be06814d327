// The tests' own X tools checked against each other on a server of the test's own: the
// clipboard owner and the clipboard reader, the window manager fixture, and the keyboard
// layout switch. The end-to-end tests trust what these say about the program.

#include "tests/display/XvfbServer.h"
#include "tests/e2e/ClipboardOwner.h"
#include "tests/e2e/ClipboardReader.h"
#include "tests/e2e/KeyboardLayout.h"
#include "tests/e2e/NumberedText.h"
#include "tests/e2e/ScratchDirectory.h"
#include "tests/e2e/WindowManagerProcess.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto kAnswerTimeout = 5s;

class X11ToolsTest : public ::testing::Test {
protected:
    XvfbServer fServer;
    std::string fDir;

    void SetUp() override {
        if (!XvfbServer::Available())
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
        std::string error;
        ASSERT_TRUE(fServer.Start(1024, 768, &error)) << error;
        fDir = ScratchDirectory::Make("atomarium-tools");
        ASSERT_FALSE(fDir.empty());
    }

    void TearDown() override {
        fServer.Stop();
        if (!fDir.empty())
            ScratchDirectory::Remove(fDir);
    }
};

struct Transfer {
    const char* name;
    size_t size;
    size_t incrAbove; // 0: what one plain request may carry
    bool incr;
};

void PrintTo(const Transfer& t, std::ostream* out) {
    *out << t.name;
}

class ClipboardTransferTest : public X11ToolsTest,
                              public ::testing::WithParamInterface<Transfer> {};

TEST_P(ClipboardTransferTest, ReaderGetsTheOwnersTextWhole) {
    const Transfer& t = GetParam();
    const std::string text = NumberedText::Make(t.size);
    ClipboardOwner owner;
    std::string error;
    ASSERT_TRUE(owner.Start(fServer.Name(), ClipboardOwner::Mode::Serve, text, &error, t.incrAbove))
        << error;

    const ClipboardReader::Result read = ClipboardReader::Read(fServer.Name(), kAnswerTimeout);
    ASSERT_TRUE(read.text.has_value()) << read.problem;
    EXPECT_EQ(NumberedText::FirstDifference(text, *read.text), "equal");
    EXPECT_EQ(read.incr, t.incr);
    EXPECT_EQ(owner.UsedIncr(), t.incr);
    // The reader returns once it has the empty last piece; the owner counts the transfer
    // done when that piece has been taken, a moment later.
    for (auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
         owner.TransfersDone() < 1 && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(owner.TransfersDone(), 1);
    EXPECT_TRUE(owner.OwnsClipboard());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ClipboardTransferTest,
    ::testing::Values(Transfer{"Short", 40, 0, false},
                      // One piece of INCR is the limit: the text at the limit goes whole,
                      // one byte more through INCR, in pieces that meet at odd places.
                      Transfer{"AtTheLimit", 1000, 1000, false},
                      Transfer{"OneByteOverTheLimit", 1001, 1000, true},
                      Transfer{"SixteenMebibytes", 16u << 20, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(X11ToolsTest, OwnerThatNeverAnswersLeavesTheReaderWithNothingAndKeepsTheClipboard) {
    ClipboardOwner owner;
    std::string error;
    ASSERT_TRUE(owner.Start(fServer.Name(), ClipboardOwner::Mode::NeverAnswer, "unseen", &error))
        << error;
    const ClipboardReader::Result read = ClipboardReader::Read(fServer.Name(), 300ms);
    EXPECT_FALSE(read.text.has_value());
    EXPECT_EQ(owner.RequestsSeen(), 1);
    EXPECT_TRUE(owner.OwnsClipboard());
}

TEST_F(X11ToolsTest, OwnerOffersUtf8TextAndNoOwnerMeansNoText) {
    EXPECT_FALSE(ClipboardReader::Read(fServer.Name(), kAnswerTimeout).text.has_value());
    ClipboardOwner owner;
    std::string error;
    ASSERT_TRUE(owner.Start(fServer.Name(), ClipboardOwner::Mode::Serve, "x", &error)) << error;
    const std::vector<std::string> targets =
        ClipboardReader::Targets(fServer.Name(), kAnswerTimeout);
    EXPECT_NE(std::find(targets.begin(), targets.end(), "UTF8_STRING"), targets.end());
    EXPECT_NE(std::find(targets.begin(), targets.end(), "TARGETS"), targets.end());
}

// A connection of the test's own with one window of its own.
struct TestClient {
    xcb_connection_t* c = nullptr;
    xcb_window_t window = 0;
    xcb_window_t root = 0;

    TestClient(const std::string& display, uint32_t events) {
        c = xcb_connect(display.c_str(), nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        root = screen->root;
        window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 100, 100, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &events);
        xcb_flush(c);
    }
    ~TestClient() { xcb_disconnect(c); }

    // The next event of the type within the timeout; null when none came.
    xcb_generic_event_t* WaitFor(uint8_t type, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                if ((event->response_type & 0x7f) == type)
                    return event;
                std::free(event);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return nullptr;
            pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
            poll(&p, 1, int(left.count()) + 1);
        }
    }
};

TEST_F(X11ToolsTest, WindowManagerIsManagingWindowsWhenStartReturns) {
    if (!WindowManagerProcess::Available())
        GTEST_SKIP() << "openbox is not installed (scripts/setup installs it)";
    WindowManagerProcess wm;
    std::string error;
    ASSERT_TRUE(wm.Start(fServer.Name(), fDir, &error)) << error;
    EXPECT_EQ(wm.Name(), "Openbox");

    // A window mapped now is framed: the manager reparents it at once.
    TestClient client(fServer.Name(), XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    xcb_map_window(client.c, client.window);
    xcb_flush(client.c);
    xcb_generic_event_t* reparent = client.WaitFor(XCB_REPARENT_NOTIFY, kAnswerTimeout);
    ASSERT_NE(reparent, nullptr) << "the window was not framed; openbox said:\n" << wm.Log();
    EXPECT_NE(reinterpret_cast<xcb_reparent_notify_event_t*>(reparent)->parent, client.root);
    std::free(reparent);
}

int RunShell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The keycode and group of the next key press on the client's window.
std::optional<std::pair<int, int>> NextKeyPress(TestClient& client) {
    xcb_generic_event_t* event = client.WaitFor(XCB_KEY_PRESS, kAnswerTimeout);
    if (event == nullptr)
        return std::nullopt;
    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    const std::pair<int, int> key{press->detail, (press->state >> 13) & 3};
    std::free(event);
    return key;
}

// The end-to-end tests press physical keys on a Russian layout by the keysyms that layout
// gives them (Cyrillic_es is on the key of C); they must reach the same keycode as C does
// on the US layout, in the first group, with no group switched to find the keysym.
TEST_F(X11ToolsTest, RussianLayoutPutsCyrillicOnTheLatinKeys) {
    if (!KeyboardLayout::Available())
        GTEST_SKIP() << "setxkbmap is not installed (scripts/setup installs it)";
    if (access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
    TestClient client(fServer.Name(), XCB_EVENT_MASK_KEY_PRESS);
    xcb_map_window(client.c, client.window);
    xcb_set_input_focus(client.c, XCB_INPUT_FOCUS_POINTER_ROOT, client.window, XCB_CURRENT_TIME);
    xcb_flush(client.c);
    const std::string xdotool = "DISPLAY=" + fServer.Name() + " xdotool key ";

    ASSERT_EQ(RunShell(xdotool + "c"), 0);
    const auto latin = NextKeyPress(client);
    ASSERT_TRUE(latin.has_value());

    std::string error;
    ASSERT_TRUE(KeyboardLayout::Set(fServer.Name(), "ru,us", &error)) << error;
    EXPECT_EQ(KeyboardLayout::Layouts(fServer.Name()), "ru,us");
    ASSERT_EQ(RunShell(xdotool + "Cyrillic_es"), 0);
    const auto cyrillic = NextKeyPress(client);
    ASSERT_TRUE(cyrillic.has_value());
    EXPECT_EQ(cyrillic->first, latin->first);
    EXPECT_EQ(cyrillic->second, 0);
}

TEST_F(X11ToolsTest, LayoutSwitchRefusesWhatIsNotALayoutList) {
    std::string error;
    EXPECT_FALSE(KeyboardLayout::Set(fServer.Name(), "ru; touch x", &error));
    EXPECT_FALSE(KeyboardLayout::Set(fServer.Name(), "nosuchlayout", &error));
}

} // namespace
