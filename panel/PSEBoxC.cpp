/*
 * Builds the periodic table box: element buttons, legends, the About button with its alert, and a
 * hint. The constructor walks kGridRows and numbers the buttons with a running ordinal, which
 * selects the message code, the array slot and, in part, the button height. Children join the view
 * tree on the first attach, where the About button is also connected to its alert. Until then the
 * box owns the children and its destructor frees them; the alert is never freed here.
 */
#include "panel/PSEBoxC.h"

#include "elements/ElementName.h"
#include "elements/SelectionCode.h"
#include "kit/VEKInvokeAlert.h"
#include "kit/VEKTips.h"
#include "toolkit/app/BApplication.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/interface/BButton.h"
#include "toolkit/interface/BStringView.h"

#include <initializer_list>
#include <string>

namespace {

constexpr const char* kLabel = "Elements";
constexpr uint32 kChildResizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP;
constexpr uint32 kChildFlags = B_WILL_DRAW | B_NAVIGABLE;
constexpr rgb_color kElementLabelColor = {255, 255, 255, 255};

// One row of the grid: its buttons stand in the listed columns, left to right, and take
// the next ordinals in turn.
struct GridRow {
    int row;
    // An initializer_list only refers to its elements. Those of kGridRows live as long as the
    // table itself, but a GridRow built inside a function and returned from it would refer to
    // elements that are gone.
    std::initializer_list<int> columns;
    std::initializer_list<const char*> symbols;
};

// The order of rows and columns fixes the ordinals, which match the atomic number only up to Ba at
// 56. Lu follows as 57 and La, in row 9, is 85. Inserting an entry shifts every later ordinal, and
// so the codes and the height ranges in ElementFrame. The columns add up to 2 + 8 + 8 + 18 + 18 +
// 18 + 12 + 14 + 14 = 112, which must stay equal to kElementCount.
const GridRow kGridRows[] = {
    {1, {1, 18}, {"H", "He"}},
    {2, {1, 2, 13, 14, 15, 16, 17, 18}, {"Li", "Be", "B", "C", "N", "O", "F", "Ne"}},
    {3, {1, 2, 13, 14, 15, 16, 17, 18}, {"Na", "Mg", "Al", "Si", "P", "S", "Cl", "Ar"}},
    {4,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
     {"K", "Ca", "Sc", "Ti", "V", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se",
      "Br", "Kr"}},
    {5,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
     {"Rb", "Sr", "Y", "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te",
      "I", "Xe"}},
    {6,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
     {"Cs", "Ba", "Lu", "Hf", "Ta", "W", "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po",
      "At", "Rn"}},
    {7,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
     {"Fr", "Ra", "Lr", "Rf", "Db", "Sg", "Bh", "Hs", "Mt", "Uun", "Uuu", "Uub"}},
    {9,
     {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
     {"La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb"}},
    {10,
     {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
     {"Ac", "Th", "Pa", "U", "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No"}},
};

// Buttons are 25 by 25 on a pitch of 30; the gap between columns 2 and 3 is 30 wide.
// Most of the two rows below the table are one pixel shorter.
BRect ElementFrame(int ordinal, int row, int column) {
    // Column 2 gives 50 + 60 = 110 and so ends at 135, while column 3 gives 75 + 90 = 165. The "*"
    // and "**" legends stand in the space between.
    const float left = column <= 2 ? 50 + 30 * column : 75 + 30 * column;
    // Row 1 starts at 60 and row 7 at 240. No entry uses row 8, which sets rows 9 and 10, at 300
    // and 330, apart from the main table.
    const float top = 30 + 30 * row;
    // These are ordinals, not atomic numbers: Pr to Yb and U to No. La, Ce, Ac, Th and Pa keep the
    // full height.
    const bool shorter = (ordinal >= 87 && ordinal <= 98) || (ordinal >= 102 && ordinal <= 112);
    return BRect(left, top, left + 25, top + (shorter ? 24 : 25));
}

// kLegends is sized by kLegendCount, so a further legend needs a higher count, and a removed one a
// lower count, or the last entry would have a null text. The period numerals start 5 below the top
// of their row: "I" at 65 for row 1 at 60.
struct Legend {
    const char* text;
    BRect frame;
};

// The group legend's runs of blanks put each group number over its column.
const Legend kLegends[PSEBoxC::kLegendCount] = {
    {"*", BRect(146, 215, 155, 227)},
    {"**", BRect(144, 245, 158, 255)},
    {"Groups:             1         2                3        4        5        6        7"
     "        8        9       10      11       12      13      14       15      16       17"
     "      18",
     BRect(10, 22, 640, 35)},
    {"* Lanthanoides", BRect(76, 305, 151, 320)},
    {"** Actinoides", BRect(76, 335, 151, 349)},
    {"Periods:", BRect(10, 42, 70, 54)},
    {"I", BRect(25, 65, 52, 80)},
    {"II", BRect(25, 95, 52, 110)},
    {"III", BRect(25, 125, 52, 140)},
    {"IV", BRect(25, 155, 52, 170)},
    {"V", BRect(25, 185, 52, 200)},
    {"VI", BRect(25, 215, 52, 230)},
    {"VII", BRect(25, 245, 52, 260)},
};

constexpr const char* kCredits = "Atomarium - an interactive periodic table of the elements\n"
                                 "\n"
                                 "https://atomarium.example.org \n"
                                 "atomarium@example.org";
constexpr const char* kHint =
    "Push any elements' button to see the element's data in the fields below !";
constexpr int32 kHintRunningTime = 2650;

} // namespace

PSEBoxC::PSEBoxC()
    : BBox(BRect(5, 5, 786, 365), "box", B_FOLLOW_LEFT | B_FOLLOW_TOP,
           B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP, B_FANCY_BORDER),
      fChildrenAdded(false) {
    int ordinal = 1;
    for (const GridRow& row : kGridRows) {
        // Moves in step with the columns but is not checked against its own end, so both lists of
        // a row must have the same length.
        const char* const* symbol = row.symbols.begin();
        for (int column : row.columns) {
            BMessage* message = new BMessage(SelectionCodeFor(ordinal));
            BButton* button = new BButton(ElementFrame(ordinal, row.row, column), "Button", *symbol,
                                          message, kChildResizingMode, kChildFlags);
            // Ordinals start at 1 and slots at 0. The description set below is looked up by symbol
            // because the ordinal is not the atomic number throughout; a symbol that is not found
            // leaves the button without one.
            fElementButtons[ordinal - 1] = button;
            button->SetHighColor(kElementLabelColor);
            // The label is the symbol; a reader says which element it stands for.
            if (const ElementName* element = FindElementName(*symbol))
                button->SetAccessibleDescription(
                    (std::string(element->name) + ", element " + std::to_string(element->number))
                        .c_str());
            ++symbol;
            ++ordinal;
        }
    }

    for (int i = 0; i < kLegendCount; ++i) {
        fLegends[i] = new BStringView(kLegends[i].frame, "StringView", kLegends[i].text,
                                      kChildResizingMode, kChildFlags);
    }

    // Uses the code for "no element", so About shares the numbering scheme of the element buttons
    // without taking one of their ordinals.
    fAboutButton = new BButton(BRect(722, 322, 772, 352), "Button", "About",
                               new BMessage(SelectionCodeFor(kNoElementOrdinal)),
                               kChildResizingMode, kChildFlags);

    fAboutAlert = new VEKInvokeAlert(kCredits, "Thanks...", nullptr, nullptr, B_WIDTH_AS_USUAL,
                                     B_EVEN_SPACING, B_INFO_ALERT);
    fAboutAlert->Button1_CancelMessage(true);

    fHint = new VEKTips(kHint);
    fHint->SetRunningTime(kHintRunningTime);

    SetLabel(kLabel);
}

PSEBoxC::~PSEBoxC() {
    // Until the first attach the children are not in the view tree, which would
    // otherwise free them. The About alert belongs to the application either way.
    if (!fChildrenAdded) {
        // The lists here must cover whatever AttachedToWindow adds, or a box that is never
        // attached would leak the rest.
        for (BButton* button : fElementButtons)
            delete button;
        for (BStringView* legend : fLegends)
            delete legend;
        delete fAboutButton;
        delete fHint;
    }
}

void PSEBoxC::AttachedToWindow() {
    if (!fChildrenAdded) {
        for (BButton* button : fElementButtons)
            AddChild(button);
        for (BStringView* legend : fLegends)
            AddChild(legend);
        AddChild(fAboutButton);
        // Sends the button's message to the alert, with be_app as its looper, so the application
        // object must exist before the first attach.
        fAboutButton->SetTarget(fAboutAlert, be_app);
        AddChild(fHint);
        fChildrenAdded = true;
    }
    SetLabel(kLabel);
}

// Repeats settings already made in the constructor, now that all children are attached. It runs on
// every attach and uses fAboutAlert, which is not a child of the box, so the alert must still
// exist at each of them.
void PSEBoxC::AllAttached() {
    for (BButton* button : fElementButtons)
        button->SetHighColor(kElementLabelColor);
    fAboutAlert->Button1_CancelMessage(true);
    fHint->SetRunningTime(kHintRunningTime);
}
