#pragma once

#include <string>
#include <vector>

// Writes one JSON document into a string, with commas and nesting kept track of. UTF-8
// text passes through as it is; quotes, backslashes and control characters are escaped.
class JsonWriter {
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The name of the next value inside an object.
    void Key(const char* name);

    void String(const char* text); // null writes null
    void Number(double value);     // whole numbers without a fraction
    void Bool(bool value);
    void Null();

    const std::string& Text() const { return fText; }

private:
    void BeforeValue();
    void WriteString(const char* text);

    std::string fText;
    // One entry per open object or array: whether it holds a value yet.
    std::vector<bool> fHasValue;
    bool fAfterKey = false;
};
