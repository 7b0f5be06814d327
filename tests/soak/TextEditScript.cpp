/*
 * Decodes a byte string into edits and plays them on one BTextView, up to 400 of them. Run takes
 * an operation byte, lets the chosen case pull its arguments through Reader, and hands the view to
 * Check before the next step; the first complaint ends the run. Input that stops in the middle of
 * an operation reads on as zeros, so a script cut short still runs. The order in which a case
 * reads its arguments is the script format: changing it changes what existing scripts do.
 */
#include "tests/soak/TextEditScript.h"

#include "bench/AppProbe.h"
#include "toolkit/interface/BTextView.h"
#include "toolkit/support/InterfaceDefs.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Hands out the script's bytes; past the end everything reads as zero.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
    bool AtEnd() const { return fAt >= fSize; }
    uint8_t Byte() { return fAt < fSize ? fData[fAt++] : 0; }
    // Takes two bytes, high first, and reduces them to 0..limit-1: 0xff 0xff with limit 7 is 65535
    // % 7 = 1. Separate statements fix which byte is read first. A limit of zero or less consumes
    // nothing.
    int32 Number(int32 limit) {
        if (limit <= 0)
            return 0;
        const int32 high = Byte();
        const int32 low = Byte();
        return int32((high << 8 | low) % limit);
    }
    std::string Bytes() {
        // The length byte is read first: it moves fAt, which bounds the length.
        const size_t wanted = Byte();
        // Cuts a length that runs past the input to what is left: a length of 9 with 3 bytes
        // remaining yields 3.
        const size_t length = std::min<size_t>(wanted, fSize - std::min(fAt, fSize));
        std::string text(reinterpret_cast<const char*>(fData + fAt), length);
        fAt += length;
        return text;
    }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fAt = 0;
};

// Run picks by index, so the order is part of the script format: the bytes 7, 6 press Backspace.
// As the elements are chars, sizeof is also their count.
const char kKeys[] = {B_LEFT_ARROW, B_RIGHT_ARROW, B_UP_ARROW, B_DOWN_ARROW, B_HOME,
                      B_END,        B_BACKSPACE,   B_DELETE,   B_ENTER,      B_SPACE,
                      B_PAGE_UP,    B_PAGE_DOWN,   B_ESCAPE,   'a',          '\x7f'};

// A byte of the form 10xxxxxx continues a character. In c3 a9, offset 1 is no boundary, while the
// ends 0 and 2 pass without a byte being read.
bool OnBoundary(const std::string& text, int32 offset) {
    return offset <= 0 || offset >= int32(text.size()) ||
           (uint8_t(text[size_t(offset)]) & 0xc0) != 0x80;
}

} // namespace

std::string TextEditScript::Check(const BTextView& view) {
    const int32 length = view.TextLength();
    // Copies by length, not up to a terminator, so that an embedded NUL reaches the search below.
    const std::string text(view.Text(), size_t(std::max(length, 0)));
    if (text.find('\0') != std::string::npos)
        return "the text holds a NUL byte";
    if (!IsValidUtf8(text))
        return "the text is not well-formed UTF-8";
    int32 start = 0, end = 0;
    view.GetSelection(&start, &end);
    // OnBoundary accepts offsets outside the text, so this test has to catch them first.
    if (start < 0 || end < start || end > length)
        return "the selection " + std::to_string(start) + "-" + std::to_string(end) +
               " lies outside a text of " + std::to_string(length) + " bytes";
    if (!OnBoundary(text, start) || !OnBoundary(text, end))
        return "the selection splits a character";
    if (view.CountLines() < 1)
        return "the view has no line";
    return {};
}

std::string TextEditScript::Run(const uint8_t* data, size_t size) {
    BTextView view(BRect(0, 0, 199, 59), "fuzz", BRect(2, 2, 197, 57), B_FOLLOW_NONE, B_WILL_DRAW);
    Reader in(data, size);
    for (int step = 0; !in.AtEnd() && step < 400; ++step) {
        const uint8_t op = in.Byte() % 14;
        const int32 length = view.TextLength();
        switch (op) {
        case 0: {
            const std::string text = in.Bytes();
            view.SetText(text.c_str(), int32(text.size()));
            break;
        }
        case 1: {
            const std::string text = in.Bytes();
            view.Insert(text.c_str()); // ends at a NUL, as a C string does
            break;
        }
        case 2: {
            // Ranges from -1 to length + 1, one step outside the text at both ends: with 4 bytes
            // of text, Number(7) gives 0 to 6 and the offset is -1 to 5.
            const int32 offset = in.Number(length + 3) - 1;
            const std::string text = in.Bytes();
            view.Insert(offset, text.data(), int32(text.size()));
            break;
        }
        case 3:
            view.Delete();
            break;
        case 4: {
            // Read in a statement of its own, since C++ leaves the evaluation order of arguments
            // open and the first number has to be the start.
            const int32 from = in.Number(length + 3) - 1;
            view.Delete(from, in.Number(length + 3) - 1);
            break;
        }
        case 5: {
            const int32 from = in.Number(length + 3) - 1;
            view.Select(from, in.Number(length + 3) - 1);
            break;
        }
        case 6:
            view.SelectAll();
            break;
        case 7: {
            const char key = kKeys[in.Byte() % sizeof kKeys];
            view.KeyDown(&key, 1);
            break;
        }
        case 8: {
            // A typed character, whatever its bytes.
            const std::string bytes = in.Bytes().substr(0, 4);
            // The whole run is consumed even when only four bytes of it are typed, so the next
            // operation begins after it.
            if (!bytes.empty())
                view.KeyDown(bytes.data(), int32(bytes.size()));
            break;
        }
        case 9:
            // An even byte sets a limit of 0 to 63 from two more bytes; an odd one sets 1 << 30,
            // which lets later steps grow the text again.
            view.SetMaxBytes(in.Byte() % 2 == 0 ? in.Number(64) : 1 << 30);
            break;
        case 10:
            // Multiples of four make the view read-only, other bytes make it editable again.
            view.MakeEditable(in.Byte() % 4 != 0);
            break;
        case 11:
            view.SetWordWrap(in.Byte() % 2 == 0);
            break;
        case 12:
            view.SetAlignment(alignment(in.Byte() % 3));
            break;
        case 13: {
            // Hit-testing and caret geometry at arbitrary points and offsets.
            const BPoint point(float(in.Number(400)) - 100, float(in.Number(400)) - 100);
            const int32 offset = view.OffsetAt(point);
            // The end of the text is a valid answer, hence > and not >=.
            if (offset < 0 || offset > view.TextLength())
                return "OffsetAt gave " + std::to_string(offset);
            view.PointAt(in.Number(length + 3) - 1);
            break;
        }
        }
        const std::string error = Check(view);
        if (!error.empty())
            return error + " after operation " + std::to_string(step) + " (" + std::to_string(op) +
                   ")";
    }
    return {};
}
