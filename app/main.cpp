#include "app/Application1.h"
#include "toolkit/display/Display.h"

#include <cstdio>
#include <malloc.h>

int main() {
    // Blocks this large are mapped and unmapped on their own from the start. Left to
    // itself the allocator raises the bound after the first such block is freed, and the
    // next ones (the decoded window icon, say) then stay resident in an arena once freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    if (Display::Current() == nullptr) {
        std::fprintf(stderr, "atomarium: %s\n", Display::OpenError().c_str());
        return 1;
    }
    new Application1();
    be_app->Run();
    delete be_app;
    return 0;
}
