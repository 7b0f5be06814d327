#include "app/Application1.h"
#include "toolkit/display/Display.h"

#include <cstdio>

int main() {
    if (Display::Current() == nullptr) {
        std::fprintf(stderr, "atomarium: %s\n", Display::OpenError().c_str());
        return 1;
    }
    new Application1();
    be_app->Run();
    delete be_app;
    return 0;
}
