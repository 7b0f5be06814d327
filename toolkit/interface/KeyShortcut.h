#pragma once

class BMessage;

// The character a key press stands for in a shortcut: the key's Latin letter or digit,
// lower case ("be:latin", filled by the display from the active layout, or from the US
// layout where the active one has no Latin letter there), else the lower-cased first
// byte the key typed. So Ctrl plus the key where C sits
// copies on a Russian layout as it does on an English one. 0 for a null message or a
// key with no bytes.
char ShortcutCharacter(const BMessage* keyDown);
