#include "tools/ShotRunner.h"

#include "app/AtomariumMain.h"
#include "app/WindowPTEC.h"
#include "toolkit/app/BApplication.h"
#include "toolkit/display/headless/HeadlessDisplay.h"
#include "toolkit/interface/BButton.h"
#include "toolkit/interface/BTab.h"
#include "toolkit/interface/BTabView.h"
#include "toolkit/interface/BView.h"
#include "toolkit/interface/BWindow.h"
#include "toolkit/support/InterfaceDefs.h"
#include "tools/JsonWriter.h"
#include "tools/ViewTreeDump.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr auto kEndTimeout = std::chrono::seconds(30);

BPoint Centre(BRect rect) {
    return BPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

// Whether the view and every view above it are shown.
bool IsShownInTree(const BView* view) {
    for (; view != nullptr; view = view->Parent()) {
        if (view->IsHidden())
            return false;
    }
    return true;
}

// Depth first, in the order of the view hierarchy; stops when `visit` returns true.
bool VisitViews(BView* view, const std::function<bool(BView*)>& visit) {
    if (visit(view))
        return true;
    for (int32 i = 0; i < view->CountChildren(); ++i) {
        if (VisitViews(view->ChildAt(i), visit))
            return true;
    }
    return false;
}

bool VisitWindowViews(BWindow* window, const std::function<bool(BView*)>& visit) {
    for (int32 i = 0; i < window->CountChildren(); ++i) {
        if (VisitViews(window->ChildAt(i), visit))
            return true;
    }
    return false;
}

// The application's windows, each looked at under its own lock.
template <typename Visit>
void ForEachAppWindow(Visit visit) {
    if (be_app == nullptr)
        return;
    for (int32 i = 0; i < be_app->CountWindows(); ++i) {
        BWindow* window = be_app->WindowAt(i);
        if (window == nullptr || !window->Lock())
            continue;
        const bool stop = visit(window);
        window->Unlock();
        if (stop)
            return;
    }
}

} // namespace

// The application's own thread: it runs what main() runs once a display is there.
struct ShotRunner::AppThread {
    std::mutex lock;
    std::condition_variable ended;
    std::optional<int> status;
    std::thread thread;

    AppThread() {
        thread = std::thread([this] {
            const int result = AtomariumMain();
            std::lock_guard<std::mutex> guard(lock);
            status = result;
            ended.notify_all();
        });
    }

    bool WaitForStatus(std::chrono::seconds timeout, int* result) {
        std::unique_lock<std::mutex> guard(lock);
        if (!ended.wait_for(guard, timeout, [this] { return status.has_value(); }))
            return false;
        *result = *status;
        return true;
    }
};

