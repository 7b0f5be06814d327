// The state the application shows right after start-up: the window, the view tree
// with its classes, frames, labels and messages, and the data pages' first texts.

#include "tests/app/AppTestSupport.h"

#include "app/ViewPTEC.h"
#include "elements/SelectionCode.h"
#include "kit/VEKInvokeAlert.h"
#include "kit/VEKTips.h"
#include "pages/DataBoxC.h"
#include "pages/TabElectronicC.h"
#include "pages/TabGeneralC.h"
#include "pages/TabNuclearC.h"
#include "pages/TabPhysicalC.h"
#include "pages/TabThermodynamicalC.h"
#include "pages/TabViewC.h"
#include "panel/PSEBoxC.h"
#include "toolkit/app/BApplication.h"
#include "toolkit/app/BMessage.h"
#include "toolkit/interface/BButton.h"
#include "toolkit/interface/BScrollView.h"
#include "toolkit/interface/BStringView.h"
#include "toolkit/interface/BTab.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kPageGrey = {211, 211, 211, 255};
constexpr uint32 kFollowLeftTop = B_FOLLOW_LEFT | B_FOLLOW_TOP;

// Adds nothing to AppTest but a suite name. Each test below reads the state it finds and, except
// for the one on text areas, changes nothing before it looks.
class StartUpTest : public AppTest {};

// Finds the panel by its place, child 1 of the content view, which the first test pins down. A
// child of another class, or no child at all, gives null through the cast, so callers assert on
// the result before they use it.
PSEBoxC* PanelOf(WindowPTEC* window) {
    return dynamic_cast<PSEBoxC*>(window->ContentView()->ChildAt(1));
}

// The order of the two children matters beyond this test: PanelOf() and the tests built on it rely
// on the panel being the second. An ASSERT inside these lambdas leaves only the lambda, which must
// therefore return void.
TEST_F(StartUpTest, WindowHoldsTheContentViewWithTheDataBoxBeforeThePanel) {
    WithWindow([](WindowPTEC* window) {
        EXPECT_STREQ(window->Title(), "Atomarium");
        EXPECT_EQ(window->Frame(), BRect(5, 22, 792, 570));
        EXPECT_EQ(window->Flags(), uint32(B_NOT_H_RESIZABLE | B_NOT_V_RESIZABLE));
        EXPECT_EQ(window->Look(), B_TITLED_WINDOW_LOOK);
        EXPECT_FALSE(window->IsHidden());
        EXPECT_TRUE(window->IsActive());

        ASSERT_EQ(window->CountChildren(), 1);
        ViewPTEC* content = dynamic_cast<ViewPTEC*>(window->ChildAt(0));
        ASSERT_NE(content, nullptr);
        // The window measures 787 by 548 (792 - 5 and 570 - 22), so this view reaches past its
        // right and bottom edges and leaves no strip of the window uncovered.
        EXPECT_EQ(content->Frame(), BRect(0, 0, 850, 650));
        EXPECT_STREQ(content->Name(), "View");
        EXPECT_EQ(content->Flags(), uint32(B_WILL_DRAW | B_NAVIGABLE));
        EXPECT_EQ(content->ViewColor(), kPageGrey);
        ASSERT_EQ(content->CountChildren(), 2);
        EXPECT_EQ(content->ChildAt(0), content->DataBox());
        EXPECT_EQ(content->ChildAt(1), content->ElementsBox());
    });
}

TEST_F(StartUpTest, PanelIsTheElementsBoxWithItsChildrenInOrder) {
    WithWindow([](WindowPTEC* window) {
        PSEBoxC* panel = PanelOf(window);
        ASSERT_NE(panel, nullptr);
        EXPECT_STREQ(panel->Label(), "Elements");
        EXPECT_EQ(panel->Frame(), BRect(5, 5, 786, 365));
        EXPECT_STREQ(panel->Name(), "box");
        EXPECT_EQ(panel->Flags(), uint32(B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP));
        EXPECT_EQ(panel->Border(), B_FANCY_BORDER);
        // 127 children in four runs: the element buttons at 0 to 111, the legends at 112 to 124,
        // About at 125 and the hint at 126. The later tests use these indices directly, so a child
        // inserted before the end shifts what they look at.
        ASSERT_EQ(panel->CountChildren(), 112 + 13 + 1 + 1);
        for (int32 i = 0; i < 112; ++i)
            EXPECT_NE(dynamic_cast<BButton*>(panel->ChildAt(i)), nullptr) << i;
        for (int32 i = 112; i < 125; ++i)
            EXPECT_NE(dynamic_cast<BStringView*>(panel->ChildAt(i)), nullptr) << i;
        EXPECT_NE(dynamic_cast<BButton*>(panel->ChildAt(125)), nullptr);
        EXPECT_NE(dynamic_cast<VEKTips*>(panel->ChildAt(126)), nullptr);
    });
}

