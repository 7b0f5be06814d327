/*
 * Decides once per process, at the first call of Wanted, whether windows should publish accessible
 * snapshots, and runs the bridge that takes them on a thread of its own. Environment variables can
 * settle the answer at once; otherwise that thread probes the bus, so the asking window is told no
 * for now and gets a message if the bridge comes up. Publish and WindowClosed then hand their news
 * to the running bridge. gMutex guards the bridge pointer and the waiting list.
 */
#include "toolkit/accessibility/Accessibility.h"

#include "toolkit/accessibility/AccessibilityBridge.h"
#include "toolkit/accessibility/AccessibilityProbe.h"
#include "toolkit/app/BLooper.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/kernel/LoadedLibrary.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Moves only forward, except that kOn falls to kOff when the bridge's Run returns; kOff is final.
// Being atomic, it lets settled answers be read without gMutex.
enum State : int { kUndecided, kDeciding, kOff, kOn };

std::atomic<int> gState{kUndecided};
std::mutex gMutex;
// Under gMutex: the windows that drew while the decision was pending, which are asked
// to publish once the bridge is up; the bridge while it runs; its thread.
std::vector<BMessenger> gWaiting;
AccessibilityBridge* gBridge = nullptr;
std::thread gThread;

enum class Decision { kOff, kOn, kAsk };

bool IsSet(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v != nullptr && std::strcmp(v, value) == 0;
}

// The program's own switch: its name in capitals, "_A11Y" after it.
std::string SwitchName(const std::string& program) {
    // Anything but a letter or digit becomes an underscore: "my-app2" gives "MY_APP2_A11Y".
    std::string name;
    for (char c : program)
        name += std::isalnum(static_cast<unsigned char>(c))
                    ? char(std::toupper(static_cast<unsigned char>(c)))
                    : '_';
    return name + "_A11Y";
}

// The first match wins, so NO_AT_BRIDGE=1 beats the program's own switch set to 1. Only kAsk
// leaves an address in *busAddress, and never an empty one.
Decision Decide(const std::string& program, std::string* busAddress) {
    const std::string own = SwitchName(program);
    if (IsSet("NO_AT_BRIDGE", "1") || IsSet(own.c_str(), "0"))
        return Decision::kOff;
    if (IsSet(own.c_str(), "1"))
        return Decision::kOn;
    const char* a11yBus = std::getenv("AT_SPI_BUS_ADDRESS");
    if (a11yBus != nullptr && a11yBus[0] != '\0')
        return Decision::kOn;
    *busAddress = AccessibilityProbe::SessionBusAddress();
    return busAddress->empty() ? Decision::kOff : Decision::kAsk;
}

void TurnOff() {
    std::lock_guard<std::mutex> lock(gMutex);
    gState = kOff;
    gWaiting.clear();
}

// The bridge's module, opened once assistive technology is known to listen; null (and
// one line on stderr) when it cannot be.
std::unique_ptr<AccessibilityBridge> NewBridge() {
    static LoadedLibrary module(kAccessibilityBridgeModule, "accessibility",
                                LoadedLibrary::Kind::kModule);
    static NewBridgeEntry entry = nullptr;
    if (!module.Open([](auto find) { return find(entry, kNewBridgeEntry); }))
        return nullptr;
    return std::unique_ptr<AccessibilityBridge>(entry());
}

void BridgeThread(std::string busAddress) {
    pthread_setname_np(pthread_self(), "a11y");
    // An empty address means the environment already said yes, so the probe is skipped.
    if (!busAddress.empty() && !AccessibilityProbe::AssistiveTechnologyWanted(busAddress)) {
        TurnOff();
        return;
    }
    std::unique_ptr<AccessibilityBridge> owned = NewBridge();
    if (!owned) {
        TurnOff();
        return;
    }
    AccessibilityBridge& bridge = *owned;
    if (!bridge.Start()) {
        TurnOff();
        return;
    }
    std::vector<BMessenger> waiting;
    {
        // State, pointer and list change under one lock, so a window in Wanted either sees kOn or
        // is in the list before the swap.
        std::lock_guard<std::mutex> lock(gMutex);
        gBridge = &bridge;
        gState = kOn;
        waiting.swap(gWaiting);
    }
    // Sent with gMutex released, so a window that answers with Publish finds it free.
    for (const BMessenger& window : waiting)
        window.SendMessage(Accessibility::kPublishMessage);
    bridge.Run();
    // The pointer is cleared under the lock before `owned` destroys the bridge on return, so
    // Publish cannot reach a dead one.
    std::lock_guard<std::mutex> lock(gMutex);
    gBridge = nullptr;
    gState = kOff;
}

// At exit the bridge says goodbye to the bus and its thread ends before the
// process's statics go.
void StopBridge() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gBridge != nullptr)
            gBridge->Stop();
        // Joined outside the lock, because the ending thread needs gMutex itself.
        thread.swap(gThread);
    }
    if (thread.joinable())
        thread.join();
}

void StartDeciding(const std::string& program) {
    std::string busAddress;
    const Decision decision = Decide(program, &busAddress);
    if (decision == Decision::kOff) {
        TurnOff();
        return;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    std::atexit(StopBridge);
    gThread = std::thread(BridgeThread, decision == Decision::kAsk ? busAddress : std::string());
}

} // namespace

bool Accessibility::Wanted(BLooper* window, const std::string& program) {
    int state = gState.load(std::memory_order_acquire);
    if (state == kOn)
        return true;
    if (state == kOff)
        return false;
    // The exchange lets one caller start the decision. It comes before the lock below since
    // StartDeciding takes gMutex too.
    if (state == kUndecided && gState.compare_exchange_strong(state, kDeciding))
        StartDeciding(program);
    std::lock_guard<std::mutex> lock(gMutex);
    // Read again under the lock, as the decision may have fallen meanwhile.
    if (gState == kOn)
        return true;
    if (gState == kDeciding && window != nullptr)
        gWaiting.emplace_back(window, window);
    return false;
}

void Accessibility::Publish(std::shared_ptr<const AccessibleSnapshot> snapshot) {
    std::lock_guard<std::mutex> lock(gMutex);
    // Without a bridge the snapshot is dropped.
    if (gBridge != nullptr)
        gBridge->Post(std::move(snapshot));
}

void Accessibility::WindowClosed(uint64 window) {
    if (gState.load(std::memory_order_acquire) != kOn)
        return;
    std::lock_guard<std::mutex> lock(gMutex);
    if (gBridge != nullptr)
        gBridge->Remove(window);
}
