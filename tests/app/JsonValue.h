#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

// A parsed JSON document, enough to walk the shot tool's dump: objects, arrays, strings
// (with every escape decoded to UTF-8), numbers, booleans and null.
class JsonValue {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    // Parses a whole document; on malformed text returns null and says where in *error.
    static std::unique_ptr<JsonValue> Parse(const std::string& text, std::string* error);

    Type GetType() const { return fType; }
    bool IsObject() const { return fType == Type::Object; }
    bool IsArray() const { return fType == Type::Array; }
    bool IsString() const { return fType == Type::String; }

    const std::string& String() const { return fString; }
    double Number() const { return fNumber; }
    bool Bool() const { return fBool; }
    const std::vector<JsonValue>& Items() const { return fItems; }
    // The member with that key; null when this is no object or has no such member.
    const JsonValue* Find(const std::string& key) const;
    // A string member's text, or `fallback` when there is no such string.
    std::string StringAt(const std::string& key, const std::string& fallback = {}) const;

private:
    friend class JsonParser;

    Type fType = Type::Null;
    bool fBool = false;
    double fNumber = 0;
    std::string fString;
    std::vector<JsonValue> fItems;
    std::map<std::string, JsonValue> fMembers;
};
