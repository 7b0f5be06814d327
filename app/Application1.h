#pragma once

#include "toolkit/app/BApplication.h"

class WindowPTEC;

// The application object: opens the main window when it is ready and, on a quit
// request, quits every window it still has.
class Application1 : public BApplication {
public:
    Application1();
    // Also frees the handlers the panel left with the application (the About alert),
    // once no message can reach them any more.
    ~Application1() override;

    bool QuitRequested() override;
    void ReadyToRun() override;

private:
    WindowPTEC* fWindow; // not owned: the window deletes itself when it quits
};
