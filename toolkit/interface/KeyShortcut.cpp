/*
 * Reduces a key press to one character, preferring the message's Latin field over the typed bytes.
 */
#include "toolkit/interface/KeyShortcut.h"

#include "toolkit/app/BMessage.h"

#include <cctype>

char ShortcutCharacter(const BMessage* keyDown) {
    if (keyDown == nullptr)
        return 0;
    int32 latin = 0;
    if (keyDown->FindInt32("be:latin", &latin) == B_OK && latin > 0 && latin < 0x80)
        return char(latin);
    const char* bytes = nullptr;
    if (keyDown->FindString("bytes", &bytes) != B_OK || bytes == nullptr || bytes[0] == 0)
        return 0;
    // Made unsigned because tolower is undefined for negative values other than EOF.
    const unsigned char first = static_cast<unsigned char>(bytes[0]);
    return first < 0x80 ? char(std::tolower(first)) : char(first);
}
