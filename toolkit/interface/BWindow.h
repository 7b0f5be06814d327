#pragma once

#include "toolkit/app/BLooper.h"
#include "toolkit/support/BPoint.h"
#include "toolkit/support/BRect.h"
#include "toolkit/support/InterfaceDefs.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct AccessibleInfo;
struct DisplayFrame;
class BView;
class DirtyRegion;
class FramePool;
class Display;
class PointerRouter;
class WindowEventSink;
enum class BPointerShape : uint8;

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

    // Must be called with the window locked; deletes the window and its views. From
    // another thread the views are detached (hooks and all) and deleted before Quit
    // returns; from the window's own thread, once the current message is done.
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
    // Asks the display to give this window the keyboard focus; the answer comes back
    // as B_WINDOW_ACTIVATED. Activate(false) does nothing: only giving the focus to
    // another window takes it away.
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

    // Describes the window to assistive technology: by default a frame named by its
    // title, an alert when it is modal, a plain window when it floats.
    virtual void GetAccessibleInfo(AccessibleInfo* info) const;

    // What the window has drawn so far, for tests and benchmarks: the number of
    // updates, the pixels they painted (each update counts the area of its dirty
    // rectangles), and the bounding rectangle of the last one. Need the lock.
    int64 UpdateCount() const { return fUpdateCount; }
    int64 UpdatedPixels() const { return fUpdatedPixels; }
    BRect LastUpdateRect() const { return fLastUpdateRect; }
    // The rectangles the last update painted, and how many views it drew in all (a
    // view counts once per update however many of the rectangles it meets).
    const std::vector<BRect>& LastUpdateRegion() const { return fLastRegion; }
    int64 ViewsDrawn() const { return fViewsDrawn; }
    // Called on the window's thread, with the lock held, after each update has been
    // drawn and presented; for benchmarks that look at every update. Null for none.
    // Needs the lock.
    void SetUpdateObserver(std::function<void(BWindow*)> observer);

    // The display's id for this window (a NativeWindowId): 0 before the first Show, or
    // when no display could be opened.
    uint32 DisplayWindowId() const { return fNativeId.load(); }

protected:
    // Draws what is dirty once the queue is empty.
    void QueueDrained() override;

private:
    friend class BView;
    friend class PointerRouter;

    void Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags);
    // Detaches the views (with their hooks), deletes them and closes the native window.
    void TearDown();
    void CreateNativeWindow();
    Display* NativeDisplay() const;

    // Input from the display, aimed at the window itself.
    void HandleKey(BMessage* message);
    // Ctrl+Q asks the application to quit, Ctrl+W closes the window as its close
    // button does; true when the key was one of them.
    bool HandleShortcut(BMessage* message);
    // Ctrl+PageDown and Ctrl+Tab show the next page of the tab view that holds the
    // focus (else the window's first), Ctrl+PageUp and Ctrl+Shift+Tab the one before,
    // without wrapping; the tab view takes the focus.
    bool HandlePageKey(BMessage* message);
    // Letters and digits typed outside text and controls other than buttons move the
    // focus to the button whose label they spell (case aside), among the focus
    // button's siblings or, with no button focused, in the whole window. Letters less
    // than kTypeToFindPause apart spell one label.
    bool HandleTypeToFind(BMessage* message);
    void HandleActivation(bool active);
    // An input method's text, from the display, for the focus view.
    void HandleTextInput(BMessage* message);
    void SendInputMethodEvent(BView* view, int32 opcode, const std::string* text = nullptr,
                              bool confirmed = false, int32 cursor = -1);
    // Tells the display whether the focus view takes typed text and where its caret is,
    // when either changed since it was last told.
    void SyncTextInput();
    void SyncPointerShape();
    // Runs the view's filters on `message` and then the hook of whichever handler they
    // leave it for.
    void DeliverToView(BView* view, BMessage* message);

    void NavigateFocus(bool forward);
    // Moves the focus to the nearest control beside it in the arrow's direction; false
    // when `arrow` is no arrow key or there is no focus.
    bool NavigateFocus(uint8 arrow);
    // A view (with its subtree) is leaving the window or hiding: forget it as focus,
    // as the view under the pointer and as the view that took the last mouse-down.
    void ViewLeaving(BView* view);
    void ViewHidden(BView* view);
    void EventMaskChanged(BView* view);
    void LatestPointer(BPoint* where, uint32* buttons) const;

    void InvalidateArea(BRect area);
    void RequestUpdate();
    // Draws the dirty region in one pass over the views and presents the frame.
    void DrawDirty();
    void Present(DisplayFrame frame);
    void ApplyFrame(BRect frame, bool tellDisplay);

    std::unique_ptr<BView> fTopView;
    BView* fFocus = nullptr;
    static constexpr bigtime_t kTypeToFindPause = 1000000;
    std::string fTyped; // what type-to-find has spelt so far, lower case
    bigtime_t fTypedAt = 0;
    std::unique_ptr<PointerRouter> fRouter;
    // Lists of views that hooks are being called on; a view that leaves is cleared
    // from them before its turn comes.
    std::vector<std::vector<BView*>*> fCallLists;

    std::string fTitle;
    window_look fLook = B_TITLED_WINDOW_LOOK;
    window_feel fFeel = B_NORMAL_WINDOW_FEEL;
    uint32 fFlags = 0;
    BRect fFrame;
    float fMinWidth = 0;
    float fMaxWidth = 32768;
    float fMinHeight = 0;
    float fMaxHeight = 32768;
    int32 fShowLevel = 1; // hidden while above 0; Show and Hide nest
    std::atomic<bool> fActive{false};
    std::atomic<uint32> fNativeId{0};
    std::atomic<uint32> fSubsetParent{0};
    std::shared_ptr<WindowEventSink> fSink;
    bool fTornDown = false;
    // The view an input method composes text for (it has had STARTED), and what the
    // display was last told of the focus view.
    BView* fComposing = nullptr;
    bool fTextInputEnabled = false;
    BRect fTextInputCaret;
    const BView* fTextInputView = nullptr; // the field the display was last told of
    uint32 fTextInputField = 0;
    BPointerShape fPointerShape{}; // as the display was last told: the arrow at first

    std::unique_ptr<FramePool> fFrames; // the frames drawn, the latest one shows the window
    std::unique_ptr<DirtyRegion> fDirty;
    std::vector<BRect> fLastRegion;
    bool fUpdatePending = false;
    int64 fUpdateCount = 0;
    int64 fUpdatedPixels = 0;
    int64 fViewsDrawn = 0;
    std::function<void(BWindow*)> fUpdateObserver;
    BRect fLastUpdateRect;
};
