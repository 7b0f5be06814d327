/*
 * Builds the Nuclear page: three measured fields with their units beside them, and a captioned
 * isotope table. Children are created in the constructor, handed to the view tree on the first
 * attach and adjusted in AllAttached. Both the attach and the destructor take their list from
 * OwnChildren, so a new child has to be entered there to be shown, and to be freed if the page is
 * never attached.
 */
#include "pages/TabNuclearC.h"

#include "pages/DataPageParts.h"
#include "toolkit/interface/BScrollView.h"
#include "toolkit/interface/BStringView.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"

namespace {
constexpr DataFieldSpec kAtomicVolume{BRect(0, 2, 180, 21), "atomic volume:", nullptr, 110};
constexpr DataFieldSpec kAtomicRadius{BRect(0, 42, 180, 61), "atomic radius:", nullptr, 110};
// Two narrower than the fields above, so it ends at 178 while its unit still starts at 180, in
// line with theirs.
constexpr DataFieldSpec kCovalentRadius{BRect(0, 82, 178, 101), "covalent radius:", nullptr, 110};
// The text rectangle is wider than the view, so long isotope lines do not wrap.
constexpr TextAreaSpec kIsotopesArea{BRect(475, 25, 750, 115), BRect(0, 0, 405, 90), B_WILL_DRAW,
                                     B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE};
} // namespace

TabNuclearC::TabNuclearC()
    : BView(BRect(5, 5, 763, 125), "Nuclear", B_FOLLOW_LEFT | B_FOLLOW_TOP,
            B_WILL_DRAW | B_NAVIGABLE),
      fChildrenAdded(false) {
    fAtomicVolume = NewDataField(kAtomicVolume);
    fAtomicVolumeUnit = NewPageText(BRect(180, 3, 239, 21), "cm³/mol");
    fAtomicRadius = NewDataField(kAtomicRadius);
    fAtomicRadiusUnit = NewPageText(BRect(180, 42, 246, 61), "Å (Angstom)");
    fIsotopesCaption =
        NewPageText(BRect(480, 2, 755, 17), "known stable isotopes (naturally occuring):");
    fCovalentRadius = NewDataField(kCovalentRadius);
    fCovalentRadiusUnit = NewPageText(BRect(180, 82, 214, 101), "Å");
    // The page keeps two pointers from this call: the scroll view, which is its direct child, and
    // the text view inside it, which takes the label and the read-only setting.
    fIsotopesScroll = NewTextArea(kIsotopesArea, &fIsotopes);
    // A unit is said as its field's description; a caption names its text area.
    fAtomicVolume->SetAccessibleDescriber(fAtomicVolumeUnit);
    fAtomicRadius->SetAccessibleDescriber(fAtomicRadiusUnit);
    fCovalentRadius->SetAccessibleDescriber(fCovalentRadiusUnit);
    fIsotopes->SetAccessibleLabel(fIsotopesCaption);
    SetViewColor(kDataPageColor);
}

TabNuclearC::~TabNuclearC() {
    // After an attach the view tree frees the children, and deleting them here as well would free
    // them twice.
    if (!fChildrenAdded)
        DeleteUnaddedChildren(OwnChildren());
}

void TabNuclearC::AttachedToWindow() {
    if (!fChildrenAdded) {
        AddPageChildren(this, OwnChildren());
        fChildrenAdded = true;
    }
    SetViewColor(kDataPageColor);
}

void TabNuclearC::AllAttached() {
    fAtomicVolume->SetDivider(kAtomicVolume.divider);
    fAtomicRadius->SetDivider(kAtomicRadius.divider);
    fCovalentRadius->SetDivider(kCovalentRadius.divider);
    // Stops the user from typing into the table; the three fields above get no such call.
    fIsotopes->MakeEditable(false);
}

std::array<BView*, 8> TabNuclearC::OwnChildren() const {
    return {fAtomicVolume,    fAtomicVolumeUnit, fAtomicRadius,       fAtomicRadiusUnit,
            fIsotopesCaption, fCovalentRadius,   fCovalentRadiusUnit, fIsotopesScroll};
}
