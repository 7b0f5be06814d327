/*
 * Draws random user actions from one seeded engine. Next() picks a kind by weight and then draws
 * the numbers or text that kind needs, with SomeText() building strings from the word tables;
 * Take() repeats that. Each draw advances the shared engine, so adding, removing or reordering one
 * changes what a seed gives from there on.
 */
#include "tests/soak/SoakGenerator.h"

#include "toolkit/display/headless/HeadlessDisplay.h"

#include <array>

namespace {

// Content size of the main window.
constexpr int kWindowWidth = 788;
constexpr int kWindowHeight = 549;
// The panel fills the upper part of the window, the data box the lower.
constexpr int kPanelBottom = 365;

const char* const kKeyNames[] = {
    "Tab",         "Shift+Tab",  "Enter",     "BackSpace", "Delete",     "Left",   "Right",
    "Up",          "Down",       "Home",      "End",       "Space",      "Escape", "PageUp",
    "PageDown",    "Insert",     "Ctrl+A",    "Ctrl+C",    "Ctrl+X",     "Ctrl+V", "Shift+Left",
    "Shift+Right", "Shift+Home", "Shift+End", "Shift+Up",  "Shift+Down", "Ctrl+Z",
};

// One entry is split into two literals because the letters of "abc" are hex digits and would be
// read as part of the escape before them.
const char* const kWords[] = {
    "a",
    "Helium",
    "1s(2)",
    "0,1787",
    "N/A",
    "  ",
    "hello world",
    "\xc3\xbc\xc3\x9f",
    "\xe2\x82\xac 5",
    "\xf0\x9f\x98\x80",
    "\xe2\x80\x8f"
    "abc",
    "x\ty",
    "line\nbreak",
    "1234567890",
};

// Byte strings that are not UTF-8, or that hold bytes a text field should not keep.
const char* const kBadWords[] = {
    "\xff",
    "\xc3",
    "\xe2\x82",
    "\xed\xa0\x80",
    "\xc0\xaf",
    "\xf8\x88\x80\x80\x80",
    "\xf4\x90\x80\x80",
    "\x80\x80",
    "ab\xfe"
    "cd",
    "\x1b[31m",
    "\x7f",
};

} // namespace

SoakGenerator::SoakGenerator(uint64_t seed, bool badText) : fRandom(seed), fBadText(badText) {
    // Keeps the names that the headless display can parse and drops the parsed bytes and
    // modifiers. At least one must pass, since Next() picks an index from 0 to size - 1.
    for (const char* name : kKeyNames) {
        std::string bytes;
        uint32 modifiers = 0;
        if (HeadlessDisplay::ParseKeyName(name, &bytes, &modifiers))
            fKeys.push_back(name);
    }
}

// The distribution is made anew for each call, so fRandom holds all the state. low must not exceed
// high.
int SoakGenerator::Uniform(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(fRandom);
}

std::string SoakGenerator::SomeText() {
    std::string text;
    const int pieces = Uniform(1, 3);
    for (int i = 0; i < pieces; ++i) {
        // With bad text, 30 picks in 100 give a bad string, 10 give NUL bytes, 50 a word and 10 a
        // long run. Without it the first 90 all give words.
        const int pick = Uniform(0, 99);
        if (fBadText && pick < 30) {
            text += kBadWords[Uniform(0, int(std::size(kBadWords)) - 1)];
        } else if (fBadText && pick < 40) {
            text += std::string(size_t(Uniform(1, 3)), '\0');
        } else if (pick < 90) {
            text += kWords[Uniform(0, int(std::size(kWords)) - 1)];
        } else {
            // A long line; short where megabytes are about, since every key then lays
            // out a long text (atomarium-soak --bad-text-timing measures that).
            text += std::string(size_t(fBadText ? Uniform(20, 40) : Uniform(50, 300)),
                                char('a' + Uniform(0, 25)));
        }
    }
    return text;
}

SoakAction SoakGenerator::Next() {
    using K = SoakAction::Kind;
    SoakAction action;
    // The limits below are cumulative: a kind's share is its limit minus the one before, so Push
    // gets 30 - 14 = 16 in 100.
    const int pick = Uniform(0, 99);
    if (pick < 14) {
        action.kind = K::Glide;
        action.a = Uniform(0, kWindowWidth - 1);
        const int area = Uniform(0, 2);
        // The third area reaches 20 pixels above and below the window, so the pointer also leaves
        // it.
        action.b = area == 0   ? Uniform(0, kPanelBottom)
                   : area == 1 ? Uniform(kPanelBottom, kWindowHeight - 1)
                               : Uniform(-20, kWindowHeight + 20);
        action.c = Uniform(1, 8);
    } else if (pick < 30) {
        action.kind = K::Push;
        const int which = Uniform(0, 9);
        // Ordinals 1 and 2 get four picks in ten each; the other 110 share the rest.
        action.a = which < 4 ? 1 : which < 8 ? 2 : Uniform(3, 112);
    } else if (pick < 39) {
        action.kind = K::ClickTab;
        action.a = Uniform(0, 4);
    } else if (pick < 49) {
        action.kind = K::ClickField;
        action.a = Uniform(0, 99);
    } else if (pick < 52) {
        action.kind = K::ClickAbout;
    } else if (pick < 57) {
        action.kind = K::AnswerAlert;
        action.a = Uniform(0, 2);
    } else if (pick < 69) {
        action.kind = K::Type;
        action.text = SomeText();
    } else if (pick < 72) {
        action.kind = K::Paste;
        action.text = SomeText();
        // fBadText is tested first, so without it no extra number is drawn.
        if (fBadText && Uniform(0, 9) == 0) {
            // A megabyte in long lines, sometimes in one line.
            const bool oneLine = Uniform(0, 1) == 0;
            std::string big;
            big.reserve(1 << 20);
            while (big.size() < (1u << 20)) {
                big += "Helium \xc3\xbc\xe2\x82\xac ";
                // Each piece has 13 bytes, so the size falls into this 12-byte window at most once
                // per 4000 bytes. The first line feed comes after 308 pieces, at 4004 bytes.
                if (!oneLine && big.size() % 4000 < 12)
                    big += '\n';
            }
            action.text = big;
        }
    } else if (pick < 88) {
        action.kind = K::Key;
        action.text = fKeys[size_t(Uniform(0, int(fKeys.size()) - 1))];
    } else if (pick < 91) {
        action.kind = K::Activate;
    } else if (pick < 93) {
        action.kind = K::Deactivate;
    } else if (pick < 95) {
        action.kind = K::HintPress;
        action.a = Uniform(0, 160);
        action.b = Uniform(0, 2) == 0 ? 0 : Uniform(1, 3);
    } else if (pick < 97) {
        action.kind = K::HintLeave;
        action.a = Uniform(140, 320);
    } else {
        action.kind = K::Wait;
        action.a = Uniform(0, 40);
    }
    return action;
}

std::vector<SoakAction> SoakGenerator::Take(size_t count) {
    std::vector<SoakAction> actions;
    actions.reserve(count);
    for (size_t i = 0; i < count; ++i)
        actions.push_back(Next());
    return actions;
}
