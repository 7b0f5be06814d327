#pragma once

#include "toolkit/accessibility/AccessibilityBridge.h"
#include "toolkit/accessibility/AccessibleSnapshot.h"

#include <memory>

// Serves the windows' accessible trees to assistive technology through ATK and the
// AT-SPI bridge. Everything but Post, Remove and Stop runs on the bridge's own thread,
// which owns a GLib main loop; it answers every question from the latest snapshot of
// each window, never from a view, and sends actions back to the windows as messages.
class AtkBridge final : public AccessibilityBridge {
public:
    AtkBridge();
    ~AtkBridge() override;

    AtkBridge(const AtkBridge&) = delete;
    AtkBridge& operator=(const AtkBridge&) = delete;

    // Sets up ATK and connects to the accessibility bus; false when the bridge library
    // cannot be loaded or the bus cannot be reached.
    bool Start() override;
    // Sets up ATK alone, with no bus: the objects answer in this process only, for
    // checking the mapping from trees to ATK without a desktop.
    bool StartInProcess();
    // Runs the main loop until Stop.
    void Run() override;
    // Does what is pending (trees posted, windows gone) on the calling thread and
    // returns; for a bridge started in-process, whose thread is the caller's.
    void RunPending();

    // From any thread: a window's newer tree, a window that has gone, the end.
    void Post(std::shared_ptr<const AccessibleSnapshot> snapshot) override;
    void Remove(uint64 window) override;
    void Stop() override;

    // The ATK side's state, defined beside the ATK types that use it.
    struct Impl;

private:
    std::unique_ptr<Impl> fImpl;
};
