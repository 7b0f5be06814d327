/*
 * Builds the JSON text by appending to one string, so calls have to come in document order.
 * Everything that adds a value or a key first goes through BeforeValue, which settles the comma
 * from a flag kept for the innermost open container. The Begin calls push such a flag and the End
 * calls pop it, so each End must match an earlier Begin.
 */
#include "tools/JsonWriter.h"

#include <cmath>
#include <cstdio>

// A value right after a key takes no comma, as Key placed one before the name if it was needed. In
// [1,2] the first number finds the flag false and sets it; the second finds it true and writes the
// comma.
void JsonWriter::BeforeValue() {
    if (fAfterKey) {
        fAfterKey = false;
        return;
    }
    if (!fHasValue.empty()) {
        if (fHasValue.back())
            fText += ',';
        fHasValue.back() = true;
    }
}

void JsonWriter::BeginObject() {
    BeforeValue();
    fText += '{';
    fHasValue.push_back(false);
}

void JsonWriter::EndObject() {
    fText += '}';
    fHasValue.pop_back();
}

void JsonWriter::BeginArray() {
    BeforeValue();
    fText += '[';
    fHasValue.push_back(false);
}

void JsonWriter::EndArray() {
    fText += ']';
    fHasValue.pop_back();
}

void JsonWriter::Key(const char* name) {
    BeforeValue();
    WriteString(name != nullptr ? name : "");
    fText += ':';
    fAfterKey = true;
}

void JsonWriter::String(const char* text) {
    // Null makes its own BeforeValue call, so this path returns before the one below; two calls
    // would add a stray comma.
    if (text == nullptr) {
        Null();
        return;
    }
    BeforeValue();
    WriteString(text);
}

void JsonWriter::WriteString(const char* text) {
    fText += '"';
    for (const char* p = text; *p != '\0'; ++p) {
        // Unsigned, so that UTF-8 bytes from 0x80 up don't turn negative where char is signed and
        // get escaped as control characters.
        const unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
        case '"':
            fText += "\\\"";
            break;
        case '\\':
            fText += "\\\\";
            break;
        case '\n':
            fText += "\\n";
            break;
        case '\t':
            fText += "\\t";
            break;
        case '\r':
            fText += "\\r";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                fText += escaped;
            } else {
                fText += static_cast<char>(c);
            }
        }
    }
    fText += '"';
}

void JsonWriter::Number(double value) {
    BeforeValue();
    if (value == 0)
        value = 0; // no "-0"
    char buffer[32];
    // Whole numbers below 1e15 print in full and fit the buffer. Others keep six significant
    // digits, so 1234.5678 becomes 1234.57. JSON has no infinity or NaN, so those become null.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
    else if (std::isfinite(value))
        std::snprintf(buffer, sizeof buffer, "%.6g", value);
    else
        std::snprintf(buffer, sizeof buffer, "null");
    fText += buffer;
}

void JsonWriter::Bool(bool value) {
    BeforeValue();
    fText += value ? "true" : "false";
}

void JsonWriter::Null() {
    BeforeValue();
    fText += "null";
}
