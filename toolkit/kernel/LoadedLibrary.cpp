#include "toolkit/kernel/LoadedLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// The folder the running program is in.
std::string ProgramFolder() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    const std::string program(path, size_t(length));
    return program.substr(0, program.rfind('/'));
}

} // namespace

bool LoadedLibrary::OpenFile() {
    std::string path = fFile;
    if (fKind == Kind::kModule) {
        // In the first of the module folders beside the program that has it: dlopen
        // alone would search the run path of whichever object called it, which is not
        // the program when a sanitizer's run-time library intercepts the call.
        const std::string folder = ProgramFolder();
        const std::string folders = ATOMARIUM_MODULE_FOLDERS;
        path.clear();
        for (size_t at = 0; at <= folders.size();) {
            const size_t end = std::min(folders.find(':', at), folders.size());
            const std::string candidate = folder + "/" + folders.substr(at, end - at) + "/" + fFile;
            if (access(candidate.c_str(), R_OK) == 0) {
                path = candidate;
                break;
            }
            at = end + 1;
        }
        if (path.empty()) {
            Fail(std::string(fFile) + ": in none of the module folders beside " + folder + " (" +
                 folders + ")");
            return false;
        }
    }
    // Local: the library's names stay out of the way of everything loaded after it.
    fHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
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
