#pragma once

#include "toolkit/app/BLooper.h"
#include "toolkit/app/BMessenger.h"

#include <string>

class BWindow;

// The program's looper. Its loop runs in the thread that calls Run (the main thread);
// windows and other loopers run in threads of their own.
class BApplication : public BLooper {
public:
    // `signature` is a MIME type "application/<subtype>"; a malformed one gives the
    // status B_BAD_VALUE (through `error` and InitCheck). The constructor sets be_app
    // and be_app_messenger; a second application gives B_ERROR and leaves them.
    explicit BApplication(const char* signature);
    BApplication(const char* signature, status_t* error);
    // Clears be_app and be_app_messenger.
    ~BApplication() override;

    status_t InitCheck() const { return fInitStatus; }
    const char* Signature() const { return fSignature.c_str(); }

    // Loops in the calling thread: dispatches B_READY_TO_RUN first, then every
    // message until a quit is accepted (B_QUIT_REQUESTED and QuitRequested() true, or
    // Quit()); returns the thread's id. Run does not delete the application. While it
    // loops, SIGTERM, SIGINT and SIGHUP ask for a quit as the system does (SystemQuit).
    thread_id Run() override;
    // Ends Run's loop after the current message. Called with the lock held; from
    // another thread the caller keeps its lock and unlocks it as usual.
    void Quit() override;
    // Default: true. An application that has windows closes them itself.
    bool QuitRequested() override;
    // Called once, on the loop's thread, before any other message is handled.
    virtual void ReadyToRun();

    void DispatchMessage(BMessage* message, BHandler* handler) override;

    // The window list. The window layer registers each window once it is a complete
    // looper and unregisters it in its destructor: a dying window must leave the list
    // before its lock is marked dead (which happens in ~BLooper), so that a loop
    // `while (CountWindows() > 0) { BWindow* w = WindowAt(0); if (w->Lock()) w->Quit(); }`
    // always ends.
    int32 CountWindows() const;
    BWindow* WindowAt(int32 index) const;
    static void RegisterWindow(BWindow* window);
    static void UnregisterWindow(BWindow* window);

private:
    void Init(const char* signature, status_t* error);

    std::string fSignature;
    status_t fInitStatus = B_NO_INIT;
    bool fReadyToRunDone = false;
};

extern BApplication* be_app;
extern BMessenger be_app_messenger;
