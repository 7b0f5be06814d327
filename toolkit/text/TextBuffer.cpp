#include "toolkit/text/TextBuffer.h"

#include <algorithm>

namespace {

constexpr char kReplacement[] = "\xef\xbf\xbd"; // U+FFFD
// A text longer than this is given an eighth of its length to grow into.
constexpr size_t kRoomAbove = 1 << 20;
// Room a text keeps however short it gets; above it, it keeps at most four times its
// length.
constexpr size_t kGiveBackAbove = 64 << 10;

// The length of the well-formed character that starts at `s`, or 0 when the bytes there
// are ill-formed; `bad` then receives how many bytes form the longest valid-looking
// prefix, so that a broken sequence is replaced once and not byte by byte.
size_t CharacterLength(const uint8* s, size_t n, size_t* bad) {
    uint8 c = s[0];
    *bad = 1;
    if (c < 0x80)
        return 1;
    size_t len = 0;
    uint8 lo = 0x80, hi = 0xbf; // the range the second byte must fall in
    // 0xc0 and 0xc1 are left out because they could only start overlong forms of ASCII.
    if (c >= 0xc2 && c <= 0xdf) {
        len = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        len = 3;
        if (c == 0xe0)
            lo = 0xa0; // overlong below
        else if (c == 0xed)
            hi = 0x9f; // surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
        len = 4;
        if (c == 0xf0)
            lo = 0x90;
        else if (c == 0xf4)
            hi = 0x8f; // beyond U+10FFFF
    } else {
        return 0;
    }
    // For e2 82 41 the second byte passes and sets `bad` to 2, then 41 fails: the caller replaces
    // two bytes with one U+FFFD and reads 41 again as "A". A sequence cut off by the end of the
    // input fails in the same way.
    for (size_t k = 1; k < len; ++k) {
        if (k >= n)
            return 0;
        uint8 b = s[k];
        uint8 min = k == 1 ? lo : 0x80;
        uint8 max = k == 1 ? hi : 0xbf;
        if (b < min || b > max)
            return 0;
        *bad = k + 1;
    }
    return len;
}

// A control character that no line shows: NUL and the other C0 and C1 controls, and
// DEL. Tab, line feed and carriage return have a meaning in a text and stay.
bool IsControl(const uint8* s, size_t len) {
    if (len == 1)
        return (s[0] < 0x20 && s[0] != '\t' && s[0] != '\n' && s[0] != '\r') || s[0] == 0x7f;
    return len == 2 && s[0] == 0xc2 && s[1] < 0xa0; // U+0080 to U+009F
}

bool IsWordByte(char c) {
    auto u = static_cast<uint8>(c);
    // The unsigned copy matters: where char is signed, bytes from 0x80 up would compare as
    // negative.
    return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') ||
           (u >= 'a' && u <= 'z') || u == '_';
}

} // namespace

