// What a keymap makes of key presses through the translator both native displays use:
// text, key bytes, the Latin meaning that shortcuts match on, and Compose sequences.

#include "toolkit/display/XkbKeyboard.h"
#include "toolkit/support/InterfaceDefs.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// XKB's key code of an evdev one.
constexpr uint32 Code(uint32 evdev) {
    return evdev + 8;
}

// A keymap in its text form, as a compositor sends it, and the mask of a modifier in it.
struct Keymap {
    std::string text;
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> map{nullptr, xkb_keymap_unref};

    uint32 Mask(const char* modifier) const {
        return 1u << xkb_keymap_mod_get_index(map.get(), modifier);
    }
};

Keymap MakeKeymap(const char* layout, const char* variant = "") {
    Keymap keymap;
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_rule_names names{};
    names.layout = layout;
    names.variant = variant;
    keymap.map.reset(xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    xkb_context_unref(context);
    if (keymap.map) {
        char* text = xkb_keymap_get_as_string(keymap.map.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
        keymap.text = text;
        std::free(text);
    }
    return keymap;
}

struct KeyCase {
    const char* name;
    const char* layout;
    const char* variant;
    const char* modifier; // held, or null
    const char* second;   // another held, or null
    uint32 group;         // the layout in use, for keymaps of more than one
    uint32 key;
    std::string bytes;
    char latin;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

class KeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTest, PressMakesBytesAndLatinCharacter) {
    const KeyCase& c = GetParam();
    Keymap keymap = MakeKeymap(c.layout, c.variant);
    ASSERT_TRUE(keymap.map) << "xkb-data has no layout " << c.layout;
    XkbKeyboard keyboard;
    ASSERT_TRUE(keyboard.SetKeymapText(keymap.text));
    uint32 mask = 0;
    for (const char* modifier : {c.modifier, c.second})
        if (modifier)
            mask |= keymap.Mask(modifier);
    keyboard.UpdateModifiers(mask, 0, 0, c.group);
    XkbKeyboard::Press press = keyboard.KeyPressed(Code(c.key));
    EXPECT_EQ(press.bytes, c.bytes);
    EXPECT_EQ(press.latin, c.latin);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, KeyTest,
    ::testing::Values(
        KeyCase{"UsLetter", "us", "", nullptr, nullptr, 0, KEY_C, "c", 'c'},
        KeyCase{"UsShiftedLetter", "us", "", XKB_MOD_NAME_SHIFT, nullptr, 0, KEY_C, "C", 'c'},
        // A shortcut carries the key's character, not the control code xkb makes of it.
        KeyCase{"UsCtrlLetter", "us", "", XKB_MOD_NAME_CTRL, nullptr, 0, KEY_C, "c", 'c'},
        // Shift's effect stays with Ctrl held, as without it.
        KeyCase{"UsCtrlShiftLetter", "us", "", XKB_MOD_NAME_CTRL, XKB_MOD_NAME_SHIFT, 0, KEY_A, "A",
                'a'},
        KeyCase{"UsAltLetter", "us", "", XKB_MOD_NAME_ALT, nullptr, 0, KEY_X, "x", 'x'},
        KeyCase{"UsDigit", "us", "", nullptr, nullptr, 0, KEY_1, "1", '1'},
        KeyCase{"RussianLetterHasLatinMeaning", "ru", "", nullptr, nullptr, 0, KEY_C, "\xd1\x81",
                'c'},
        KeyCase{"RussianCtrlLetter", "ru", "", XKB_MOD_NAME_CTRL, nullptr, 0, KEY_C, "\xd1\x81",
                'c'},
        KeyCase{"RussianCtrlShiftLetter", "ru", "", XKB_MOD_NAME_CTRL, XKB_MOD_NAME_SHIFT, 0, KEY_C,
                "\xd0\xa1", 'c'},
        // The Latin meaning comes from the keymap's own Latin layout when it has one.
        KeyCase{"SecondLayoutInUse", "us,ru", "", nullptr, nullptr, 1, KEY_Q, "\xd0\xb9", 'q'},
        // A Latin layout of the user's own keeps its letters.
        KeyCase{"DvorakKeepsItsLetters", "us", "dvorak", XKB_MOD_NAME_CTRL, nullptr, 0, KEY_I, "c",
                'c'},
        KeyCase{"Tab", "us", "", nullptr, nullptr, 0, KEY_TAB, std::string(1, char(B_TAB)), 0},
        KeyCase{"ShiftTab", "us", "", XKB_MOD_NAME_SHIFT, nullptr, 0, KEY_TAB,
                std::string(1, char(B_TAB)), 0},
        KeyCase{"Left", "us", "", nullptr, nullptr, 0, KEY_LEFT, std::string(1, char(B_LEFT_ARROW)),
                0},
        KeyCase{"BackSpace", "us", "", nullptr, nullptr, 0, KEY_BACKSPACE,
                std::string(1, char(B_BACKSPACE)), 0},
        KeyCase{"Enter", "us", "", nullptr, nullptr, 0, KEY_ENTER, std::string(1, char(B_RETURN)),
                0},
        KeyCase{"ModifierAloneMakesNoKey", "us", "", nullptr, nullptr, 0, KEY_LEFTSHIFT, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XkbKeyboardTest, ModifiersFollowTheCompositorsState) {
    Keymap keymap = MakeKeymap("us");
    ASSERT_TRUE(keymap.map);
    XkbKeyboard keyboard;
    ASSERT_TRUE(keyboard.SetKeymapText(keymap.text));
    EXPECT_EQ(keyboard.Modifiers(), 0u);
    keyboard.UpdateModifiers(keymap.Mask(XKB_MOD_NAME_CTRL) | keymap.Mask(XKB_MOD_NAME_SHIFT), 0, 0,
                             0);
    EXPECT_EQ(keyboard.Modifiers(), B_COMMAND_KEY | B_CONTROL_KEY | B_SHIFT_KEY);
    keyboard.UpdateModifiers(0, 0, keymap.Mask(XKB_MOD_NAME_CAPS), 0);
    EXPECT_EQ(keyboard.Modifiers(), uint32(B_CAPS_LOCK));
    EXPECT_EQ(keyboard.KeyPressed(Code(KEY_A)).bytes, "A");
}

TEST(XkbKeyboardTest, DeadKeyComposesWithTheNextKey) {
    if (access("/usr/share/X11/locale/en_US.UTF-8/Compose", R_OK) != 0)
        GTEST_SKIP() << "no Compose table for en_US.UTF-8 (libx11-data)";
    Keymap keymap = MakeKeymap("us", "intl");
    ASSERT_TRUE(keymap.map);
    XkbKeyboard keyboard;
    keyboard.SetComposeLocale("en_US.UTF-8");
    ASSERT_TRUE(keyboard.SetKeymapText(keymap.text));
    XkbKeyboard::Press dead = keyboard.KeyPressed(Code(KEY_APOSTROPHE));
    EXPECT_EQ(dead.bytes, "");
    XkbKeyboard::Press composed = keyboard.KeyPressed(Code(KEY_E));
    EXPECT_EQ(composed.bytes, "\xc3\xa9");
    EXPECT_EQ(composed.latin, 0); // composed text has no Latin meaning
    EXPECT_EQ(keyboard.KeyPressed(Code(KEY_E)).bytes, "e");
}

TEST(XkbKeyboardTest, BadKeymapKeepsThePreviousOne) {
    XkbKeyboard keyboard;
    EXPECT_FALSE(keyboard.SetKeymapText("not a keymap"));
    EXPECT_FALSE(keyboard.HasKeymap());
    EXPECT_EQ(keyboard.KeyPressed(Code(KEY_C)).bytes, "");
    Keymap keymap = MakeKeymap("us");
    ASSERT_TRUE(keyboard.SetKeymapText(keymap.text));
    EXPECT_FALSE(keyboard.SetKeymapText("xkb_keymap {"));
    EXPECT_EQ(keyboard.KeyPressed(Code(KEY_C)).bytes, "c");
}

} // namespace
