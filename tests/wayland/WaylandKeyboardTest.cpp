// What the compositor's keymap makes of key presses: text, key bytes, the Latin meaning
// that shortcuts match on, and Compose sequences.

#include "toolkit/display/wayland/WaylandKeyboard.h"
#include "toolkit/support/InterfaceDefs.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// A keymap as a compositor sends it, and the mask of a modifier in it.
struct Keymap {
    std::string text;
    // The deleter is xkbcommon's unref, so a Keymap can be moved but not copied.
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> map{nullptr, xkb_keymap_unref};

    // Turns an index into its bit: Shift has index 0, giving 1, and Control index 2, giving 4. The
    // map must not be null and must know the modifier, as an invalid index cannot be shifted by.
    uint32 Mask(const char* modifier) const {
        return 1u << xkb_keymap_mod_get_index(map.get(), modifier);
    }
};

// Yields a null map and empty text when xkbcommon cannot compile the layout, so tests check `map`
// before they use Mask.
Keymap MakeKeymap(const char* layout, const char* variant = "") {
    Keymap keymap;
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // Rules, model and options stay null, which lets xkbcommon take its defaults.
    xkb_rule_names names{};
    names.layout = layout;
    names.variant = variant;
    keymap.map.reset(xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    // The keymap holds its own reference to the context.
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
    uint32 group;         // the layout in use, for keymaps of more than one
    // An evdev code, as Wayland sends it; xkb's own keycodes are 8 higher.
    uint32 key;
    std::string bytes;
    // 0 when the key stands for no Latin character.
    char latin;
};

// GoogleTest finds this by argument type and prints the name in failure messages.
void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

class KeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTest, PressMakesBytesAndLatinCharacter) {
    const KeyCase& c = GetParam();
    Keymap keymap = MakeKeymap(c.layout, c.variant);
    ASSERT_TRUE(keymap.map) << "xkb-data has no layout " << c.layout;
    WaylandKeyboard keyboard;
    ASSERT_TRUE(keyboard.SetKeymap(keymap.text));
    // The modifier counts as held, with nothing latched or locked. For SecondLayoutInUse, group 1
    // of "us,ru" selects Russian: KEY_Q then types the two bytes d0 b9, while its Latin meaning is
    // still 'q'.
    keyboard.UpdateModifiers(c.modifier ? keymap.Mask(c.modifier) : 0, 0, 0, c.group);
    WaylandKeyboard::Press press = keyboard.KeyPressed(c.key);
    EXPECT_EQ(press.bytes, c.bytes);
    EXPECT_EQ(press.latin, c.latin);
}

