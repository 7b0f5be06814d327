#pragma once

#include "toolkit/interface/BView.h"

#include <atomic>

class BStringView;

// A page as the application builds them: it creates its children in the constructor
// and adds them on its first attach only, guarded by a flag. It counts its hooks, and
// its destructor counts into `destroyed`.
class RecordingPage : public BView {
public:
    RecordingPage(const char* name, std::atomic<int>* destroyed = nullptr);
    ~RecordingPage() override;

    void AttachedToWindow() override;
    void AllAttached() override;
    void DetachedFromWindow() override;

    int attached = 0;
    int allAttached = 0;
    int detached = 0;
    bool childrenAdded = false;
    BStringView* field; // owned by the page once added

private:
    std::atomic<int>* fDestroyed;
};
