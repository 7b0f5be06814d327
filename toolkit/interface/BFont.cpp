/*
 * Keeps a font as family, size and face, and measures text by handing that description to
 * FontMetrics as a FontChoice. Family names pass through InternFamily, so the stored pointer stays
 * valid however often the font is copied. Null names, a zero face and sizes that are not positive
 * are replaced or ignored rather than stored. The three shared fonts are built at start-up and
 * published through const pointers.
 */
#include "toolkit/interface/BFont.h"

#include "toolkit/render/FontChoice.h"
#include "toolkit/render/FontMetrics.h"

#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace {

constexpr const char* kSansFamily = "Liberation Sans";
constexpr const char* kMonoFamily = "Liberation Mono";
constexpr float kDefaultSize = 10;

// Family names live as long as the program, so a BFont can keep a plain pointer and
// stay trivially copyable.
const char* InternFamily(const char* family) {
    if (family == nullptr || *family == '\0')
        return kSansFamily;
    if (std::strcmp(family, kSansFamily) == 0)
        return kSansFamily;
    if (std::strcmp(family, kMonoFamily) == 0)
        return kMonoFamily;
    // Set nodes do not move when others are inserted, and nothing is erased, so each returned
    // pointer stays good. A repeated name yields the entry already there. The lock covers
    // concurrent callers.
    static std::mutex lock;
    static std::set<std::string> names;
    std::lock_guard guard(lock);
    return names.insert(family).first->c_str();
}

BFont MakeFont(const char* family, uint16 face) {
    BFont font;
    font.SetFamilyAndStyle(family, nullptr);
    font.SetFace(face);
    return font;
}

const BFont sPlainFont = MakeFont(kSansFamily, B_REGULAR_FACE);
const BFont sBoldFont = MakeFont(kSansFamily, B_BOLD_FACE);
const BFont sFixedFont = MakeFont(kMonoFamily, B_REGULAR_FACE);

} // namespace

const BFont* be_plain_font = &sPlainFont;
const BFont* be_bold_font = &sBoldFont;
const BFont* be_fixed_font = &sFixedFont;

BFont::BFont() : fFamily(kSansFamily), fSize(kDefaultSize), fFace(B_REGULAR_FACE) {}

BFont::BFont(const BFont* font) : BFont() {
    if (font != nullptr)
        *this = *font;
}

void BFont::SetFamilyAndStyle(const char* family, const char* style) {
    if (family != nullptr)
        fFamily = InternFamily(family);
    if (style == nullptr)
        return;
    // The match is case-sensitive and by substring: "Bold Italic" gives 0x0020 | 0x0001 = 0x0021,
    // while "Regular" matches nothing and becomes B_REGULAR_FACE. The earlier face is replaced,
    // not extended.
    const bool bold = std::strstr(style, "Bold") != nullptr;
    const bool italic = std::strstr(style, "Italic") != nullptr || std::strstr(style, "Oblique");
    uint16 face = 0;
    if (bold)
        face |= B_BOLD_FACE;
    if (italic)
        face |= B_ITALIC_FACE;
    fFace = face != 0 ? face : uint16(B_REGULAR_FACE);
}

void BFont::SetSize(float size) {
    // Zero, negative and NaN sizes leave the old size in place.
    if (size > 0)
        fSize = size;
}

void BFont::SetFace(uint16 face) {
    fFace = face != 0 ? face : uint16(B_REGULAR_FACE);
}

FontChoice BFont::RenderSpec() const {
    FontChoice fontSpec;
    fontSpec.family = fFamily != nullptr ? fFamily : kSansFamily;
    fontSpec.size = fSize;
    fontSpec.bold = IsBold();
    return fontSpec;
}

void BFont::GetHeight(font_height* height) const {
    if (height == nullptr)
        return;
    FontMetrics::Heights metrics = FontMetrics::HeightsOf(RenderSpec());
    height->ascent = metrics.ascent;
    height->descent = metrics.descent;
    height->leading = metrics.leading;
}

float BFont::StringWidth(const char* string) const {
    if (string == nullptr)
        return 0;
    return FontMetrics::StringWidth(RenderSpec(), string, std::strlen(string));
}

float BFont::StringWidth(const char* string, int32 length) const {
    if (string == nullptr || length <= 0)
        return 0;
    // The length counts bytes and is an upper limit: "abc" with length 10 measures 3 bytes, and a
    // buffer without a terminator is not scanned past the length.
    return FontMetrics::StringWidth(RenderSpec(), string, strnlen(string, size_t(length)));
}

bool BFont::operator==(const BFont& other) const {
    const bool sameFamily =
        fFamily == other.fFamily || (fFamily != nullptr && other.fFamily != nullptr &&
                                     std::strcmp(fFamily, other.fFamily) == 0);
    return sameFamily && fSize == other.fSize && fFace == other.fFace;
}
