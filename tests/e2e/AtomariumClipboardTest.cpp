// The clipboard and the primary selection between the program and other X clients (the
// tests' own owner and reader), and the keyboard on a non-Latin layout.

#include "tests/e2e/AtomariumX11Fixture.h"
#include "tests/e2e/ClipboardOwner.h"
#include "tests/e2e/ClipboardReader.h"
#include "tests/e2e/NumberedText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The group number field, in the main window's content.
constexpr int kFieldX = 180;
constexpr int kFieldY = 524;
const std::string kField = std::to_string(kFieldX) + "," + std::to_string(kFieldY);

class ClipboardTest : public AtomariumX11Fixture {};

struct Paste {
    const char* name;
    size_t size;
};

void PrintTo(const Paste& paste, std::ostream* out) {
    *out << paste.name;
}

class PasteTest : public ClipboardTest, public ::testing::WithParamInterface<Paste> {};

// A text pasted from another client arrives whole, through the incremental transfer when
// it is large; copied again, it is served whole to another client the same way.
TEST_P(PasteTest, PastedTextArrivesWholeAndIsServedWholeWhenCopied) {
    const std::string text = NumberedText::Make(GetParam().size);
    ClipboardOwner owner;
    std::string error;
    ASSERT_TRUE(owner.Start(fServer.Name(), ClipboardOwner::Mode::Serve, text, &error)) << error;
    const bool incr = text.size() > owner.IncrLimit();

    ASSERT_NO_FATAL_FAILURE(PointerTo(kFieldX, kFieldY, true));
    const Clock::time_point asked = Clock::now();
    ASSERT_EQ(Xdotool("key ctrl+v").status, 0);
    ASSERT_TRUE(WaitUntil([&] { return owner.TransfersDone() == 1; }, 30s))
        << "the program did not take the text (" << owner.RequestsSeen() << " requests)";
    EXPECT_EQ(owner.UsedIncr(), incr);

    // The keys come after the paste has been handed on: the program took the last piece
    // before the server sent them.
    ASSERT_EQ(Xdotool("key ctrl+a ctrl+c").status, 0);
    ASSERT_TRUE(WaitUntil([&] { return !owner.OwnsClipboard(); }, 60s))
        << "the program did not take the clipboard";
    const Clock::time_point copied = Clock::now();
    const ClipboardReader::Result read = ClipboardReader::Read(fServer.Name(), kFrameTimeout);
    ASSERT_TRUE(read.text.has_value()) << read.problem << "\n" << fApp.Log();
    std::cout << text.size() << " bytes: paste to copy taken "
              << std::chrono::duration<double, std::milli>(copied - asked).count()
              << " ms, read back in "
              << std::chrono::duration<double, std::milli>(Clock::now() - copied).count()
              << " ms\n";
    EXPECT_EQ(NumberedText::FirstDifference(text, *read.text), "equal");
    EXPECT_EQ(read.incr, incr);
    ASSERT_NO_FATAL_FAILURE(CloseAndExpectCleanExit());
}

INSTANTIATE_TEST_SUITE_P(Sizes, PasteTest,
                         ::testing::Values(Paste{"Short", 40},
                                           Paste{"SixteenMebibytes", 16u << 20}),
                         [](const auto& info) { return std::string(info.param.name); });