TEST_F(StartUpTest, EveryElementButtonSendsItsOrdinalsCodeInWhite) {
    WithWindow([](WindowPTEC* window) {
        PSEBoxC* panel = PanelOf(window);
        ASSERT_NE(panel, nullptr);
        // Ordinals count from 1 and children from 0, so ordinal n is child n - 1 and ordinal 112
        // is child 111.
        for (int ordinal = 1; ordinal <= 112; ++ordinal) {
            auto* button = dynamic_cast<BButton*>(panel->ChildAt(ordinal - 1));
            ASSERT_NE(button, nullptr);
            SCOPED_TRACE(button->Label());
            EXPECT_STREQ(button->Name(), "Button");
            ASSERT_NE(button->Message(), nullptr);
            EXPECT_EQ(button->Message()->what, SelectionCodeFor(ordinal));
            EXPECT_EQ(button->HighColor(), kWhite);
            EXPECT_EQ(button->Flags(), uint32(B_WILL_DRAW | B_NAVIGABLE));
            EXPECT_EQ(button->ResizingMode(), kFollowLeftTop);
            // The default target: the window.
            BHandler* target = button->Target();
            // Both answers count as the default, a null target and the window named outright. Any
            // other handler would take the element's message away from the window.
            EXPECT_TRUE(target == nullptr || target == window);
        }
    });
}

// One expected button. The ordinal is the place in the panel's child order plus one, not the
// atomic number: Lu has ordinal 57 but atomic number 71, because the lanthanoid and actinoid rows
// come last.
struct ButtonPlace {
    int ordinal;
    const char* symbol;
    BRect frame;
};

// Every button's symbol, grid row by grid row, read left to right as the table shows
// them; the ordinals run on through the rows.
constexpr const char* kSymbolRows[] = {
    "H He",
    "Li Be B C N O F Ne",
    "Na Mg Al Si P S Cl Ar",
    "K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn Ga Ge As Se Br Kr",
    "Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe",
    "Cs Ba Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi Po At Rn",
    "Fr Ra Lr Rf Db Sg Bh Hs Mt Uun Uuu Uub",
    "La Ce Pr Nd Pm Sm Eu Gd Tb Dy Ho Er Tm Yb",
    "Ac Th Pa U Np Pu Am Cm Bk Cf Es Fm Md No",
};

// Flattens the rows into one list, in which the symbol of ordinal n is at n - 1. The rows give 2 +
// 8 + 8 + 18 + 18 + 18 + 12 + 14 + 14 = 112 symbols, so La, the first of the eighth row, is
// ordinal 85.
TEST_F(StartUpTest, EveryButtonShowsItsSymbolInGridOrder) {
    std::vector<std::string> symbols;
    for (const char* row : kSymbolRows) {
        std::istringstream words(row);
        for (std::string symbol; words >> symbol;)
            symbols.push_back(symbol);
    }
    ASSERT_EQ(symbols.size(), 112u);
    WithWindow([&](WindowPTEC* window) {
        PSEBoxC* panel = PanelOf(window);
        ASSERT_NE(panel, nullptr);
        for (int ordinal = 1; ordinal <= 112; ++ordinal) {
            auto* button = dynamic_cast<BButton*>(panel->ChildAt(ordinal - 1));
            ASSERT_NE(button, nullptr) << ordinal;
            EXPECT_STREQ(button->Label(), symbols[ordinal - 1].c_str()) << ordinal;
        }
    });
}