namespace {

// The offset of the first byte that Sanitize changes, or the size when there is none.
size_t FirstUnclean(const uint8* s, size_t n) {
    size_t i = 0;
    while (i < n) {
        if (s[i] >= 0x20 && s[i] < 0x7f) {
            ++i; // the common case, without a call
            continue;
        }
        size_t bad = 1;
        size_t len = CharacterLength(s + i, n - i, &bad);
        if (len == 0 || IsControl(s + i, len) || (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n'))
            return i;
        i += len;
    }
    return n;
}

} // namespace

std::string TextBuffer::Sanitize(std::string_view bytes) {
    std::string out;
    const auto* s = reinterpret_cast<const uint8*>(bytes.data());
    size_t n = bytes.size();
    size_t i = FirstUnclean(s, n);
    out.reserve(n);
    out.append(bytes.data(), i);
    while (i < n) {
        size_t bad = 1;
        size_t len = CharacterLength(s + i, n - i, &bad);
        if (len == 0) {
            out += kReplacement;
            i += bad;
        } else if (len == 1 && s[i] == '\r' && i + 1 < n && s[i + 1] == '\n') {
            ++i; // a line end written as CR LF is one line feed here
        } else if (IsControl(s + i, len)) {
            out += kReplacement;
            i += len;
        } else {
            out.append(bytes.data() + i, len);
            i += len;
        }
    }
    return out;
}

std::string TextBuffer::SanitizeOwned(std::string&& bytes) {
    if (FirstUnclean(reinterpret_cast<const uint8*>(bytes.data()), bytes.size()) == bytes.size())
        return std::move(bytes);
    return Sanitize(std::string_view(bytes));
}

void TextBuffer::SetText(std::string_view bytes) {
    // The limit is checked after cleaning because cleaning can lengthen the text: one bad byte
    // becomes the three of U+FFFD.
    fText = Sanitize(bytes);
    if (Length() > fMaxBytes)
        fText.resize(static_cast<size_t>(Clamp(fMaxBytes)));
    fCaret = fAnchor = Length();
}

std::string TextBuffer::SelectedText() const {
    return fText.substr(static_cast<size_t>(SelectionStart()),
                        static_cast<size_t>(SelectionEnd() - SelectionStart()));
}

int32 TextBuffer::Clamp(int32 offset) const {
    offset = std::clamp(offset, 0, Length());
    // In "é" (c3 a9) offset 1 goes back to 0. The end of the text is a boundary already and is not
    // looked up.
    while (offset > 0 && offset < Length() && IsContinuationByte(fText[size_t(offset)]))
        --offset;
    return offset;
}

int32 TextBuffer::NextCharacter(int32 offset) const {
    offset = Clamp(offset);
    if (offset >= Length())
        return Length();
    ++offset;
    while (offset < Length() && IsContinuationByte(fText[size_t(offset)]))
        ++offset;
    return offset;
}

int32 TextBuffer::PreviousCharacter(int32 offset) const {
    offset = Clamp(offset);
    if (offset <= 0)
        return 0;
    --offset;
    while (offset > 0 && IsContinuationByte(fText[size_t(offset)]))
        --offset;
    return offset;
}

int32 TextBuffer::LineStart(int32 offset) const {
    offset = Clamp(offset);
    if (offset == 0)
        return 0;
    // The search starts one byte before the offset, so a line feed at the offset itself still
    // belongs to this line: in "ab\ncd" offset 2 gives 0 and offset 3 gives 3. Offset 0 has
    // returned above, as 0 - 1 would wrap and search the whole text.
    size_t at = fText.rfind('\n', size_t(offset - 1));
    return at == std::string::npos ? 0 : int32(at + 1);
}

int32 TextBuffer::LineEnd(int32 offset) const {
    size_t at = fText.find('\n', size_t(Clamp(offset)));
    return at == std::string::npos ? Length() : int32(at);
}

void TextBuffer::WordAt(int32 offset, int32* start, int32* end) const {
    offset = Clamp(offset);
    int32 s = offset, e = offset;
    // In "say hi!" offset 5 gives 4 to 6, while offset 6 gives just the "!", 6 to 7. At the end of
    // the text the range is empty.
    if (offset < Length() && IsWordByte(fText[size_t(offset)])) {
        while (s > 0 && IsWordByte(fText[size_t(s - 1)]))
            --s;
        while (e < Length() && IsWordByte(fText[size_t(e)]))
            ++e;
        // Non-ASCII bytes all count as word bytes, so both ends are boundaries already.
    } else {
        e = NextCharacter(offset);
    }
    *start = s;
    *end = e;
}

void TextBuffer::Select(int32 anchor, int32 caret) {
    fAnchor = Clamp(anchor);
    fCaret = Clamp(caret);
}

void TextBuffer::MoveCaretTo(int32 offset, bool extend) {
    fCaret = Clamp(offset);
    if (!extend)
        fAnchor = fCaret;
}

void TextBuffer::MoveLeft(bool extend) {
    // Collapsing is the whole move: with 2 to 5 selected, the caret lands on 2, not 1.
    if (!extend && HasSelection())
        MoveCaretTo(SelectionStart(), false);
    else
        MoveCaretTo(PreviousCharacter(fCaret), extend);
}

void TextBuffer::MoveRight(bool extend) {
    if (!extend && HasSelection())
        MoveCaretTo(SelectionEnd(), false);
    else
        MoveCaretTo(NextCharacter(fCaret), extend);
}

void TextBuffer::MoveLineStart(bool extend) {
    MoveCaretTo(LineStart(fCaret), extend);
}

void TextBuffer::MoveLineEnd(bool extend) {
    MoveCaretTo(LineEnd(fCaret), extend);
}

std::string TextBuffer::Fit(std::string&& bytes) const {
    std::string clean = SanitizeOwned(std::move(bytes));
    size_t room = size_t(std::max(0, fMaxBytes - Length()));
    if (clean.size() > room) {
        size_t cut = room;
        while (cut > 0 && IsContinuationByte(clean[cut]))
            --cut;
        clean.resize(cut);
    }
    return clean;
}

int32 TextBuffer::Insert(int32 offset, std::string_view bytes) {
    return InsertOwned(offset, std::string(bytes));
}

int32 TextBuffer::InsertOwned(int32 offset, std::string&& bytes) {
    offset = Clamp(offset);
    std::string clean = Fit(std::move(bytes));
    if (clean.empty())
        return 0;
    auto n = int32(clean.size());
    // A long text gets room to grow beside it now, while it is copied in anyway: the
    // next key typed into it then costs no copy of the whole.
    const size_t size = fText.size() + clean.size();
    if (size > kRoomAbove && fText.capacity() < size)
        fText.reserve(size + size / 8);
    fText.insert(size_t(offset), clean);
    if (fCaret >= offset)
        fCaret += n;
    if (fAnchor >= offset)
        fAnchor += n;
    return n;
}

int32 TextBuffer::Erase(int32 from, int32 to) {
    from = Clamp(from);
    to = Clamp(to);
    if (to < from)
        std::swap(from, to);
    if (from == to)
        return 0;
    fText.erase(size_t(from), size_t(to - from));
    // A text that has lost most of its length gives the room back: a long paste deleted
    // or typed over leaves no megabytes behind in a field that now holds a word.
    if (fText.capacity() > kGiveBackAbove && fText.size() < fText.capacity() / 4)
        fText.shrink_to_fit();
    auto shift = [from, to](int32 p) { return p <= from ? p : p >= to ? p - (to - from) : from; };
    fCaret = shift(fCaret);
    fAnchor = shift(fAnchor);
    return to - from;
}

int32 TextBuffer::ReplaceSelection(std::string_view bytes) {
    return ReplaceSelectionOwned(std::string(bytes));
}

int32 TextBuffer::ReplaceSelectionOwned(std::string&& bytes) {
    int32 at = SelectionStart();
    Erase(at, SelectionEnd());
    fCaret = fAnchor = at;
    int32 n = InsertOwned(at, std::move(bytes));
    fCaret = fAnchor = at + n;
    return n;
}

void TextBuffer::DeletionRange(bool backward, int32* from, int32* to) const {
    int32 s = SelectionStart(), e = SelectionEnd();
    // At the start of the text going backward, or at its end going forward, the range stays empty
    // and the delete calls return false.
    if (s == e) {
        if (backward)
            s = PreviousCharacter(e);
        else
            e = NextCharacter(s);
    }
    *from = s;
    *to = e;
}

bool TextBuffer::DeleteBackward(int32* from, int32* to) {
    int32 s = 0, e = 0;
    DeletionRange(true, &s, &e);
    // The range is in offsets from before the erase, and it is filled in even when nothing is
    // removed.
    if (from)
        *from = s;
    if (to)
        *to = e;
    return Erase(s, e) > 0;
}

bool TextBuffer::DeleteForward(int32* from, int32* to) {
    int32 s = 0, e = 0;
    DeletionRange(false, &s, &e);
    if (from)
        *from = s;
    if (to)
        *to = e;
    return Erase(s, e) > 0;
}
