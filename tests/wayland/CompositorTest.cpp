/*
 * Compares the program's window on a compositor's output with pictures the headless tool makes of
 * the same input. MakeDirectory has to run first, since the picture paths here start with fDir.
 * WaitForWindow then finds fStartImage on the output and sets fLeft and fTop, the corner from
 * which ContentIs and WaitForContent cut the content. The waits poll every 20 ms up to a deadline
 * and leave their best picture in fLastShot, which ContentIs and Keep read afterwards.
 */
#include "tests/wayland/CompositorTest.h"

#include "tests/e2e/ScratchDirectory.h"

#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

// Returns false with x and y untouched unless both numbers are read. Floor, unlike a bare cast,
// takes -0.5 to -1 and not to 0, so a point just off the screen's edge stays off it.
bool CompositorTest::DumpedPointer(const std::string& dump, int* x, int* y) {
    double px = 0, py = 0;
    if (std::sscanf(dump.c_str(), "{\"pointer\":[%lf,%lf]", &px, &py) != 2)
        return false;
    *x = int(std::floor(px)) - kContentLeft;
    *y = int(std::floor(py)) - kContentTop;
    return true;
}

RgbImage CompositorTest::AboutAlert(int* aboutX, int* aboutY) {
    const std::string dump =
        RunTool({"--press", "About", "--dump", "-", "--screen", fDir + "alert-screen.png"});
    int frame[4];
    // The frame is looked up from the alert's own entry onwards, so that one belonging to an entry
    // before it is not taken.
    const size_t at = dump.find("{\"class\":\"BAlert\"");
    const size_t frameAt = at == std::string::npos ? at : dump.find("\"frame\":[", at);
    if (!DumpedPointer(dump, aboutX, aboutY) || frameAt == std::string::npos ||
        std::sscanf(dump.c_str() + frameAt, "\"frame\":[%d,%d,%d,%d]", &frame[0], &frame[1],
                    &frame[2], &frame[3]) != 4)
        return RgbImage(0, 0);
    // The frame's right and bottom edges are inclusive, hence the + 1. Both edges are scaled and
    // then subtracted: at scale 2 a frame from 10 to 19 runs from 20 to 40 and is 20 pixels wide.
    const RgbImage alert =
        ReadPicture("alert-screen.png")
            .Crop(fScale.ToDevice(frame[0]), fScale.ToDevice(frame[1]),
                  fScale.ToDevice(frame[2] + 1) - fScale.ToDevice(frame[0]),
                  fScale.ToDevice(frame[3] + 1) - fScale.ToDevice(frame[1]));
    alert.WritePng(fDir + "alert.png");
    return alert;
}

