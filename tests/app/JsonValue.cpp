/*
 * Turns JSON text into a tree of values by recursive descent and answers lookups in that tree. One
 * read offset is shared by the parsing steps: a value's first character picks the branch, objects
 * and arrays call back into value parsing for their contents, and a false result passes straight
 * up to the entry point. Callers get either the whole tree or null, since a partly filled one is
 * discarded.
 */
#include "tests/app/JsonValue.h"

#include <cstdlib>

class JsonParser {
public:
    explicit JsonParser(const std::string& text) : fText(text) {}

    // Blanks after the value are skipped before the end check, so a trailing newline passes while
    // "{} x" fails at offset 3. The offset reported is where reading stopped; *error stays
    // untouched on success.
    bool ParseDocument(JsonValue* value, std::string* error) {
        const bool ok = ParseValue(value) && (SkipBlanks(), fAt == fText.size());
        if (!ok && error != nullptr)
            *error = "malformed JSON at offset " + std::to_string(fAt);
        return ok;
    }

private:
    void SkipBlanks() {
        while (fAt < fText.size() && (fText[fAt] == ' ' || fText[fAt] == '\n' ||
                                      fText[fAt] == '\t' || fText[fAt] == '\r'))
            ++fAt;
    }

    bool Take(char c) {
        SkipBlanks();
        if (fAt < fText.size() && fText[fAt] == c) {
            ++fAt;
            return true;
        }
        return false;
    }

    // Compares at the offset without skipping blanks and moves only on a full match, so a failed
    // try leaves the next alternative the same starting point.
    bool TakeWord(const char* word) {
        const std::string w(word);
        if (fText.compare(fAt, w.size(), w) != 0)
            return false;
        fAt += w.size();
        return true;
    }

    // Expects a freshly made value: the null branch sets nothing and relies on the default type.
    bool ParseValue(JsonValue* value) {
        SkipBlanks();
        if (fAt >= fText.size())
            return false;
        const char c = fText[fAt];
        if (c == '{')
            return ParseObject(value);
        if (c == '[')
            return ParseArray(value);
        if (c == '"') {
            value->fType = JsonValue::Type::String;
            return ParseString(&value->fString);
        }
        if (TakeWord("true") || TakeWord("false")) {
            value->fType = JsonValue::Type::Bool;
            // c was read before TakeWord moved the offset, so it still tells true from false.
            value->fBool = c == 't';
            return true;
        }
        if (TakeWord("null"))
            return true;
        const char* start = fText.c_str() + fAt;
        char* end = nullptr;
        value->fNumber = std::strtod(start, &end);
        // strtod leaves end at start when it finds no number, which also rejects a stray ']' or
        // '}'.
        if (end == start)
            return false;
        value->fType = JsonValue::Type::Number;
        fAt += size_t(end - start);
        return true;
    }

    bool ParseObject(JsonValue* value) {
        value->fType = JsonValue::Type::Object;
        Take('{');
        if (Take('}'))
            return true;
        do {
            std::string key;
            JsonValue member;
            // ParseString wants the quote right at the offset and skips no blanks itself.
            SkipBlanks();
            if (!ParseString(&key) || !Take(':') || !ParseValue(&member))
                return false;
            // A repeated key overwrites the earlier member, so the last one wins.
            value->fMembers[key] = std::move(member);
        } while (Take(','));
        return Take('}');
    }

    bool ParseArray(JsonValue* value) {
        value->fType = JsonValue::Type::Array;
        Take('[');
        if (Take(']'))
            return true;
        do {
            // The item is parsed in place; nested arrays grow their own vectors, so this pointer
            // holds until the call returns.
            value->fItems.emplace_back();
            if (!ParseValue(&value->fItems.back()))
                return false;
        } while (Take(','));
        return Take(']');
    }

    // Four hex digits reach at most 0xffff, so three bytes are enough. For example 0xb3 becomes
    // 0xc2 0xb3.
    static void AppendUtf8(std::string* out, unsigned code) {
        if (code < 0x80) {
            *out += char(code);
        } else if (code < 0x800) {
            *out += char(0xc0 | (code >> 6));
            *out += char(0x80 | (code & 0x3f));
        } else {
            *out += char(0xe0 | (code >> 12));
            *out += char(0x80 | ((code >> 6) & 0x3f));
            *out += char(0x80 | (code & 0x3f));
        }
    }

    // Appends to *out, which must start empty. Running out of text before the closing quote is a
    // failure.
    bool ParseString(std::string* out) {
        if (fAt >= fText.size() || fText[fAt] != '"')
            return false;
        ++fAt;
        while (fAt < fText.size()) {
            const char c = fText[fAt++];
            if (c == '"')
                return true;
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (fAt >= fText.size())
                return false;
            switch (const char e = fText[fAt++]) {
            case 'n':
                *out += '\n';
                break;
            case 't':
                *out += '\t';
                break;
            case 'r':
                *out += '\r';
                break;
            case 'b':
                *out += '\b';
                break;
            case 'f':
                *out += '\f';
                break;
            case 'u': {
                if (fAt + 4 > fText.size())
                    return false;
                char* end = nullptr;
                const std::string digits = fText.substr(fAt, 4);
                const unsigned long code = std::strtoul(digits.c_str(), &end, 16);
                // Conversion must use up all four characters: "12G4" stops after two and fails.
                if (end != digits.c_str() + 4)
                    return false;
                AppendUtf8(out, unsigned(code));
                fAt += 4;
                break;
            }
            default:
                *out += e; // \" \\ \/
            }
        }
        return false;
    }

    // Held by reference, so the text must outlive the parser.
    const std::string& fText;
    size_t fAt = 0;
};

std::unique_ptr<JsonValue> JsonValue::Parse(const std::string& text, std::string* error) {
    auto value = std::make_unique<JsonValue>();
    if (!JsonParser(text).ParseDocument(value.get(), error))
        return nullptr;
    return value;
}

// The pointer belongs to this value's map and lasts no longer than it.
const JsonValue* JsonValue::Find(const std::string& key) const {
    auto found = fMembers.find(key);
    return found != fMembers.end() ? &found->second : nullptr;
}

std::string JsonValue::StringAt(const std::string& key, const std::string& fallback) const {
    const JsonValue* member = Find(key);
    return member != nullptr && member->IsString() ? member->String() : fallback;
}
