#include "app/Application1.h"

#include "app/WindowPTEC.h"
#include "kit/VEKInvokeAlert.h"

#include <vector>

Application1::Application1()
    : BApplication("application/x-vnd.kelvor_atomarium"), fWindow(nullptr) {}

Application1::~Application1() {
    // The About alert lives as a handler of the application until the application ends;
    // by now Run has returned, so nothing can send it a message.
    if (!Lock())
        return;
    std::vector<VEKInvokeAlert*> alerts;
    for (int32 i = 0; i < CountHandlers(); ++i) {
        if (auto* alert = dynamic_cast<VEKInvokeAlert*>(HandlerAt(i)))
            alerts.push_back(alert);
    }
    for (VEKInvokeAlert* alert : alerts)
        delete alert;
    Unlock();
}

bool Application1::QuitRequested() {
    // The windows are not asked: every one still open, a tooltip pop-up included, quits.
    while (CountWindows() > 0) {
        BWindow* window = WindowAt(0);
        if (window != nullptr && window->Lock())
            window->Quit();
    }
    return true;
}

void Application1::ReadyToRun() {
    fWindow = new WindowPTEC();
}
