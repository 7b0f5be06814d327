/*
 * Builds the message that ends a launcher's startup feedback and sends it as X client messages.
 * RemoveMessage checks and quotes the id, and Send passes a finished message through Pieces and
 * sends one event for each piece, in order.
 */
#include "toolkit/display/x11/X11StartupNotice.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>

namespace x11_startup {

namespace {

// Whether `text` is well-formed UTF-8: no stray continuation byte, no overlong form, no
// surrogate and nothing beyond U+10FFFF.
bool IsUtf8(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = s[i];
        size_t length = 0;
        // The smallest code point that needs this length; a lower one is an overlong form. C0 80
        // decodes to 0, below 0x80, and is refused.
        unsigned long code = 0, least = 0;
        if (b < 0x80) {
            i++;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            length = 2, code = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3, code = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4, code = b & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // The sequence would run past the end of the text.
        if (n - i < length)
            return false;
        for (size_t k = 1; k < length; k++) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

} // namespace

std::string RemoveMessage(const std::string& id) {
    if (id.empty() || !IsUtf8(id))
        return {};
    std::string message = "remove: ID=\"";
    for (char ch : id) {
        // Going byte by byte is enough: in UTF-8 the bytes of a longer character are 0x80 or
        // above, so none looks like a quote or backslash.
        if (ch == '"' || ch == '\\')
            message += '\\';
        message += ch;
    }
    message += '"';
    return message;
}

std::vector<std::array<char, 20>> Pieces(const std::string& message) {
    std::vector<std::array<char, 20>> pieces;
    // With 19 bytes the null still fits in one piece; with 20 the total is 21, and a second piece
    // of nulls alone follows.
    const size_t total = message.size() + 1; // the terminating null
    for (size_t at = 0; at < total; at += 20) {
        std::array<char, 20> piece{};
        if (at < message.size())
            std::memcpy(piece.data(), message.data() + at,
                        std::min<size_t>(20, message.size() - at));
        pieces.push_back(piece);
    }
    return pieces;
}

void Send(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t begin,
          xcb_atom_t more, const std::string& message) {
    bool first = true;
    for (const std::array<char, 20>& piece : Pieces(message)) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = window;
        event.type = first ? begin : more;
        std::memcpy(event.data.data8, piece.data(), piece.size());
        // The event mask makes the server deliver this to the clients that watch the root window's
        // property changes. The request is only buffered here, so the connection must be flushed
        // afterwards.
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
        first = false;
    }
}

} // namespace x11_startup
