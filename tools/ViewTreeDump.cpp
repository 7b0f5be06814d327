/*
 * Turns a live window into nested JSON by walking its view tree depth first. The window writer
 * emits the window's own properties and hands its top-level views to the view writer, which calls
 * itself for tab pages and child views. Everything goes straight to the caller's JsonWriter, so
 * keys and values must come out in strict pairs and each begun object or array must be ended.
 * Class names come from run-time type information through a process-wide, mutex-guarded cache of
 * demangled names.
 */
#include "tools/ViewTreeDump.h"

#include "toolkit/app/BMessage.h"
#include "toolkit/interface/BBox.h"
#include "toolkit/interface/BControl.h"
#include "toolkit/interface/BStringView.h"
#include "toolkit/interface/BTab.h"
#include "toolkit/interface/BTabView.h"
#include "toolkit/interface/BTextControl.h"
#include "toolkit/interface/BTextView.h"
#include "toolkit/interface/BWindow.h"
#include "tools/JsonWriter.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace {

// Writes the four edges in the order left, top, right, bottom, not a width and height; readers of
// the array depend on that order.
void WriteRect(JsonWriter& json, const char* key, BRect rect) {
    json.Key(key);
    json.BeginArray();
    json.Number(rect.left);
    json.Number(rect.top);
    json.Number(rect.right);
    json.Number(rect.bottom);
    json.EndArray();
}

void WriteColor(JsonWriter& json, const char* key, rgb_color color) {
    json.Key(key);
    json.BeginArray();
    json.Number(color.red);
    json.Number(color.green);
    json.Number(color.blue);
    json.Number(color.alpha);
    json.EndArray();
}

// A message code as its four characters when they are all printable.
void WriteCode(JsonWriter& json, uint32 what) {
    // The highest byte comes first: 0x41424344 gives "ABCD". The fifth element ends the string.
    char text[5] = {char(what >> 24), char(what >> 16), char(what >> 8), char(what), '\0'};
    for (int i = 0; i < 4; ++i) {
        // One byte outside 0x20 to 0x7e makes the whole code a number, so 0x00000001 is written as
        // 1. Bytes from 0x80 up fail either test, depending on whether char is signed: they are
        // negative or above 0x7e.
        if (text[i] < 0x20 || text[i] > 0x7e) {
            json.Number(what);
            return;
        }
    }
    json.String(text);
}

// Adds its keys to the object the caller has open. A missing key carries meaning: no "message"
// when none is set, no "target" when it is null or the view's own window.
void WriteInvoker(JsonWriter& json, const BInvoker& invoker, const BWindow* window) {
    if (const BMessage* message = invoker.Message()) {
        json.Key("message");
        WriteCode(json, message->what);
    }
    BHandler* target = invoker.Target();
    if (target != nullptr && target != window) {
        json.Key("target");
        json.String(ViewTreeDump::ClassName(*target));
    }
}

} // namespace

const char* ViewTreeDump::Demangle(const char* mangled) {
    // Names are kept for the life of the program, so callers may hold the pointer.
    static std::mutex lock;
    // Map entries keep their address when others are added, and nothing here erases or changes
    // one, so the returned pointer stays valid after the mutex is released.
    static std::map<std::string, std::string> names;
    std::lock_guard<std::mutex> guard(lock);
    auto found = names.find(mangled);
    if (found == names.end()) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
        // When demangling fails, the mangled name itself is cached, so callers still get a usable
        // string and the attempt isn't repeated.
        found =
            names.emplace(mangled, status == 0 && demangled != nullptr ? demangled : mangled).first;
        // The demangler allocates its result with malloc; the map already holds its own copy, and
        // freeing null does nothing.
        std::free(demangled);
    }
    return found->second.c_str();
}

void ViewTreeDump::WriteWindow(JsonWriter& json, BWindow* window) {
    json.BeginObject();
    json.Key("class");
    json.String(ClassName(*window));
    json.Key("title");
    json.String(window->Title());
    WriteRect(json, "frame", window->Frame());
    json.Key("flags");
    json.Number(window->Flags());
    json.Key("look");
    json.Number(window->Look());
    json.Key("feel");
    json.Number(window->Feel());
    json.Key("hidden");
    json.Bool(window->IsHidden());
    json.Key("active");
    json.Bool(window->IsActive());
    json.Key("views");
    json.BeginArray();
    for (int32 i = 0; i < window->CountChildren(); ++i)
        WriteView(json, window->ChildAt(i));
    json.EndArray();
    json.EndObject();
}

void ViewTreeDump::WriteView(JsonWriter& json, BView* view) {
    json.BeginObject();
    json.Key("class");
    json.String(ClassName(*view));
    json.Key("name");
    json.String(view->Name());
    WriteRect(json, "frame", view->Frame());
    json.Key("flags");
    json.Number(view->Flags());
    json.Key("resizing_mode");
    json.Number(view->ResizingMode());
    json.Key("hidden");
    json.Bool(view->IsHidden());
    json.Key("focus");
    json.Bool(view->IsFocus());
    WriteColor(json, "view_color", view->ViewColor());
    WriteColor(json, "high_color", view->HighColor());

    // The first matching class wins in this chain, so a more derived type has to be tested inside
    // or ahead of its base, as BTextControl is within BControl.
    if (auto* control = dynamic_cast<BControl*>(view)) {
        json.Key("label");
        json.String(control->Label());
        if (auto* textControl = dynamic_cast<BTextControl*>(view)) {
            json.Key("text");
            json.String(textControl->Text());
            json.Key("divider");
            json.Number(textControl->Divider());
        }
        WriteInvoker(json, *control, view->Window());
    } else if (auto* box = dynamic_cast<BBox*>(view)) {
        json.Key("label");
        json.String(box->Label());
    } else if (auto* stringView = dynamic_cast<BStringView*>(view)) {
        json.Key("text");
        json.String(stringView->Text());
    } else if (auto* textView = dynamic_cast<BTextView*>(view)) {
        json.Key("text");
        json.String(textView->Text());
        json.Key("editable");
        json.Bool(textView->IsEditable());
        json.Key("selectable");
        json.Bool(textView->IsSelectable());
    }

    // Tested apart from the chain above, so these keys are added whichever branch ran.
    if (auto* tabView = dynamic_cast<BTabView*>(view)) {
        json.Key("selected");
        json.Number(tabView->Selection());
        // Every tab's page, attached or not.
        json.Key("tabs");
        json.BeginArray();
        for (int32 i = 0; i < tabView->CountTabs(); ++i) {
            BTab* tab = tabView->TabAt(i);
            json.BeginObject();
            json.Key("title");
            json.String(tab->Label());
            json.Key("view");
            // A tab without a page still gets a value, null, because its "view" key is already
            // written.
            if (BView* page = tab->View())
                WriteView(json, page);
            else
                json.Null();
            json.EndObject();
        }
        json.EndArray();
    }

    // Written even for a view without children, as an empty array, so readers can recurse without
    // checking for the key.
    json.Key("children");
    json.BeginArray();
    for (int32 i = 0; i < view->CountChildren(); ++i)
        WriteView(json, view->ChildAt(i));
    json.EndArray();
    json.EndObject();
}
