#pragma once

#include "tests/e2e/AppProcess.h"
#include "tests/e2e/RgbImage.h"
#include "tests/e2e/ShotTool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <istream>
#include <string>
#include <vector>

// What the end-to-end tests on a compositor share: the real program, the headless tool's
// pictures of the same input, and a wait until the compositor's output shows them. A
// test's fixture starts the compositor and the program, finds the window's content on the
// output (fLeft, fTop) and says how to take a picture of the output.
// The tool's screen and window geometry (kScreenWidth, kContentLeft...) are the fixture's.
class CompositorTest : public ::testing::Test, protected ShotTool {
protected:
    using Clock = std::chrono::steady_clock;

    // Generous for a loaded two-core machine; each is a deadline, not a pause.
    static constexpr std::chrono::seconds kStartTimeout{15};
    static constexpr std::chrono::seconds kFrameTimeout{8};
    static constexpr std::chrono::seconds kExitTimeout{5};

    AppProcess fApp;
    std::string fDir; // the test's pictures and logs, ending in '/'
    RgbImage fStartImage;
    RgbImage fLastShot;
    // Device pixels per pixel of the compositor's output, and so of the program's frames.
    PixelScale fScale = 1;
    // The window's content on the output, in device pixels.
    int fLeft = 0, fTop = 0;
    // Where the pointer is, in content coordinates.
    int fPointerX = -1000, fPointerY = -1000;

    // The whole output, in device pixels.
    virtual bool Screenshot(RgbImage* image, std::string* error) = 0;
    // Names the pictures of the output kept for a failure ("weston", "sway").
    virtual const char* CompositorName() const = 0;

    // Moves the pointer to a point in the window's content coordinates, and keeps it in
    // fPointerX, fPointerY.
    virtual void MovePointer(int x, int y) = 0;

    // The pointer as the headless run left it, in content coordinates, from its dump;
    // false when the dump does not start with it.
    static bool DumpedPointer(const std::string& dump, int* x, int* y);
    // The same from the next of the dumps the headless run wrote, one a line.
    static bool NextDumpedPointer(std::istream& dumps, int* x, int* y);

    // The About alert as the headless run shows it over the screen, cut to its window's
    // frame, and where that run pushed About (content coordinates); an empty picture when
    // the run showed no alert.
    RgbImage AboutAlert(int* aboutX, int* aboutY);
    // Waits until the output shows `picture` whole, and says where (device pixels); false
    // when it does not within `timeout`. The nearest picture of the output is fLastShot.
    bool WaitToSee(const RgbImage& picture, Clock::duration timeout, int* left, int* top);
    // Makes fDir.
    void MakeDirectory();
    // Removes fDir unless the test failed.
    void KeepOrRemoveDirectory();

    // `image` (a picture of the window's content) as far as the output shows it: at a
    // fractional scale the window's last row of device pixels may lie only partly on the
    // output (549 pixels at 1.5 are 823.5), and the compositor shows the whole rows.
    RgbImage Shown(const RgbImage& image) const;

    // Waits until the output shows fStartImage whole, and keeps where in fLeft, fTop.
    void WaitForWindow();

    // The headless tool at the fixture's scale, or at `scale`; its output.
    std::string RunTool(const std::vector<std::string>& arguments) {
        return RunTool(fScale, arguments);
    }
    std::string RunTool(PixelScale scale, const std::vector<std::string>& arguments);
    RgbImage ReadPicture(const std::string& name);

    // The compositor draws the pointer's sprite into its output, so the pixels under it
    // are taken as they are expected. The sprite is at most 32 pixels at a cursor size of
    // 24, times the output's scale, with its hot spot anywhere in it: the text cursor's is
    // in its middle.
    void HidePointer(const RgbImage& expected, RgbImage* content) const;
    // Waits until the window's content on the output is the expected picture, but for the
    // pointer's sprite; how it differs when it never gets there. The nearest picture of
    // the output is kept in fLastShot.
    RgbImage::Difference WaitForContent(const RgbImage& expected, Clock::duration timeout);
    // Whether the window's content in fLastShot is `image`, but for the pointer's sprite.
    bool ContentIs(const RgbImage& image) const;
    // Writes fLastShot beside the expected picture `name`.png; says where, for a failure.
    std::string Keep(const std::string& name);

    // Ends the program with `sig`; its raw status.
    int EndWith(int sig);

    // The hint opens as a pop-up over the table where it opens headless, and closes when
    // the pointer leaves the window.
    void CheckTheHint();
};
