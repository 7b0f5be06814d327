#pragma once

#include "toolkit/app/BHandler.h"
#include "toolkit/app/BMessenger.h"

// A handler that may carry a target handler to send messages on to.
class VEKInvokeFilter : public BHandler {
public:
    explicit VEKInvokeFilter(const char* name);
    ~VEKInvokeFilter() override;

    // A null handler still counts as a target.
    void SetTarget(BHandler* handler);
    bool HasTarget() const;
    BHandler* GetHandler() const;
    // A messenger to the target in whatever looper it belongs to; not valid for a
    // null target or a target in no looper.
    BMessenger GetMessenger() const;

private:
    bool fHasTarget;
    BHandler* fTarget;
};
