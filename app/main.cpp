#include "app/Application1.h"
#include "toolkit/display/Display.h"
#include "toolkit/render/FontConfiguration.h"

#include <cstdio>

int main() {
    // The font set-up changes the environment, which is safe only before threads start.
    FontConfiguration::Prepare();
    if (Display::Current() == nullptr) {
        std::fprintf(stderr, "atomarium: %s\n", Display::OpenError().c_str());
        return 1;
    }
    new Application1();
    be_app->Run();
    delete be_app;
    return 0;
}
