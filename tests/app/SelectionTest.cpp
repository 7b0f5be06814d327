// Pushing element buttons fills the five data pages; everything else leaves them be.

#include "tests/app/AppTestSupport.h"

#include "pages/TabElectronicC.h"
#include "pages/TabGeneralC.h"
#include "pages/TabNuclearC.h"
#include "pages/TabViewC.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The texts of the three targets that no record field covers, set before each case so
// that a write into them would show.
constexpr const char* kGroupNumberText = "typed group";
constexpr const char* kCovalentRadiusText = "typed radius";
constexpr const char* kOtherLevelsText = "typed levels";

class SelectionTest : public AppTest {
protected:
    void SetUp() override {
        WithWindow([](WindowPTEC* window) {
            TabViewC* tabs = TabsOf(window);
            tabs->General()->GroupNumber()->SetText(kGroupNumberText);
            tabs->Nuclear()->CovalentRadius()->SetText(kCovalentRadiusText);
            tabs->Electronic()->OtherLevels()->SetText(kOtherLevelsText);
        });
    }

    // Every one of the 26 targets shows the element's text for it, except `skip`.
    void ExpectRecordShown(int ordinal, std::optional<RecordField> skip = std::nullopt) {
        WithWindow([&](WindowPTEC* window) {
            for (size_t p = 0; p < expected::kPages.size(); ++p) {
                for (const expected::PageChild& child : expected::kPages[p].children) {
                    if (child.fill && child.fill != skip) {
                        const expected::RecordText& row = expected::TextOf(*child.fill);
                        EXPECT_EQ(ShownText(window, int(p), child), row.For(ordinal)) << row.name;
                    }
                }
            }
        });
    }

    void ExpectUncoveredTargetsKept() {
        WithWindow([](WindowPTEC* window) {
            TabViewC* tabs = TabsOf(window);
            EXPECT_STREQ(tabs->General()->GroupNumber()->Text(), kGroupNumberText);
            EXPECT_STREQ(tabs->Nuclear()->CovalentRadius()->Text(), kCovalentRadiusText);
            EXPECT_STREQ(tabs->Electronic()->OtherLevels()->Text(), kOtherLevelsText);
        });
    }
};

struct PushCase {
    const char* name;
    std::vector<std::string> pushes;
    int shownOrdinal; // whose record the pages show afterwards
};

// Names the case in test listings instead of printing its bytes.
void PrintTo(const PushCase& c, std::ostream* out) {
    *out << c.name;
}

class ElementPushTest : public SelectionTest, public ::testing::WithParamInterface<PushCase> {};

TEST_P(ElementPushTest, PagesShowTheLastRecordPushed) {
    for (const std::string& label : GetParam().pushes)
        Press(label);
    ExpectRecordShown(GetParam().shownOrdinal);
    ExpectUncoveredTargetsKept();
}

INSTANTIATE_TEST_SUITE_P(
    Pushes, ElementPushTest,
    ::testing::Values(PushCase{"Hydrogen", {"H"}, 1}, PushCase{"Helium", {"He"}, 2},
                      PushCase{"HeliumReplacesHydrogen", {"H", "He"}, 2},
                      PushCase{"HeliumTwice", {"He", "He"}, 2},
                      PushCase{"LithiumHasNoDataAndKeepsHydrogen", {"H", "Li"}, 1},
                      PushCase{"LastButtonsKeepHelium", {"He", "Uub", "No", "Th"}, 2}),
    [](const ::testing::TestParamInfo<PushCase>& info) { return info.param.name; });

TEST_F(SelectionTest, ElementWithoutDataChangesNothingAtStart) {
    Press("Fe");
    WithWindow([](WindowPTEC* window) {
        TabGeneralC* general = TabsOf(window)->General();
        EXPECT_STREQ(general->Name()->Text(), "trivial name");
        EXPECT_STREQ(general->LatinName()->Text(), "scientific name");
        EXPECT_STREQ(general->Symbol()->Text(), "");
        EXPECT_STREQ(general->Description()->Text(), "");
    });
    ExpectUncoveredTargetsKept();
}

