// The driver that tests and tools stand on: starting and ending an application,
// finding windows and views, pictures, and its loud failures.

#include "toolkit/driver/HeadlessDriver.h"
#include "toolkit/app/BApplication.h"
#include "toolkit/interface/BBox.h"
#include "toolkit/interface/BStringView.h"
#include "toolkit/interface/BView.h"
#include "toolkit/interface/BWindow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Closing the window ends the application, as in the real program.
class MainWindow : public BWindow {
public:
    // Builds the small hierarchy the tests look up: box with caption inside it, then corner.
    // Frames include their last pixel, so 20 to 219 by 30 to 129 is a window of 200 x 100.
    MainWindow() : BWindow(BRect(20, 30, 219, 129), "Main", B_TITLED_WINDOW, B_NOT_RESIZABLE) {
        auto* box = new BBox(BRect(5, 5, 194, 94), "box");
        box->SetLabel("Group");
        box->AddChild(new BStringView(BRect(10, 20, 100, 35), "caption", "Hello"));
        AddChild(box);
        AddChild(new BView(BRect(0, 0, 4, 4), "corner", B_FOLLOW_NONE, 0));
    }
    bool QuitRequested() override {
        // Posting only queues the request, so the window's thread does not wait for the
        // application; returning true then lets the window close.
        be_app->PostMessage(B_QUIT_REQUESTED);
        return true;
    }
};

// Creates its window only in ReadyToRun, so the pointer is null until the application is running.
// Tests read it after Start has returned.
class WindowApp : public BApplication {
public:
    WindowApp() : BApplication("application/x-vnd.atomarium-driver-test") {}
    void ReadyToRun() override {
        window = new MainWindow;
        window->Show();
    }
    BWindow* window = nullptr;
};

TEST(HeadlessDriverTest, StartReturnsOnceReadyToRunHasShownTheWindow) {
    HeadlessDriver driver;
    auto app = std::make_unique<WindowApp>();
    // Start takes over the application, so this plain pointer is the way to its members, and only
    // while the application lives.
    WindowApp* raw = app.get();
    driver.Start(std::move(app));
    ASSERT_NE(raw->window, nullptr);
    EXPECT_EQ(driver.FindWindow("Main"), raw->window);
    EXPECT_EQ(driver.FindWindow("Other"), nullptr);
    EXPECT_EQ(driver.Windows().size(), 1u);
    EXPECT_TRUE(driver.Screen().Window(driver.NativeId(raw->window))->shown);
    EXPECT_TRUE(driver.IsRunning());
}

TEST(HeadlessDriverTest, FindsViewsByNameLabelClassAndVisitsThemTopDown) {
    HeadlessDriver driver;
    auto app = std::make_unique<WindowApp>();
    WindowApp* raw = app.get();
    driver.Start(std::move(app));
    BWindow* window = raw->window;

    BView* box = driver.FindViewByName(window, "box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(driver.FindViewByLabel(window, "Group"), box);
    // A string view is found by its text, just as the box is found by its label.
    EXPECT_EQ(driver.FindViewByLabel(window, "Hello"), driver.FindViewByName(window, "caption"));
    EXPECT_EQ(driver.FindViewByName(window, "missing"), nullptr);
    EXPECT_EQ(driver.FindViewsOf<BStringView>(window).size(), 1u);

    std::vector<std::string> visited;
    driver.VisitViews(window, [&](BView* view, int depth) {
        // Indents each name by its depth, so " caption" with one space shows that it is a child of
        // box.
        visited.push_back(std::string(depth, ' ') + view->Name());
        return false;
    });
    EXPECT_EQ(visited, (std::vector<std::string>{"box", " caption", "corner"}));
    int seen = 0;
    driver.VisitViews(window, [&](BView*, int) { return ++seen == 2; });
    EXPECT_EQ(seen, 2) << "a visitor returning true stops the walk";

    // The window's origin (20, 30) is added to the box's frame (5, 5)-(194, 94).
    EXPECT_EQ(driver.ScreenFrame(box), BRect(25, 35, 214, 124));
}

TEST(HeadlessDriverTest, PicturesOfAWindowAndOfTheScreen) {
    // A screen small enough to compare easily, yet large enough to hold the whole window.
    HeadlessDriver driver(320, 200);
    auto app = std::make_unique<WindowApp>();
    WindowApp* raw = app.get();
    driver.Start(std::move(app));
    const HeadlessImage window = driver.WindowImage(raw->window);
    EXPECT_EQ(window.Width(), 200);
    EXPECT_EQ(window.Height(), 100);
    const HeadlessImage screen = driver.ScreenImage();
    EXPECT_EQ(screen.Width(), 320);
    // The window's content starts at (20, 30) on the screen, so its pixel (2, 2) is the screen's
    // (22, 32).
    EXPECT_EQ(screen.PixelAt(20 + 2, 30 + 2), window.PixelAt(2, 2));

    // The process id keeps test processes running side by side from writing the same file.
    const std::string path =
        testing::TempDir() + "driver-shot-" + std::to_string(getpid()) + ".png";
    driver.SaveWindowPng(raw->window, path);
    std::ifstream file(path, std::ios::binary);
    char signature[4] = {};
    file.read(signature, 4);
    // A PNG file starts with a byte that is not a letter, followed by "PNG", so the comparison
    // skips the first.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    std::remove(path.c_str());
    EXPECT_THROW(driver.SaveScreenPng("/nonexistent-folder/x.png"), DriverError);
}

TEST(HeadlessDriverTest, ApplicationEndingByItselfIsWaitedFor) {
    HeadlessDriver driver;
    auto app = std::make_unique<WindowApp>();
    WindowApp* raw = app.get();
    driver.Start(std::move(app));
    // Goes through QuitRequested, which asks the application to quit too. Once WaitForEnd returns,
    // the application is gone and raw must not be used.
    driver.RequestClose(raw->window);
    EXPECT_TRUE(driver.WaitForEnd());
    EXPECT_FALSE(driver.IsRunning());
    EXPECT_EQ(driver.Application(), nullptr);
    EXPECT_TRUE(driver.Screen().Windows().empty());
}

TEST(HeadlessDriverTest, StopEndsWindowsTheApplicationLeftOpen) {
    HeadlessDriver driver;
    driver.Start();
    // Nothing here asks this window to close, so it is still open when Stop is called.
    auto* window = new BWindow(BRect(0, 0, 50, 50), "Left open", B_TITLED_WINDOW, 0);
    window->Show();
    driver.WaitUntilIdle();
    EXPECT_TRUE(driver.Stop());
    EXPECT_TRUE(driver.Screen().Windows().empty());
}

TEST(HeadlessDriverTest, MisuseFailsLoudly) {
    HeadlessDriver driver;
    driver.Start();
    EXPECT_THROW(driver.PressKey("NoSuchKey"), DriverError);
    // The first Start is still in effect, and a driver refuses a second one.
    EXPECT_THROW(driver.Start(), DriverError);
    auto* window = new BWindow(BRect(0, 0, 50, 50), "Gone", B_TITLED_WINDOW, 0);
    window->Show();
    driver.WaitUntilIdle();
    // Quit needs the window locked and destroys it, so no Unlock follows and the pointer no longer
    // refers to a window.
    ASSERT_TRUE(window->Lock());
    window->Quit();
    EXPECT_THROW(driver.NativeId(window), DriverError);
}

} // namespace
