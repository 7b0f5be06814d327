// What the five data pages show, read from the shot tool's dump once every page has been
// shown: each page's children in order, where they stand, their exact labels, units and
// captions, and the texts of the element last pushed, all held against the literal tables.

#include "tests/ExpectedTexts.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/JsonValue.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace expected {
// Found by the test framework beside the type, so that a wrong place reads as numbers.
void PrintTo(const Frame& f, std::ostream* out) {
    *out << "(" << f.left << ", " << f.top << ", " << f.right << ", " << f.bottom << ")";
}
} // namespace expected

namespace {

// The first object of that class, searched depth first.
const JsonValue* FindClass(const JsonValue& value, const std::string& className) {
    if (value.IsObject() && value.StringAt("class") == className)
        return &value;
    std::vector<const JsonValue*> inner;
    if (value.IsObject()) {
        for (const char* key : {"windows", "views", "children", "tabs", "view"}) {
            if (const JsonValue* member = value.Find(key))
                inner.push_back(member);
        }
    } else if (value.IsArray()) {
        for (const JsonValue& item : value.Items())
            inner.push_back(&item);
    }
    for (const JsonValue* v : inner) {
        if (const JsonValue* found = FindClass(*v, className))
            return found;
    }
    return nullptr;
}

const char* ClassFor(expected::ChildKind kind) {
    switch (kind) {
    case expected::ChildKind::Field:
        return "BTextControl";
    case expected::ChildKind::Unit:
    case expected::ChildKind::Caption:
        return "BStringView";
    case expected::ChildKind::Area:
        return "BScrollView";
    }
    return "";
}

// A view's frame in its parent's coordinates, as the dump gives it.
std::optional<expected::Frame> FrameOf(const JsonValue& view) {
    const JsonValue* frame = view.Find("frame");
    if (frame == nullptr || frame->Items().size() != 4)
        return std::nullopt;
    const auto& f = frame->Items();
    return expected::Frame{float(f[0].Number()), float(f[1].Number()), float(f[2].Number()),
                           float(f[3].Number())};
}

// The place of an area's text view in the page: the scroll view is built around it.
std::optional<expected::Frame> TextViewFrameInPage(const JsonValue& scroll, const JsonValue& text) {
    const std::optional<expected::Frame> outer = FrameOf(scroll);
    const std::optional<expected::Frame> inner = FrameOf(text);
    if (!outer || !inner)
        return std::nullopt;
    return expected::Frame{outer->left + inner->left, outer->top + inner->top,
                           outer->left + inner->right, outer->top + inner->bottom};
}

// What a field or area shows after pushing the element with `ordinal` (0: no push).
std::string ExpectedText(const expected::PageChild& child, int ordinal) {
    if (ordinal == 0 || !child.fill)
        return child.initial;
    return expected::TextOf(*child.fill).For(ordinal);
}

struct ShownCase {
    const char* name;
    std::vector<std::string> pushes;
    int ordinal; // whose texts the pages show afterwards; 0 for none
};

void PrintTo(const ShownCase& c, std::ostream* out) {
    *out << c.name;
}

class PageTextsTest : public AppTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(PageTextsTest, DumpShowsEveryLabelUnitCaptionAndText) {
    for (const std::string& label : GetParam().pushes)
        Press(label);
    // A page gets its children when it is first shown; the last tab shown is General
    // again, as a user would leave it.
    for (const expected::Page& page : expected::kPages)
        SelectTab(page.title);
    SelectTab(expected::kPages[0].title);

    std::string error;
    const std::unique_ptr<JsonValue> dump = JsonValue::Parse(runner.Dump(), &error);
    ASSERT_NE(dump, nullptr) << error;
    const JsonValue* window = FindClass(*dump, "WindowPTEC");
    ASSERT_NE(window, nullptr);
    const JsonValue* tabView = FindClass(*window, "TabViewC");
    ASSERT_NE(tabView, nullptr);
    const JsonValue* tabs = tabView->Find("tabs");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->Items().size(), expected::kPages.size());

    for (size_t p = 0; p < expected::kPages.size(); ++p) {
        const expected::Page& page = expected::kPages[p];
        SCOPED_TRACE(page.title);
        const JsonValue& tab = tabs->Items()[p];
        EXPECT_EQ(tab.StringAt("title"), page.title);
        const JsonValue* view = tab.Find("view");
        ASSERT_TRUE(view != nullptr && view->IsObject());
        EXPECT_EQ(view->StringAt("name"), page.title);
        const JsonValue* children = view->Find("children");
        ASSERT_NE(children, nullptr);
        ASSERT_EQ(children->Items().size(), page.children.size());

        for (size_t c = 0; c < page.children.size(); ++c) {
            const expected::PageChild& want = page.children[c];
            const JsonValue& shown = children->Items()[c];
            SCOPED_TRACE("child " + std::to_string(c) + " " + (want.text ? want.text : "area"));
            ASSERT_EQ(shown.StringAt("class"), ClassFor(want.kind));
            if (want.kind != expected::ChildKind::Area) {
                EXPECT_EQ(FrameOf(shown), want.frame);
            }
            switch (want.kind) {
            case expected::ChildKind::Field:
                EXPECT_EQ(shown.StringAt("label", "<none>"), want.text);
                EXPECT_EQ(shown.StringAt("text", "<none>"), ExpectedText(want, GetParam().ordinal));
                break;
            case expected::ChildKind::Unit:
            case expected::ChildKind::Caption:
                EXPECT_EQ(shown.StringAt("text", "<none>"), want.text);
                break;
            case expected::ChildKind::Area: {
                const JsonValue* text = FindClass(shown, "BTextView");
                ASSERT_NE(text, nullptr);
                EXPECT_EQ(TextViewFrameInPage(shown, *text), want.frame);
                EXPECT_EQ(text->StringAt("text", "<none>"), ExpectedText(want, GetParam().ordinal));
                break;
            }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Elements, PageTextsTest,
                         ::testing::Values(ShownCase{"AtStart", {}, 0},
                                           ShownCase{"Hydrogen", {"H"}, 1},
                                           ShownCase{"HeliumAfterHydrogen", {"H", "He"}, 2}),
                         [](const ::testing::TestParamInfo<ShownCase>& info) {
                             return info.param.name;
                         });

} // namespace
