#include "toolkit/app/BApplication.h"

#include "toolkit/app/BMessage.h"
#include "toolkit/app/LooperPort.h"
#include "toolkit/app/LooperRegistry.h"
#include "toolkit/app/SystemQuit.h"
#include "toolkit/support/InterfaceDefs.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <strings.h>

BApplication* be_app = nullptr;
BMessenger be_app_messenger;

namespace {

// A MIME type "application/<subtype>": the subtype is one or more printable
// characters without blanks, slashes or the other separators of MIME.
bool IsValidSignature(const char* signature) {
    static constexpr char kSupertype[] = "application/";
    constexpr size_t kSupertypeLength = sizeof(kSupertype) - 1;
    constexpr size_t kMaxLength = 255;
    if (signature == nullptr)
        return false;
    size_t length = std::strlen(signature);
    // The prefix has 12 characters, so "application/" alone fails and lengths 13 to 255 go on to
    // the character check. The prefix matches in any case: "Application/x" passes.
    if (length <= kSupertypeLength || length > kMaxLength ||
        strncasecmp(signature, kSupertype, kSupertypeLength) != 0)
        return false;
    for (const char* c = signature + kSupertypeLength; *c != '\0'; ++c) {
        // isgraph is undefined for negative values other than EOF, which a plain char above 127
        // can be.
        unsigned char ch = static_cast<unsigned char>(*c);
        if (!std::isgraph(ch) || std::strchr("/()<>@,;:\\\"[]?=", ch) != nullptr)
            return false;
    }
    return true;
}

} // namespace

BApplication::BApplication(const char* signature) : BLooper("application") {
    Init(signature, nullptr);
}

BApplication::BApplication(const char* signature, status_t* error) : BLooper("application") {
    Init(signature, error);
}

void BApplication::Init(const char* signature, status_t* error) {
#ifdef M_ARENA_MAX
    // Every window has a thread of its own, and an alert or a pop-up brings a new one
    // each time it opens. The C library would give each new thread an arena of its
    // own, up to eight for each core, and each arena keeps the pages it has touched:
    // memory would grow with every window opened until they were all made. The
    // threads' own caches keep small allocations off the shared arena's lock.
    if (std::getenv("MALLOC_ARENA_MAX") == nullptr)
        mallopt(M_ARENA_MAX, 1);
#endif
    fSignature = signature != nullptr ? signature : "";
    fInitStatus = IsValidSignature(signature) ? B_OK : B_BAD_VALUE;
    if (be_app == nullptr) {
        be_app = this;
        be_app_messenger = BMessenger(nullptr, this);
        LooperRegistry::Instance().SetApplication(fPort);
    } else {
        fInitStatus = B_ERROR;
    }
    if (error != nullptr)
        *error = fInitStatus;
}

BApplication::~BApplication() {
    if (be_app == this) {
        LooperRegistry::Instance().SetApplication(nullptr);
        be_app_messenger = BMessenger();
        be_app = nullptr;
    }
}

thread_id BApplication::Run() {
    // A thread id of zero or more means a loop has already been started.
    if (fPort->thread.load() >= 0)
        return B_ERROR;
    // Whatever was posted before Run waits until the application is ready.
    PostMessageFirst(B_READY_TO_RUN);
    // SIGTERM, SIGINT and SIGHUP become a quit request while the loop runs.
    SystemQuit::Watch signals;
    RunLoopInCallingThread();
    return fPort->thread.load();
}

void BApplication::Quit() {
    bool lockedHere = false;
    if (!fPort->IsOwnedByCaller()) {
        if (!Lock())
            return;
        lockedHere = true;
    }
    // The loop's own thread only needs the flag set; any other caller, or a call before Run, goes
    // through the port.
    if (fPort->running.load() && fPort->thread.load() == find_thread(nullptr))
        fTerminating = true;
    else
        fPort->RequestQuit();
    if (lockedHere)
        Unlock();
}

bool BApplication::QuitRequested() {
    return true;
}

void BApplication::ReadyToRun() {}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler) {
    if (message != nullptr && message->what == B_READY_TO_RUN && handler == this) {
        // Filters may redirect or drop the message, which skips ReadyToRun; the flag stops a
        // repeated message from calling it twice. Either way the message ends here and never
        // reaches BLooper.
        if (ApplyHandlerFilters(message, handler) == this && !fReadyToRunDone) {
            fReadyToRunDone = true;
            ReadyToRun();
        }
        return;
    }
    BLooper::DispatchMessage(message, handler);
}

int32 BApplication::CountWindows() const {
    return LooperRegistry::Instance().CountWindows();
}

BWindow* BApplication::WindowAt(int32 index) const {
    return LooperRegistry::Instance().WindowAt(index);
}

void BApplication::RegisterWindow(BWindow* window) {
    LooperRegistry::Instance().AddWindow(window);
}

void BApplication::UnregisterWindow(BWindow* window) {
    LooperRegistry::Instance().RemoveWindow(window);
}
