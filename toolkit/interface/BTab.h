#pragma once

#include "toolkit/support/SupportDefs.h"

#include <string>

class BTabView;
class BView;

// One tab of a BTabView. It owns its view; its label is the view's name unless set.
class BTab {
public:
    explicit BTab(BView* view = nullptr);
    virtual ~BTab(); // deletes the view

    const char* Label() const;
    virtual void SetLabel(const char* label);
    bool IsSelected() const;
    virtual void Select(BView* owner);
    virtual void Deselect();
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const;
    virtual void SetView(BView* view);
    BView* View() const;

private:
    std::string fLabel;
    bool fHasLabel = false;
    BView* fView = nullptr;
    bool fSelected = false;
    bool fEnabled = true;
};