// Committing an edit sends "bx00" to the window, which ignores it: the typed text stays
// and nothing else changes.
TEST_F(SelectionTest, CommittedEditIsIgnoredAndTheTypedTextStays) {
    Press("H");
    ClickOn([](WindowPTEC* window) { return TabsOf(window)->General()->Number()->TextView(); });
    Key("End");
    Type("42");
    Key("Enter");
    WithWindow([](WindowPTEC* window) {
        EXPECT_STREQ(TabsOf(window)->General()->Number()->Text(), "142");
    });
    ExpectRecordShown(1, RecordField::number);
    // The next fill writes that field again.
    Press("He");
    ExpectRecordShown(2);
}

TEST_F(SelectionTest, TypedTextInAFieldNoRecordCoversSurvivesEveryFill) {
    ClickOn(
        [](WindowPTEC* window) { return TabsOf(window)->General()->GroupNumber()->TextView(); });
    Key("End");
    Type("!");
    Key("Enter");
    Press("H");
    Press("He");
    WithWindow([](WindowPTEC* window) {
        EXPECT_EQ(std::string(TabsOf(window)->General()->GroupNumber()->Text()),
                  std::string(kGroupNumberText) + "!");
    });
}

struct PageShape {
    const char* title;
    int children;
    std::vector<float> dividers; // of the data fields, in member order
};

// Switching tabs attaches each page again: no child is added twice, the dividers are
// the page's own and every text stays.
TEST_F(SelectionTest, SwitchingTabsKeepsEveryTextAndAddsNoChildTwice) {
    const PageShape pages[] = {
        {"General", 8, {40, 40, 50, 50, 85, 150}},
        {"Physical", 10, {122, 100, 100, 110, 100, 110}},
        {"Thermodynamical", 11, {140, 65, 65, 100, 100, 110}},
        {"Electronic", 9, {110, 110, 110, 110, 110}},
        {"Nuclear", 8, {110, 110, 110}},
    };
    Press("He");
    for (int round = 0; round < 2; ++round) {
        for (int index = 0; index < 5; ++index) {
            SCOPED_TRACE(pages[index].title);
            SelectTab(pages[index].title);
            WithWindow([&](WindowPTEC* window) {
                EXPECT_EQ(TabsOf(window)->Selection(), index);
                BView* page = PageAt(window, index);
                ASSERT_NE(page->Window(), nullptr);
                ASSERT_EQ(page->CountChildren(), pages[index].children);
                std::vector<float> dividers;
                for (int32 i = 0; i < page->CountChildren(); ++i) {
                    if (auto* control = dynamic_cast<BTextControl*>(page->ChildAt(i)))
                        dividers.push_back(control->Divider());
                }
                EXPECT_EQ(dividers, pages[index].dividers);
            });
        }
    }
    SelectTab("General");
    ExpectRecordShown(2);
    ExpectUncoveredTargetsKept();
}

// The General and Nuclear areas take no typing but show every fill; the Electronic
// area takes typing and no fill touches it.
TEST_F(SelectionTest, ReadOnlyAreasRefuseTypingWhileTheElectronicAreaTakesIt) {
    Press("H");

    ClickOn([](WindowPTEC* window) { return TabsOf(window)->General()->Description(); });
    Type("zz");
    SelectTab("Nuclear");
    ClickOn([](WindowPTEC* window) { return TabsOf(window)->Nuclear()->Isotopes(); });
    Type("zz");
    WithWindow([&](WindowPTEC* window) {
        TabViewC* tabs = TabsOf(window);
        EXPECT_STREQ(tabs->General()->Description()->Text(),
                     expected::TextOf(RecordField::description).hydrogen);
        EXPECT_STREQ(tabs->Nuclear()->Isotopes()->Text(),
                     expected::TextOf(RecordField::isotopes).hydrogen);
        EXPECT_FALSE(tabs->Nuclear()->Isotopes()->IsEditable());
    });

    SelectTab("Electronic");
    ClickOn([](WindowPTEC* window) { return TabsOf(window)->Electronic()->OtherLevels(); });
    Key("End");
    Type(" 54.4");
    Press("He");
    WithWindow([](WindowPTEC* window) {
        EXPECT_EQ(std::string(TabsOf(window)->Electronic()->OtherLevels()->Text()),
                  std::string(kOtherLevelsText) + " 54.4");
    });
    ExpectRecordShown(2);
}

} // namespace
