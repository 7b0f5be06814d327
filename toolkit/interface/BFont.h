#pragma once

#include "toolkit/support/SupportDefs.h"

struct FontChoice;

struct font_height {
    float ascent = 0;
    float descent = 0;
    float leading = 0;
};

enum : uint16 {
    B_ITALIC_FACE = 0x0001,
    B_BOLD_FACE = 0x0020,
    B_REGULAR_FACE = 0x0040,
};

enum : uint32 {
    B_FONT_FAMILY_AND_STYLE = 0x00000001,
    B_FONT_SIZE = 0x00000002,
    B_FONT_FACE = 0x00000100,
    B_FONT_ALL = 0x000001ff,
};

// A font: family, size in pixels and face. Measurements equal what the painter draws.
class BFont {
public:
    BFont(); // the plain font
    BFont(const BFont& font) = default;
    explicit BFont(const BFont* font);
    BFont& operator=(const BFont& font) = default;

    void SetFamilyAndStyle(const char* family, const char* style);
    const char* Family() const { return fFamily; }
    void SetSize(float size);
    float Size() const { return fSize; }
    void SetFace(uint16 face);
    uint16 Face() const { return fFace; }
    bool IsBold() const { return (fFace & B_BOLD_FACE) != 0; }

    void GetHeight(font_height* height) const;
    float StringWidth(const char* string) const;
    float StringWidth(const char* string, int32 length) const;

    // The render layer's description of this font, which draws and measures it.
    FontChoice RenderSpec() const;

    bool operator==(const BFont& other) const;
    bool operator!=(const BFont& other) const { return !(*this == other); }

private:
    const char* fFamily; // a static string
    float fSize;
    uint16 fFace;
};

extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font;