// Key codes name positions, not letters: KEY_I is where Dvorak has "c", so both expected values
// are "c". The names become test names and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Layouts, KeyTest,
    ::testing::Values(
        KeyCase{"UsLetter", "us", "", nullptr, 0, KEY_C, "c", 'c'},
        KeyCase{"UsShiftedLetter", "us", "", XKB_MOD_NAME_SHIFT, 0, KEY_C, "C", 'c'},
        // A shortcut carries the key's character, not the control code xkb makes of it.
        KeyCase{"UsCtrlLetter", "us", "", XKB_MOD_NAME_CTRL, 0, KEY_C, "c", 'c'},
        KeyCase{"UsDigit", "us", "", nullptr, 0, KEY_1, "1", '1'},
        KeyCase{"RussianLetterHasLatinMeaning", "ru", "", nullptr, 0, KEY_C, "\xd1\x81", 'c'},
        KeyCase{"RussianCtrlLetter", "ru", "", XKB_MOD_NAME_CTRL, 0, KEY_C, "\xd1\x81", 'c'},
        // The Latin meaning comes from the keymap's own Latin layout when it has one.
        KeyCase{"SecondLayoutInUse", "us,ru", "", nullptr, 1, KEY_Q, "\xd0\xb9", 'q'},
        // A Latin layout of the user's own keeps its letters.
        KeyCase{"DvorakKeepsItsLetters", "us", "dvorak", XKB_MOD_NAME_CTRL, 0, KEY_I, "c", 'c'},
        KeyCase{"Tab", "us", "", nullptr, 0, KEY_TAB, std::string(1, char(B_TAB)), 0},
        KeyCase{"ShiftTab", "us", "", XKB_MOD_NAME_SHIFT, 0, KEY_TAB, std::string(1, char(B_TAB)),
                0},
        KeyCase{"Left", "us", "", nullptr, 0, KEY_LEFT, std::string(1, char(B_LEFT_ARROW)), 0},
        KeyCase{"BackSpace", "us", "", nullptr, 0, KEY_BACKSPACE, std::string(1, char(B_BACKSPACE)),
                0},
        KeyCase{"Enter", "us", "", nullptr, 0, KEY_ENTER, std::string(1, char(B_RETURN)), 0},
        KeyCase{"ModifierAloneMakesNoKey", "us", "", nullptr, 0, KEY_LEFTSHIFT, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WaylandKeyboardTest, ModifiersFollowTheCompositorsState) {
    Keymap keymap = MakeKeymap("us");
    ASSERT_TRUE(keymap.map);
    WaylandKeyboard keyboard;
    ASSERT_TRUE(keyboard.SetKeymap(keymap.text));
    EXPECT_EQ(keyboard.Modifiers(), 0u);
    keyboard.UpdateModifiers(keymap.Mask(XKB_MOD_NAME_CTRL) | keymap.Mask(XKB_MOD_NAME_SHIFT), 0, 0,
                             0);
    // Ctrl alone accounts for two of these bits, B_COMMAND_KEY and B_CONTROL_KEY.
    EXPECT_EQ(keyboard.Modifiers(), B_COMMAND_KEY | B_CONTROL_KEY | B_SHIFT_KEY);
    // Each update replaces the whole state: Ctrl and Shift are gone though no release was
    // reported. Caps Lock arrives in the third argument, the locked modifiers.
    keyboard.UpdateModifiers(0, 0, keymap.Mask(XKB_MOD_NAME_CAPS), 0);
    EXPECT_EQ(keyboard.Modifiers(), uint32(B_CAPS_LOCK));
    EXPECT_EQ(keyboard.KeyPressed(KEY_A).bytes, "A");
}

TEST(WaylandKeyboardTest, DeadKeyComposesWithTheNextKey) {
    if (access("/usr/share/X11/locale/en_US.UTF-8/Compose", R_OK) != 0)
        GTEST_SKIP() << "no Compose table for en_US.UTF-8 (libx11-data)";
    Keymap keymap = MakeKeymap("us", "intl");
    ASSERT_TRUE(keymap.map);
    WaylandKeyboard keyboard;
    // Naming the locale keeps the result independent of the environment the test runs in.
    keyboard.SetComposeLocale("en_US.UTF-8");
    ASSERT_TRUE(keyboard.SetKeymap(keymap.text));
    // In the "intl" variant the apostrophe is a dead acute accent, which types nothing until the
    // next key.
    WaylandKeyboard::Press dead = keyboard.KeyPressed(KEY_APOSTROPHE);
    EXPECT_EQ(dead.bytes, "");
    EXPECT_EQ(keyboard.KeyPressed(KEY_E).bytes, "\xc3\xa9");
    // The accent is used up by the first "e", whose two bytes are é in UTF-8, so a second one
    // comes out plain.
    EXPECT_EQ(keyboard.KeyPressed(KEY_E).bytes, "e");
}

TEST(WaylandKeyboardTest, BadKeymapKeepsThePreviousOne) {
    WaylandKeyboard keyboard;
    // Nothing was loaded before, so after the failure there is still no keymap, and a key press
    // yields no bytes rather than an error.
    EXPECT_FALSE(keyboard.SetKeymap("not a keymap"));
    EXPECT_FALSE(keyboard.HasKeymap());
    EXPECT_EQ(keyboard.KeyPressed(KEY_C).bytes, "");
    Keymap keymap = MakeKeymap("us");
    ASSERT_TRUE(keyboard.SetKeymap(keymap.text));
    // This text starts like a keymap but breaks off. The "c" below shows that the "us" keymap is
    // still in use.
    EXPECT_FALSE(keyboard.SetKeymap("xkb_keymap {"));
    EXPECT_EQ(keyboard.KeyPressed(KEY_C).bytes, "c");
}

} // namespace
