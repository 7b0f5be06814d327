#pragma once

class BView;
class BWindow;
class JsonWriter;

// Writes windows and their view trees as JSON objects, for scripts and tests that look
// at the application from outside. The caller holds each window's lock.
class ViewTreeDump {
public:
    // {"class", "title", "frame", "flags", "look", "feel", "hidden", "active", "views"}.
    static void WriteWindow(JsonWriter& json, BWindow* window);
    // {"class", "name", "frame", "flags", "resizing_mode", "hidden", "focus",
    // "view_color", "high_color", "children"} and, where the view has them, "label",
    // "text", "divider", "editable", "selectable", "message", "target", "selected",
    // "tabs".
    static void WriteView(JsonWriter& json, BView* view);

    // The most derived class of an object, demangled ("PSEBoxC", "BButton").
    template <typename T>
    static const char* ClassName(const T& object);
    static const char* Demangle(const char* mangled);
};

#include <typeinfo>

template <typename T>
const char* ViewTreeDump::ClassName(const T& object) {
    return Demangle(typeid(object).name());
}
