#pragma once

#include "toolkit/interface/BView.h"

#include <string>
#include <vector>

class BTab;

// A row of tabs above a container view that shows the selected tab's view. Selecting
// a tab detaches the view shown before and attaches the new one in the container.
class BTabView : public BView {
public:
    BTabView(BRect frame, const char* name, button_width width = B_WIDTH_AS_USUAL,
             uint32 resizingMode = B_FOLLOW_ALL,
             uint32 flags = B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_NAVIGABLE_JUMP |
                            B_FRAME_EVENTS | B_NAVIGABLE);
    ~BTabView() override; // deletes the tabs and their views

    void AttachedToWindow() override;
    void AllAttached() override;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MakeFocus(bool focus = true) override;
    void GetAccessibleInfo(AccessibleInfo* info) const override;
    void AccessibleAction(int32 item, const char* action) override;

    // A tab with no view of its own takes `target`; a null tab makes a new one. The
    // tab shows its view's name as its title. The first tab added is selected.
    virtual void AddTab(BView* target, BTab* tab = nullptr);
    virtual BTab* RemoveTab(int32 index);
    BTab* TabAt(int32 index) const;
    int32 CountTabs() const;
    virtual void Select(int32 index);
    int32 Selection() const;
    BView* ContainerView() const;
    BView* ViewForTab(int32 index) const;
    BRect TabFrame(int32 index) const;
    void SetTabHeight(float height);
    float TabHeight() const;

    // The container follows the tab view's colour.
    void SetViewColor(rgb_color color) override;
    using BView::SetViewColor;
    button_width TabWidth() const;

protected:
    bool DrawsFocusMarkFor(const BView* view) const override;

private:
    friend class BWindow;

    // Selects the nearest enabled tab `step` tabs on (back when negative), without
    // wrapping; false when there is none.
    bool SelectNeighbour(int32 step);
    BRect ContainerFrame() const;
    std::vector<std::string> Labels() const;

    std::vector<BTab*> fTabs;
    BView* fContainer = nullptr; // a child, owned as children are
    int32 fSelection = -1;
    float fTabHeight;
    button_width fWidthMode;
};