TEST_F(StartUpTest, ElementButtonsStandOnTheGrid) {
    // The columns are 30 apart from the third one on: column n starts at 165 + 30 * (n - 3), so He
    // in column 18 is at 615. The first column does not fit this step and stands at 80. Row r
    // starts at 60 + 30 * (r - 1), which puts Uub's row 7 at 240; the two detached rows follow at
    // 300 and 330.
    const ButtonPlace places[] = {
        {1, "H", BRect(80, 60, 105, 85)},       {2, "He", BRect(615, 60, 640, 85)},
        {3, "Li", BRect(80, 90, 105, 115)},     {5, "B", BRect(465, 90, 490, 115)},
        {21, "Sc", BRect(165, 150, 190, 175)},  {39, "Y", BRect(165, 180, 190, 205)},
        {57, "Lu", BRect(165, 210, 190, 235)},  {75, "Lr", BRect(165, 240, 190, 265)},
        {84, "Uub", BRect(435, 240, 460, 265)}, {85, "La", BRect(165, 300, 190, 325)},
        {86, "Ce", BRect(195, 300, 220, 325)},  {87, "Pr", BRect(225, 300, 250, 324)},
        {98, "Yb", BRect(555, 300, 580, 324)},  {99, "Ac", BRect(165, 330, 190, 355)},
        {100, "Th", BRect(195, 330, 220, 355)}, {101, "Pa", BRect(225, 330, 250, 355)},
        {102, "U", BRect(255, 330, 280, 354)},  {112, "No", BRect(555, 330, 580, 354)},
    };
    WithWindow([&](WindowPTEC* window) {
        PSEBoxC* panel = PanelOf(window);
        ASSERT_NE(panel, nullptr);
        for (const ButtonPlace& place : places) {
            auto* button = dynamic_cast<BButton*>(panel->ChildAt(place.ordinal - 1));
            ASSERT_NE(button, nullptr);
            EXPECT_STREQ(button->Label(), place.symbol) << place.ordinal;
            EXPECT_EQ(button->Frame(), place.frame) << place.symbol;
        }
        // Only the two bottom rows have 24-high buttons, and no two buttons meet.
        std::vector<BRect> frames;
        // Each frame is checked against those of the lower ordinals only, so every pair is
        // compared once. The frame joins the list after the inner loop, or a button would meet
        // itself.
        for (int ordinal = 1; ordinal <= 112; ++ordinal) {
            const BRect frame = panel->ChildAt(ordinal - 1)->Frame();
            // The short buttons do not fill their rows: La and Ce (85, 86) and Ac, Th and Pa (99
            // to 101) are 25 high like the rest of the table, and the change comes at Pr and at U.
            const bool shorter =
                (ordinal >= 87 && ordinal <= 98) || (ordinal >= 102 && ordinal <= 112);
            EXPECT_EQ(frame.Width(), 25) << ordinal;
            EXPECT_EQ(frame.Height(), shorter ? 24 : 25) << ordinal;
            for (const BRect& other : frames)
                EXPECT_FALSE(frame.Intersects(other)) << ordinal;
            frames.push_back(frame);
        }
    });
}

struct LegendPlace {
    const char* text;
    BRect frame;
};

