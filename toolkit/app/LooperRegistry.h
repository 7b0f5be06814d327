#pragma once

#include "toolkit/kernel/Thread.h"
#include "toolkit/support/SupportDefs.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class BLooper;
class BWindow;
class LooperPort;

// Every live looper by address, the application's port and the window list, each
// guarded by the registry's mutex. Internal to the application kit.
class LooperRegistry {
public:
    // Never destroyed: loopers may still be in use while the program exits.
    static LooperRegistry& Instance();

    void Add(const BLooper* looper, std::shared_ptr<LooperPort> port);
    // Removes the entry only if it still holds `port`.
    void Remove(const BLooper* looper, const std::shared_ptr<LooperPort>& port);
    std::shared_ptr<LooperPort> Find(const BLooper* looper) const;
    BLooper* LooperForThread(thread_id thread) const;

    void SetApplication(std::shared_ptr<LooperPort> port);
    std::shared_ptr<LooperPort> Application() const;

    void AddWindow(BWindow* window);
    void RemoveWindow(BWindow* window);
    int32 CountWindows() const;
    BWindow* WindowAt(int32 index) const;

private:
    LooperRegistry() = default;

    mutable std::mutex fMutex;
    std::unordered_map<const BLooper*, std::shared_ptr<LooperPort>> fLoopers;
    std::shared_ptr<LooperPort> fApplication;
    std::vector<BWindow*> fWindows;
};