bool CompositorTest::WaitToSee(const RgbImage& picture, Clock::duration timeout, int* left,
                               int* top) {
    // The deadline is checked only after an attempt, so even a zero timeout looks at the output
    // once. A program that has exited ends the wait early.
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        std::string error;
        if (Screenshot(&fLastShot, &error) && fLastShot.Find(picture, left, top))
            return true;
        if (Clock::now() >= deadline || !fApp.Running())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool CompositorTest::NextDumpedPointer(std::istream& dumps, int* x, int* y) {
    std::string dump;
    return std::getline(dumps, dump) && DumpedPointer(dump, x, y);
}

void CompositorTest::MakeDirectory() {
    fDir = ScratchDirectory::Make(std::string("atomarium-") + CompositorName());
    // A failed ASSERT returns from this function alone; the caller has to check for the fatal
    // failure before it goes on.
    ASSERT_FALSE(fDir.empty());
}

void CompositorTest::KeepOrRemoveDirectory() {
    // Still empty when no directory was made, for instance in a skipped test.
    if (fDir.empty())
        return;
    if (!HasFailure()) {
        ScratchDirectory::Remove(fDir);
    } else {
        ScratchDirectory::Keep(fDir);
        std::cout << "pictures and the programs' output kept in " << fDir << "\n";
    }
}

// Only a picture of the full content height can lose its last row; a smaller one comes back whole.
// At a whole scale the rounded and the floored height agree, and nothing is cut.
RgbImage CompositorTest::Shown(const RgbImage& image) const {
    const int rows = int(std::floor(kContentHeight * fScale.Value()));
    if (image.Height() != fScale.ToDevice(kContentHeight) || rows >= image.Height())
        return image;
    return image.Crop(0, 0, image.Width(), rows);
}

void CompositorTest::WaitForWindow() {
    const Clock::time_point deadline = Clock::now() + kStartTimeout;
    std::string error;
    bool found = false;
    // Stops as soon as the program exits, so a crash at start-up does not use up the whole
    // timeout.
    while (!found && Clock::now() < deadline && fApp.Running()) {
        if (Screenshot(&fLastShot, &error))
            found = fLastShot.Find(Shown(fStartImage), &fLeft, &fTop);
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(found) << "the program's first frame never showed whole (" << error << ")"
                       << Keep("start") << "\nthe program said:\n"
                       << fApp.Log();
}

std::string CompositorTest::RunTool(PixelScale scale, const std::vector<std::string>& arguments) {
    return ShotTool::Run(arguments, scale);
}

RgbImage CompositorTest::ReadPicture(const std::string& name) {
    RgbImage image;
    std::string error;
    // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
    // After a failed read the caller still goes on with the image.
    EXPECT_TRUE(RgbImage::ReadPng(fDir + name, &image, &error)) << error;
    return image;
}

// Copies the expected pixels over a box around the pointer, clipped to both pictures, so the box
// always compares equal. At scale 1 with the pointer at 100 it covers 68 to 139. The starting
// position of -1000 puts the box outside the content, so nothing is hidden before the first move.
void CompositorTest::HidePointer(const RgbImage& expected, RgbImage* content) const {
    const int px = fScale.ToDevice(fPointerX), py = fScale.ToDevice(fPointerY);
    const int before = fScale.ToDevice(32), after = fScale.ToDevice(40);
    for (int y = py - before; y < py + after; y++)
        for (int x = px - before; x < px + after; x++)
            if (x >= 0 && y >= 0 && x < content->Width() && y < content->Height() &&
                x < expected.Width() && y < expected.Height()) {
                const uint8_t* p = expected.PixelAt(x, y);
                content->SetPixel(x, y, p[0], p[1], p[2]);
            }
}

// Takes no new picture: it judges the fLastShot that the latest wait left.
bool CompositorTest::ContentIs(const RgbImage& picture) const {
    const RgbImage image = Shown(picture);
    RgbImage content = fLastShot.Crop(fLeft, fTop, image.Width(), image.Height());
    HidePointer(image, &content);
    return image.CompareWith(content).count == 0;
}

RgbImage::Difference CompositorTest::WaitForContent(const RgbImage& picture,
                                                    Clock::duration timeout) {
    const RgbImage expected = Shown(picture);
    const Clock::time_point deadline = Clock::now() + timeout;
    RgbImage::Difference difference;
    // Marks that no picture has been taken yet. If every screenshot fails, -1 is returned, which a
    // caller's comparison with 0 reports as a failure.
    difference.count = -1;
    for (;;) {
        std::string error;
        RgbImage shot;
        if (Screenshot(&shot, &error)) {
            RgbImage content = shot.Crop(fLeft, fTop, expected.Width(), expected.Height());
            HidePointer(expected, &content);
            RgbImage::Difference now = expected.CompareWith(content);
            // Equal counts replace the kept picture too, so with counts of 500, 200, 200 and 300
            // the second 200 stays in fLastShot.
            if (difference.count < 0 || now.count <= difference.count) {
                difference = now;
                fLastShot = shot;
            }
            if (difference.count == 0)
                return difference;
        }
        if (Clock::now() >= deadline)
            return difference;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Meant to be streamed into an assertion: gtest evaluates the streamed part only when the
// assertion fails, so the picture is written only then.
std::string CompositorTest::Keep(const std::string& name) {
    const std::string path = fDir + name + "." + CompositorName() + ".png";
    fLastShot.WritePng(path);
    return "\nthe nearest output: " + path + " (expected: " + fDir + name + ".png)";
}

int CompositorTest::EndWith(int sig) {
    kill(fApp.Pid(), sig);
    int status = 0;
    EXPECT_TRUE(fApp.WaitForExit(kExitTimeout, &status))
        << "still running " << kExitTimeout.count() << " s after signal " << sig;
    return status;
}

void CompositorTest::CheckTheHint() {
    // Once it has unrolled, and well before it closes by itself.
    RunTool({"--move", "300,140", "--move", "301,141", "--wait", "1000", "--screen",
             fDir + "hint-screen.png"});
    const RgbImage hint =
        ReadPicture("hint-screen.png")
            .Crop(fScale.ToDevice(kContentLeft), fScale.ToDevice(kContentTop),
                  fScale.ToDevice(kContentWidth), fScale.ToDevice(kContentHeight));
    // Without a visible hint here, the wait below would be satisfied by the plain start picture
    // and prove nothing.
    ASSERT_GT(hint.CompareWith(fStartImage).count, 0) << "no hint on the headless screen";
    hint.WritePng(fDir + "hint.png");

    // The hint takes its place from the first move inside the window. It only starts in
    // the active window, and right after start-up the window may not have handled its
    // activation yet on a loaded machine, so the pointer goes out and in again if no hint
    // came.
    RgbImage::Difference difference;
    for (int attempt = 0; attempt < 3; attempt++) {
        // Negative content coordinates lie outside the content, so the next move enters it afresh.
        // The two moves after this one match those of the headless run.
        ASSERT_NO_FATAL_FAILURE(MovePointer(-4, -15));
        ASSERT_NO_FATAL_FAILURE(MovePointer(300, 140));
        ASSERT_NO_FATAL_FAILURE(MovePointer(301, 141));
        difference = WaitForContent(hint, std::chrono::seconds(3));
        if (difference.count == 0)
            break;
        // Only a hint that never came is tried again, not one in a wrong place.
        if (!ContentIs(fStartImage))
            break;
        std::cout << "no hint after 3 s; the pointer goes out and in again\n";
    }
    ASSERT_EQ(difference.count, 0) << difference.Describe() << Keep("hint");

    // Leaving the window has to bring the start picture back, pixel for pixel.
    ASSERT_NO_FATAL_FAILURE(MovePointer(-4, -15));
    difference = WaitForContent(fStartImage, kFrameTimeout);
    EXPECT_EQ(difference.count, 0) << "the hint stayed: " << difference.Describe() << Keep("start");
}
