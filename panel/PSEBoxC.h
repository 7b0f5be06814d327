#pragma once

#include "toolkit/interface/BBox.h"

#include <array>

class BButton;
class BStringView;
class VEKInvokeAlert;
class VEKTips;

// The "Elements" box: the periodic table as 112 element buttons on a fixed grid, the
// legends that label the grid, the About button with its alert, and the hint.
class PSEBoxC : public BBox {
public:
    static constexpr int kElementCount = 112;
    static constexpr int kLegendCount = 13;

    PSEBoxC();
    ~PSEBoxC() override;

    void AttachedToWindow() override;
    void AllAttached() override;

private:
    std::array<BButton*, kElementCount> fElementButtons;
    std::array<BStringView*, kLegendCount> fLegends;
    BButton* fAboutButton;
    VEKInvokeAlert* fAboutAlert;
    VEKTips* fHint;
    bool fChildrenAdded;
};
