#pragma once

#include "toolkit/app/BLooper.h"
#include "toolkit/support/BPoint.h"
#include "toolkit/support/BRect.h"
#include "toolkit/support/InterfaceDefs.h"

class BView;

// A looper with its own thread, started by the first Show(), that owns a native window
// and a tree of views. The frame is the content area in screen coordinates.
//
// Public interface: the contract the controls and the application are written
// against. The private part is the implementer's.
class BWindow : public BLooper {
public:
    BWindow(BRect frame, const char* title, window_type type, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    ~BWindow() override;

    // Must be called with the window locked; deletes the window and its views.
    void Quit() override;
    bool QuitRequested() override;
    void DispatchMessage(BMessage* message, BHandler* target) override;
    void MessageReceived(BMessage* message) override;

    // Hooks.
    virtual void WindowActivated(bool active);
    virtual void FrameMoved(BPoint newPosition);
    virtual void FrameResized(float newWidth, float newHeight);

    virtual void Show();
    virtual void Hide();
    bool IsHidden() const;
    bool IsActive() const;
    void Activate(bool active = true);

    void SetTitle(const char* title);
    const char* Title() const;
    window_look Look() const;
    window_feel Feel() const;
    uint32 Flags() const;

    BRect Bounds() const;
    BRect Frame() const;
    void MoveBy(float dx, float dy);
    void MoveTo(BPoint where);
    void MoveTo(float x, float y);
    void ResizeBy(float dw, float dh);
    void ResizeTo(float width, float height);
    void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
    status_t AddToSubset(BWindow* window);
    status_t RemoveFromSubset(BWindow* window);

    // The top view's children.
    void AddChild(BView* child, BView* before = nullptr);
    bool RemoveChild(BView* child);
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    BView* FindView(const char* name) const;
    BView* FindView(BPoint point) const;
    BView* CurrentFocus() const;

    BPoint ConvertToScreen(BPoint point) const;
    BRect ConvertToScreen(BRect rect) const;
    BPoint ConvertFromScreen(BPoint point) const;
    BRect ConvertFromScreen(BRect rect) const;

    // Redraws every dirty view now instead of when the queue has drained.
    void UpdateIfNeeded();

private:
    // Implementation state goes here.
};
