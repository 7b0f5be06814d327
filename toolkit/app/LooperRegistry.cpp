/*
 * Maps looper addresses to shared ports, so a caller can hold on to a port after the looper itself
 * has gone. Lookups return copies made under the mutex, and the port's own mutex is never taken
 * here. Windows are kept apart, as plain pointers in the order they were added.
 */
#include "toolkit/app/LooperRegistry.h"

#include "toolkit/app/LooperPort.h"

#include <algorithm>

LooperRegistry& LooperRegistry::Instance() {
    static LooperRegistry* instance = new LooperRegistry;
    return *instance;
}

void LooperRegistry::Add(const BLooper* looper, std::shared_ptr<LooperPort> port) {
    std::lock_guard lock(fMutex);
    fLoopers[looper] = std::move(port);
}

void LooperRegistry::Remove(const BLooper* looper, const std::shared_ptr<LooperPort>& port) {
    std::lock_guard lock(fMutex);
    auto it = fLoopers.find(looper);
    // A new looper may be allocated at the same address and added before the old one is removed;
    // comparing ports keeps the newer entry.
    if (it != fLoopers.end() && it->second == port)
        fLoopers.erase(it);
}

std::shared_ptr<LooperPort> LooperRegistry::Find(const BLooper* looper) const {
    std::lock_guard lock(fMutex);
    auto it = fLoopers.find(looper);
    return it == fLoopers.end() ? nullptr : it->second;
}

BLooper* LooperRegistry::LooperForThread(thread_id thread) const {
    std::lock_guard lock(fMutex);
    for (const auto& [looper, port] : fLoopers) {
        // Both fields are atomics, so the scan needs no port lock. A port whose running flag is
        // clear is skipped even if its thread id matches.
        if (port->thread.load() == thread && port->running.load())
            return const_cast<BLooper*>(looper);
    }
    return nullptr;
}

void LooperRegistry::SetApplication(std::shared_ptr<LooperPort> port) {
    std::lock_guard lock(fMutex);
    fApplication = std::move(port);
}

std::shared_ptr<LooperPort> LooperRegistry::Application() const {
    std::lock_guard lock(fMutex);
    return fApplication;
}

void LooperRegistry::AddWindow(BWindow* window) {
    std::lock_guard lock(fMutex);
    // Null and duplicates are ignored, so a window takes one index however often it is added.
    if (window != nullptr && std::find(fWindows.begin(), fWindows.end(), window) == fWindows.end())
        fWindows.push_back(window);
}

void LooperRegistry::RemoveWindow(BWindow* window) {
    std::lock_guard lock(fMutex);
    std::erase(fWindows, window);
}

int32 LooperRegistry::CountWindows() const {
    std::lock_guard lock(fMutex);
    return int32(fWindows.size());
}

BWindow* LooperRegistry::WindowAt(int32 index) const {
    std::lock_guard lock(fMutex);
    // Indexes shift down when an earlier window is removed, so one that was valid at CountWindows
    // may give null here.
    if (index < 0 || index >= int32(fWindows.size()))
        return nullptr;
    return fWindows[size_t(index)];
}
