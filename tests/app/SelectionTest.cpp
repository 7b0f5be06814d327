// Pushing element buttons fills the five data pages; everything else leaves them be.

#include "tests/app/AppTestSupport.h"

#include "elements/ElementRecord.h"
#include "pages/TabElectronicC.h"
#include "pages/TabGeneralC.h"
#include "pages/TabNuclearC.h"
#include "pages/TabViewC.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"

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

    // Every one of the 26 targets shows the record's text for it.
    void ExpectRecordShown(int ordinal) {
        const ElementRecord* record = FindElementRecord(ordinal);
        ASSERT_NE(record, nullptr);
        WithWindow([&](WindowPTEC* window) {
            for (const RecordFieldTarget& target : kRecordFieldTargets)
                EXPECT_EQ(TextOf(window, target), record->Text(target.field)) << target.fieldName;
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
        const ElementRecord* hydrogen = FindElementRecord(1);
        for (const RecordFieldTarget& target : kRecordFieldTargets) {
            if (target.field != RecordField::number) {
                EXPECT_EQ(TextOf(window, target), hydrogen->Text(target.field)) << target.fieldName;
            }
        }
    });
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
    const ElementRecord* hydrogen = FindElementRecord(1);

    ClickOn([](WindowPTEC* window) { return TabsOf(window)->General()->Description(); });
    Type("zz");
    SelectTab("Nuclear");
    ClickOn([](WindowPTEC* window) { return TabsOf(window)->Nuclear()->Isotopes(); });
    Type("zz");
    WithWindow([&](WindowPTEC* window) {
        TabViewC* tabs = TabsOf(window);
        EXPECT_STREQ(tabs->General()->Description()->Text(), hydrogen->description);
        EXPECT_STREQ(tabs->Nuclear()->Isotopes()->Text(), hydrogen->isotopes);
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