// An owner that never answers: the paste gives up after a second, the field stays as it
// was, the program goes on meanwhile, the owner keeps the clipboard, and the next paste
// from an owner that answers works.
TEST_F(ClipboardTest, OwnerThatNeverAnswersChangesNothing) {
    const RgbImage typed = ToolPicture({"--click", kField, "--type", "x"}, "typed");
    const RgbImage pasted = ToolPicture({"--click", kField, "--type", "xNe"}, "pasted");
    auto silent = std::make_unique<ClipboardOwner>();
    std::string error;
    ASSERT_TRUE(silent->Start(fServer.Name(), ClipboardOwner::Mode::NeverAnswer, "unseen", &error))
        << error;

    ASSERT_NO_FATAL_FAILURE(PointerTo(kFieldX, kFieldY, true));
    const Clock::time_point asked = Clock::now();
    ASSERT_EQ(Xdotool("key ctrl+v").status, 0);
    ASSERT_TRUE(WaitUntil([&] { return silent->RequestsSeen() >= 1; }, kFrameTimeout));
    // The window goes on while the paste waits: the key shows before the second the
    // program gives the owner, which it could not if the window waited for the answer.
    ASSERT_EQ(Xdotool("type x").status, 0);
    RgbImage::Difference difference = WaitForContent(typed, kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep("typed");
    EXPECT_LT(Clock::now() - asked, 1s) << "the window waited for the paste";

    // Past the second the program allows, nothing has changed.
    std::this_thread::sleep_until(asked + 1500ms);
    difference = WaitForContent(typed, 0s);
    EXPECT_EQ(difference.count, 0) << difference.Describe() << Keep("typed");
    EXPECT_TRUE(silent->OwnsClipboard());

    silent.reset();
    ClipboardOwner owner;
    ASSERT_TRUE(owner.Start(fServer.Name(), ClipboardOwner::Mode::Serve, "Ne", &error)) << error;
    ASSERT_EQ(Xdotool("key ctrl+v").status, 0);
    difference = WaitForContent(pasted, kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep("pasted");
}

// The primary selection under a window manager, as on a desktop.
class PrimarySelectionTest : public ClipboardTest {
protected:
    PrimarySelectionTest() { fOptions.windowManager = true; }
};

// Selecting text in a field makes it PRIMARY, which another client then reads; the
// clipboard stays with its owner. By the mouse a short text, by the keyboard a large one
// that goes through the incremental transfer.
TEST_F(PrimarySelectionTest, SelectedTextIsServedAsThePrimarySelection) {
    ASSERT_NO_FATAL_FAILURE(PointerTo(kFieldX, kFieldY, true));
    ASSERT_EQ(Xdotool("type Ne").status, 0);
    // Three clicks select the field's line wherever the pointer stands in it.
    ASSERT_EQ(Xdotool("click --repeat 3 --delay 60 1").status, 0);
    ClipboardReader::Result read;
    EXPECT_TRUE(WaitUntil(
        [&] {
            read = ClipboardReader::Read(fServer.Name(), 1s, XSelection::Primary);
            return read.text == "Ne";
        },
        kFrameTimeout))
        << "PRIMARY holds " << read.text.value_or("nothing: " + read.problem);

    const std::string text = NumberedText::Make(1u << 20);
    ClipboardOwner owner;
    std::string error;
    ASSERT_TRUE(owner.Start(fServer.Name(), ClipboardOwner::Mode::Serve, text, &error)) << error;
    ASSERT_EQ(Xdotool("key ctrl+v").status, 0);
    ASSERT_TRUE(WaitUntil([&] { return owner.TransfersDone() == 1; }, 30s));
    ASSERT_EQ(Xdotool("key ctrl+a").status, 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            read = ClipboardReader::Read(fServer.Name(), kFrameTimeout, XSelection::Primary);
            return read.text.has_value() && read.text->size() == text.size();
        },
        30s))
        << "PRIMARY holds " << read.text.value_or("nothing: " + read.problem).size() << " bytes";
    EXPECT_EQ(NumberedText::FirstDifference(text, *read.text), "equal");
    EXPECT_TRUE(read.incr);
    EXPECT_TRUE(owner.OwnsClipboard()) << "selecting does not take the clipboard";
    ASSERT_NO_FATAL_FAILURE(CloseAndExpectCleanExit());
}

// The middle button pastes another client's PRIMARY where it clicks, and asks nothing of
// the clipboard's owner.
TEST_F(PrimarySelectionTest, MiddleButtonPastesThePrimarySelection) {
    const RgbImage pasted = ToolPicture({"--click", kField, "--type", "Ne"}, "pasted");
    ClipboardOwner primary(XSelection::Primary);
    ClipboardOwner clipboard;
    std::string error;
    ASSERT_TRUE(primary.Start(fServer.Name(), ClipboardOwner::Mode::Serve, "Ne", &error)) << error;
    ASSERT_TRUE(clipboard.Start(fServer.Name(), ClipboardOwner::Mode::Serve, "He", &error))
        << error;
    ASSERT_NO_FATAL_FAILURE(PointerTo(kFieldX, kFieldY, false));
    ASSERT_EQ(Xdotool("click 2").status, 0);
    RgbImage::Difference difference = WaitForContent(pasted, kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep("pasted");
    EXPECT_EQ(primary.TransfersDone(), 1);
    EXPECT_EQ(clipboard.RequestsSeen(), 0);
}

// On a Russian layout (US as the second group) the keys type Cyrillic, and Ctrl with the
// physical keys of A, C and V selects, copies and pastes, as in other programs.
class RussianLayoutTest : public ClipboardTest {
protected:
    RussianLayoutTest() { fOptions.layouts = "ru,us"; }
};

TEST_F(RussianLayoutTest, KeysTypeCyrillicAndShortcutsGoByThePhysicalKey) {
    const std::string word = "мир";
    const RgbImage typed = ToolPicture({"--click", kField, "--type", word}, "typed");
    const RgbImage twice = ToolPicture({"--click", kField, "--type", word + word}, "twice");

    ASSERT_NO_FATAL_FAILURE(PointerTo(kFieldX, kFieldY, true));
    // xdotool finds each letter on the active (Russian) group of the server's keymap.
    ASSERT_EQ(Xdotool("type " + ShellCommand::Quote(word)).status, 0);
    RgbImage::Difference difference = WaitForContent(typed, kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep("typed");

    // Ctrl with the keys that carry ф (A), с (C) and м (V) on this layout.
    ASSERT_EQ(Xdotool("key ctrl+Cyrillic_ef ctrl+Cyrillic_es").status, 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const ClipboardReader::Result read = ClipboardReader::Read(fServer.Name(), 1s);
            return read.text == word;
        },
        kFrameTimeout))
        << "the program did not copy the word";
    ASSERT_EQ(Xdotool("key End ctrl+Cyrillic_em").status, 0);
    difference = WaitForContent(twice, kFrameTimeout);
    ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep("twice");
}

} // namespace
