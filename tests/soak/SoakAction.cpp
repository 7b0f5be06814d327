/*
 * Turns soak actions into readable text for progress messages and failure reports. DescribeAll()
 * numbers the list from 1 and calls Describe() for each action, which words the numbers by kind
 * and passes typed or pasted text through Escaped(), so that line feeds in the text do not break
 * up the list.
 */
#include "tests/soak/SoakAction.h"

#include <cstdio>

namespace {

std::string Escaped(const std::string& text) {
    // The limit counts input bytes, so it may cut a UTF-8 character in two. The output stays
    // readable because bytes outside printable ASCII are written one by one as hex.
    constexpr size_t kShown = 80;
    std::string out = "\"";
    for (size_t i = 0; i < text.size() && i < kShown; ++i) {
        // As a signed char, 0xc3 would widen to a negative int and print as ffffffc3.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    out += '"';
    if (text.size() > kShown)
        out += " (" + std::to_string(text.size()) + " bytes)";
    return out;
}

} // namespace

std::string SoakAction::Describe() const {
    using K = Kind;
    const std::string sa = std::to_string(a);
    const std::string sb = std::to_string(b);
    switch (kind) {
    case K::Glide:
        return "glide to " + sa + "," + sb + " in " + std::to_string(c) + " steps";
    case K::Push:
        return "push element " + sa;
    case K::ClickTab:
        return "click tab " + sa;
    case K::ClickField:
        return "click field " + sa;
    case K::ClickAbout:
        return "click About";
    case K::AnswerAlert:
        return a == 0   ? "answer the alert by its button"
               : a == 1 ? "answer the alert by Enter"
                        : "answer the alert by Space";
    case K::Type:
        return "type " + Escaped(text);
    case K::Paste:
        return "paste " + Escaped(text);
    case K::Key:
        return "key " + text;
    case K::Activate:
        return "activate";
    case K::Deactivate:
        return "deactivate";
    case K::HintPress:
        return "hint, then after " + sa + " ms press " + (b == 0 ? "the panel" : "element " + sb);
    case K::HintLeave:
        return "hint, then after " + sa + " ms leave";
    case K::Wait:
        return "wait " + sa + " ms";
    }
    // Reached only by a value outside the enum, since each case above returns.
    return "?";
}

std::string DescribeAll(const std::vector<SoakAction>& actions) {
    std::string out;
    for (size_t i = 0; i < actions.size(); ++i)
        out += "  " + std::to_string(i + 1) + ". " + actions[i].Describe() + "\n";
    return out;
}