ShotRunner::ShotRunner() {
    auto display = std::make_unique<HeadlessDisplay>();
    fDisplay = display.get();
    Display::Install(std::move(display));
    fApp = std::make_unique<AppThread>();

    // The main window appears once ReadyToRun has run on the application's thread.
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (MainWindowId() == 0 && std::chrono::steady_clock::now() < deadline) {
        fDisplay->WaitUntilIdle();
        if (MainWindowId() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    WaitUntilIdle();
}

ShotRunner::~ShotRunner() {
    if (!HasEnded()) {
        fDisplay->RequestQuit();
        std::string error;
        if (!WaitForEnd(&error))
            std::fprintf(stderr, "atomarium-shot: %s\n", error.c_str());
    }
    if (fApp->thread.joinable()) {
        if (HasEnded())
            fApp->thread.join();
        else
            fApp->thread.detach(); // it never ended; the process goes down with it
    }
    Display::Shutdown();
}

bool ShotRunner::WaitUntilIdle() {
    return fDisplay->WaitUntilIdle();
}

WindowPTEC* ShotRunner::MainWindow() const {
    WindowPTEC* main = nullptr;
    ForEachAppWindow([&main](BWindow* window) {
        main = dynamic_cast<WindowPTEC*>(window);
        return main != nullptr;
    });
    return main;
}

NativeWindowId ShotRunner::MainWindowId() const {
    for (const ScreenWindow& entry : WindowsFrontToBack()) {
        if (entry.window != nullptr && dynamic_cast<WindowPTEC*>(entry.window) != nullptr)
            return entry.id;
    }
    return 0;
}

std::vector<ShotRunner::ScreenWindow> ShotRunner::WindowsFrontToBack() const {
    // The display knows the stacking order, the application its windows: a native window
    // belongs to the application window with the same title and content frame.
    struct Known {
        BWindow* window;
        std::string title;
        BRect frame;
    };
    std::vector<Known> known;
    ForEachAppWindow([&known](BWindow* window) {
        known.push_back(
            {window, window->Title() != nullptr ? window->Title() : "", window->Frame()});
        return false;
    });

    std::vector<ScreenWindow> result;
    const std::vector<HeadlessWindowInfo> infos = fDisplay->Windows();
    for (auto info = infos.rbegin(); info != infos.rend(); ++info) {
        ScreenWindow entry{info->id, nullptr};
        for (auto it = known.begin(); it != known.end(); ++it) {
            if (it->title == info->spec.title && it->frame == info->frame) {
                entry.window = it->window;
                known.erase(it);
                break;
            }
        }
        result.push_back(entry);
    }
    return result;
}

std::optional<BPoint> ShotRunner::FindButton(const std::string& label) const {
    std::optional<BPoint> found;
    for (const ScreenWindow& entry : WindowsFrontToBack()) {
        const std::optional<HeadlessWindowInfo> info = fDisplay->Window(entry.id);
        if (entry.window == nullptr || !info || !info->shown || !entry.window->Lock())
            continue;
        const BRect windowBounds = entry.window->Bounds();
        VisitWindowViews(entry.window, [&](BView* view) {
            auto* button = dynamic_cast<BButton*>(view);
            if (button == nullptr || button->Label() == nullptr || label != button->Label() ||
                !IsShownInTree(button))
                return false;
            const BPoint centre = button->ConvertToScreen(Centre(button->Bounds()));
            if (!windowBounds.Contains(entry.window->ConvertFromScreen(centre)))
                return false;
            found = centre;
            return true;
        });
        entry.window->Unlock();
        if (found)
            break;
    }
    return found;
}

std::optional<BPoint> ShotRunner::FindTab(const std::string& title) const {
    WindowPTEC* window = MainWindow();
    if (window == nullptr || !window->Lock())
        return std::nullopt;
    std::optional<BPoint> found;
    VisitWindowViews(window, [&](BView* view) {
        auto* tabView = dynamic_cast<BTabView*>(view);
        if (tabView == nullptr || !IsShownInTree(tabView))
            return false;
        for (int32 i = 0; i < tabView->CountTabs(); ++i) {
            const char* tabTitle = tabView->TabAt(i)->Label();
            if (tabTitle != nullptr && title == tabTitle) {
                found = tabView->ConvertToScreen(Centre(tabView->TabFrame(i)));
                return true;
            }
        }
        return false;
    });
    window->Unlock();
    return found;
}

std::string ShotRunner::Dump() const {
    JsonWriter json;
    json.BeginObject();
    const BPoint pointer = fDisplay->PointerPosition();
    json.Key("pointer");
    json.BeginArray();
    json.Number(pointer.x);
    json.Number(pointer.y);
    json.EndArray();
    json.Key("windows");
    json.BeginArray();
    for (const ScreenWindow& entry : WindowsFrontToBack()) {
        if (entry.window == nullptr || !entry.window->Lock())
            continue;
        ViewTreeDump::WriteWindow(json, entry.window);
        entry.window->Unlock();
    }
    json.EndArray();
    json.EndObject();
    return json.Text() + "\n";
}

void ShotRunner::Click(BPoint screenPoint) {
    fDisplay->MovePointer(screenPoint);
    fDisplay->PressButton(B_PRIMARY_MOUSE_BUTTON);
    fDisplay->ReleaseButton(B_PRIMARY_MOUSE_BUTTON);
}

bool ShotRunner::Close(std::string* error) {
    const NativeWindowId id = MainWindowId();
    if (id == 0) {
        *error = "no main window to close";
        return false;
    }
    fDisplay->RequestClose(id);
    return WaitForEnd(error);
}

bool ShotRunner::WaitForEnd(std::string* error) {
    int status = 0;
    if (!fApp->WaitForStatus(std::chrono::duration_cast<std::chrono::seconds>(kEndTimeout),
                             &status)) {
        *error = "the application did not end";
        return false;
    }
    fExitStatus = status;
    return true;
}

bool ShotRunner::Perform(const ShotAction& action, std::string* error) {
    if (HasEnded()) {
        *error = "the application has already ended";
        return false;
    }
    using Kind = ShotAction::Kind;
    switch (action.kind) {
    case Kind::Press: {
        const std::optional<BPoint> where = FindButton(action.text);
        if (!where) {
            *error = "no visible button labelled '" + action.text + "'";
            return false;
        }
        Click(*where);
        break;
    }
    case Kind::Tab: {
        const std::optional<BPoint> where = FindTab(action.text);
        if (!where) {
            *error = "no tab titled '" + action.text + "'";
            return false;
        }
        Click(*where);
        break;
    }
    case Kind::Move:
    case Kind::Click: {
        WindowPTEC* window = MainWindow();
        if (window == nullptr || !window->Lock()) {
            *error = "no main window";
            return false;
        }
        const BPoint where = window->ConvertToScreen(action.point);
        window->Unlock();
        if (action.kind == Kind::Move)
            fDisplay->MovePointer(where);
        else
            Click(where);
        break;
    }
    case Kind::Type:
        fDisplay->TypeText(action.text);
        break;
    case Kind::Key:
        if (!fDisplay->PressKeyNamed(action.text)) {
            *error = "unknown key '" + action.text + "'";
            return false;
        }
        break;
    case Kind::Activate:
        fDisplay->ActivateWindow(MainWindowId());
        break;
    case Kind::Deactivate:
        fDisplay->DeactivateAll();
        break;
    case Kind::Wait:
        std::this_thread::sleep_for(std::chrono::milliseconds(action.milliseconds));
        break;
    case Kind::Close:
        return Close(error);
    case Kind::Shot:
    case Kind::Screen: {
        const HeadlessImage image = action.kind == Kind::Shot
                                        ? fDisplay->WindowImage(MainWindowId())
                                        : fDisplay->ScreenImage();
        if (image.IsEmpty()) {
            *error = "nothing to save in " + action.text;
            return false;
        }
        if (!image.WritePng(action.text, error))
            return false;
        break;
    }
    case Kind::Dump: {
        const std::string text = Dump();
        if (action.text == "-") {
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
            break;
        }
        std::FILE* file = std::fopen(action.text.c_str(), "w");
        if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
            if (file != nullptr)
                std::fclose(file);
            *error = "cannot write " + action.text;
            return false;
        }
        std::fclose(file);
        break;
    }
    }
    if (!WaitUntilIdle()) {
        *error = "the application did not become idle";
        return false;
    }
    return true;
}

bool ShotRunner::PerformAll(const std::vector<ShotAction>& actions, std::string* error) {
    for (const ShotAction& action : actions) {
        if (!Perform(action, error))
            return false;
    }
    return true;
}
