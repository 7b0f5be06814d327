#include "kit/VEKInvokeFilter.h"

VEKInvokeFilter::VEKInvokeFilter(const char* name)
    : BHandler(name), fHasTarget(false), fTarget(nullptr) {}

VEKInvokeFilter::~VEKInvokeFilter() = default;

void VEKInvokeFilter::SetTarget(BHandler* handler) {
    fHasTarget = true;
    fTarget = handler;
}

bool VEKInvokeFilter::HasTarget() const {
    return fHasTarget;
}

BHandler* VEKInvokeFilter::GetHandler() const {
    return fTarget;
}

BMessenger VEKInvokeFilter::GetMessenger() const {
    // A messenger made from no handler and no looper is simply not valid, which is
    // what a null target must give.
    if (fTarget == nullptr)
        return BMessenger();
    return BMessenger(fTarget);
}