TEST_F(StartUpTest, LegendsAboutButtonAndHint) {
    // The eighteen group numbers are a single string in a single view, so their place above the
    // columns depends on the runs of spaces between them. Changing one space moves every number
    // after it.
    const std::string groups =
        "Groups:             1         2                3        4        5        6        7"
        "        8        9       10      11       12      13      14       15      16       17"
        "      18";
    ASSERT_EQ(groups.size(), 178u);
    // Listed in child order, since entry i is compared with child 112 + i. The third entry points
    // into groups, which must stay alive and unchanged while the table is in use.
    const LegendPlace legends[] = {
        {"*", BRect(146, 215, 155, 227)},
        {"**", BRect(144, 245, 158, 255)},
        {groups.c_str(), BRect(10, 22, 640, 35)},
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
    WithWindow([&](WindowPTEC* window) {
        PSEBoxC* panel = PanelOf(window);
        ASSERT_NE(panel, nullptr);
        for (int i = 0; i < 13; ++i) {
            auto* legend = dynamic_cast<BStringView*>(panel->ChildAt(112 + i));
            ASSERT_NE(legend, nullptr);
            EXPECT_STREQ(legend->Text(), legends[i].text) << i;
            EXPECT_EQ(legend->Frame(), legends[i].frame) << i;
            EXPECT_STREQ(legend->Name(), "StringView");
            EXPECT_EQ(legend->Flags(), uint32(B_WILL_DRAW | B_NAVIGABLE));
        }

        auto* about = dynamic_cast<BButton*>(panel->ChildAt(125));
        ASSERT_NE(about, nullptr);
        EXPECT_STREQ(about->Label(), "About");
        EXPECT_EQ(about->Frame(), BRect(722, 322, 772, 352));
        ASSERT_NE(about->Message(), nullptr);
        // The code for ordinal 0, outside the 1 to 112 of the element buttons. The six text
        // controls of the General page carry it too.
        EXPECT_EQ(about->Message()->what, SelectionCodeFor(0));
        EXPECT_NE(about->HighColor(), kWhite);
        // Target() also reports the looper through its argument. It must be the application and
        // not the window, so a push on About is handled on the application's thread and the
        // window's own loop is not held up by the alert.
        BLooper* looper = nullptr;
        EXPECT_NE(dynamic_cast<VEKInvokeAlert*>(about->Target(&looper)), nullptr);
        EXPECT_EQ(looper, be_app);

        auto* hint = dynamic_cast<VEKTips*>(panel->ChildAt(126));
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(hint->RunningTime(), 2650);
        EXPECT_EQ(hint->StartTime(), 150);
    });
}

TEST_F(StartUpTest, DataBoxHoldsTheTabsWithGeneralSelected) {
    WithWindow([](WindowPTEC* window) {
        DataBoxC* box = window->ContentView()->DataBox();
        EXPECT_STREQ(box->Label(), "Atomic Data");
        EXPECT_EQ(box->Frame(), BRect(5, 370, 786, 548));
        EXPECT_EQ(box->ViewColor(), (rgb_color{221, 221, 221, 255}));
        ASSERT_EQ(box->CountChildren(), 1);
        TabViewC* tabs = dynamic_cast<TabViewC*>(box->ChildAt(0));
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->Frame(), BRect(5, 15, 775, 169));
        EXPECT_STREQ(tabs->Name(), "View");
        EXPECT_EQ(tabs->Flags(), 0xAE000000u);
        EXPECT_EQ(tabs->ResizingMode(), kFollowLeftTop);
        EXPECT_EQ(tabs->ViewColor(), kPageGrey);
        EXPECT_EQ(tabs->Selection(), 0);

        // Both arrays follow the tab order, so index i ties together a title, a page and a tab.
        const char* titles[] = {"General", "Physical", "Thermodynamical", "Electronic", "Nuclear"};
        BView* pages[] = {tabs->General(), tabs->Physical(), tabs->Thermodynamical(),
                          tabs->Electronic(), tabs->Nuclear()};
        ASSERT_EQ(tabs->CountTabs(), 5);
        for (int i = 0; i < 5; ++i) {
            EXPECT_STREQ(tabs->TabAt(i)->Label(), titles[i]);
            EXPECT_EQ(tabs->TabAt(i)->View(), pages[i]);
            EXPECT_EQ(pages[i]->Frame(), BRect(5, 5, 763, 125));
            EXPECT_EQ(pages[i]->ViewColor(), kPageGrey);
            // Only the selected page is in the window.
            EXPECT_EQ(pages[i]->Window() != nullptr, i == 0) << titles[i];
        }
    });
}

