#include "toolkit/kernel/LoadedLibrary.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>

bool LoadedLibrary::OpenFile() {
    // Local: the library's names stay out of the way of everything loaded after it.
    fHandle = dlopen(fFile, RTLD_NOW | RTLD_LOCAL);
    if (fHandle == nullptr) {
        const char* error = dlerror();
        Fail(error ? error : fFile);
        return false;
    }
    return true;
}

void* LoadedLibrary::Symbol(const char* name) {
    dlerror();
    void* symbol = dlsym(fHandle, name);
    if (symbol == nullptr && fMissing.empty()) {
        const char* error = dlerror();
        fMissing = error ? error : std::string(fFile) + ": no " + name;
    }
    return symbol;
}

void LoadedLibrary::Fail(const std::string& error) {
    fError = error;
    if (fReport)
        std::fprintf(stderr, "%s: no %s: %s\n",
                     program_invocation_short_name ? program_invocation_short_name : "program",
                     fPurpose, error.c_str());
}