TEST_F(StartUpTest, GeneralPageShowsItsPlaceholdersAndOwnDividers) {
    WithWindow([](WindowPTEC* window) {
        TabGeneralC* page = TabsOf(window)->General();
        ASSERT_EQ(page->CountChildren(), 8);
        struct Field {
            BTextControl* control;
            const char* label;
            const char* text;
            float divider;
        };
        // In child order, as entry i is compared with child i. Only the two names start with a
        // placeholder; the other four must be empty. The dividers run from 40 to 150 by field
        // rather than sharing one width.
        const Field fields[] = {
            {page->Symbol(), "symbol:", "", 40},
            {page->Number(), "number:", "", 40},
            {page->Name(), "name:", "trivial name", 50},
            {page->LatinName(), "latin name:", "scientific name", 50},
            {page->ElementaryGroup(), "elementary group:", "", 85},
            {page->GroupNumber(), "group number:", "", 150},
        };
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(page->ChildAt(i), fields[i].control);
            EXPECT_STREQ(fields[i].control->Label(), fields[i].label);
            EXPECT_STREQ(fields[i].control->Text(), fields[i].text);
            EXPECT_EQ(fields[i].control->Divider(), fields[i].divider) << fields[i].label;
            EXPECT_STREQ(fields[i].control->Name(), "tc");
            ASSERT_NE(fields[i].control->Message(), nullptr);
            EXPECT_EQ(fields[i].control->Message()->what, SelectionCodeFor(0));
        }
        EXPECT_STREQ(page->Description()->Text(), "");
    });
}

// The three text areas once their pages have been shown: how wide their text runs,
// which of text view and scroll view takes the keyboard, which area takes typing, and
// the scroll bars and border around them.
TEST_F(StartUpTest, TextAreasHaveTheirTextWidthFocusAndEditing) {
    constexpr uint32 kFocusable = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE;
    struct Area {
        const char* page;
        // A plain function pointer, so the lambdas in the table must capture nothing. The text
        // view is looked up only inside WithWindow(), when its row is checked.
        BTextView* (*find)(TabViewC*);
        BRect textRect;
        uint32 textViewFlags;
        uint32 scrollViewFlags;
        bool editable;
    };
    // The flags swap with the editing: in the editable Electronic area the text view can take the
    // focus, while in the two read-only ones the scroll view takes it.
    const Area areas[] = {
        {"General", [](TabViewC* t) { return t->General()->Description(); }, BRect(0, 0, 385, 80),
         B_WILL_DRAW, kFocusable, false},
        {"Electronic", [](TabViewC* t) { return t->Electronic()->OtherLevels(); },
         BRect(0, 0, 100, 80), kFocusable, B_WILL_DRAW, true},
        {"Nuclear", [](TabViewC* t) { return t->Nuclear()->Isotopes(); }, BRect(0, 0, 405, 90),
         B_WILL_DRAW, kFocusable, false},
    };
    // Each page must have been shown once before the checks. The selection moves on each time, so
    // General and Electronic are examined after their pages have been left again.
    for (const Area& area : areas)
        SelectTab(area.page);
    WithWindow([&](WindowPTEC* window) {
        for (const Area& area : areas) {
            SCOPED_TRACE(area.page);
            BTextView* text = area.find(TabsOf(window));
            EXPECT_EQ(text->TextRect(), area.textRect);
            EXPECT_EQ(text->Flags(), area.textViewFlags);
            auto* scroll = dynamic_cast<BScrollView*>(text->Parent());
            ASSERT_NE(scroll, nullptr);
            EXPECT_EQ(scroll->Flags(), area.scrollViewFlags);
            EXPECT_EQ(text->IsEditable(), area.editable);
            // Every area scrolls up and down only, inside a fancy border.
            EXPECT_EQ(scroll->ScrollBar(B_HORIZONTAL), nullptr);
            EXPECT_NE(scroll->ScrollBar(B_VERTICAL), nullptr);
            EXPECT_EQ(scroll->Border(), B_FANCY_BORDER);
        }
    });
}

// Pages that were never shown hold their controls, unattached, with nothing in them.
TEST_F(StartUpTest, HiddenPagesStartEmpty) {
    // No tab is selected first, unlike in the test above. The pages' accessors must still return
    // live controls, because their texts are read although Physical reports no children.
    WithWindow([](WindowPTEC* window) {
        TabViewC* tabs = TabsOf(window);
        EXPECT_EQ(tabs->Physical()->CountChildren(), 0);
        EXPECT_STREQ(tabs->Physical()->NormalDensity()->Text(), "");
        EXPECT_STREQ(tabs->Thermodynamical()->OxidationStates()->Text(), "");
        EXPECT_STREQ(tabs->Electronic()->OtherLevels()->Text(), "");
        EXPECT_STREQ(tabs->Nuclear()->Isotopes()->Text(), "");
        EXPECT_STREQ(tabs->Nuclear()->CovalentRadius()->Text(), "");
    });
}

} // namespace
