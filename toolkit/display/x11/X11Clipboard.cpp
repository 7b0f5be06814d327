/*
 * Moves text between this program and other X clients through one selection. A fetch starts in
 * Request, which queues the callback and lets Convert ask the owner; OnSelectionNotify then takes
 * the whole answer or switches to collecting chunks in OnPropertyNotify, and Finish hands the
 * result to the queued callbacks. Serving starts in OnSelectionRequest, which writes the text into
 * the requestor's property or records a transfer that OnPropertyNotify advances through SendChunk.
 * The fetch stage and the list of transfers are independent, so both directions can run at once.
 * The caller has to run Expire when NextDeadline falls due, or a silent peer would hold its fetch
 * or transfer open.
 */
#include "toolkit/display/x11/X11Clipboard.h"

#include "toolkit/kernel/SystemTime.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Latin-1 codes equal the first 256 Unicode code points, so each byte from 0x80 up becomes exactly
// two: 0xe9 gives 0xc0 | 3 = 0xc3 and 0x80 | 0x29 = 0xa9.
std::string Latin1ToUtf8(const char* data, size_t size) {
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < size; i++) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xc0 | (c >> 6));
            out += char(0x80 | (c & 0x3f));
        }
    }
    return out;
}

// Characters outside Latin-1 become '?'; a stray byte is taken as Latin-1 itself.
std::string Utf8ToLatin1(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += char(c);
            i++;
        } else if ((c >> 5) == 0x6 && i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) >> 6) == 0x2) {
            // Five bits of the lead byte and six of the next: 0xc3 0xa9 gives 0xe9, which fits,
            // while 0xc4 0x80 gives 0x100 and becomes '?'.
            const uint32 cp = (uint32(c & 0x1f) << 6) | (uint8(text[i + 1]) & 0x3f);
            out += cp < 0x100 ? char(cp) : '?';
            i += 2;
        } else {
            // A three- or four-byte sequence collapses into one '?', so 0xe2 0x82 0xac yields a
            // single character. The step is cut to the bytes left, which keeps a sequence
            // truncated at the end from running past the text.
            size_t n = (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 1;
            out += n == 1 ? char(c) : '?';
            i += std::min(n, text.size() - i);
        }
    }
    return out;
}

} // namespace

// The 1024 bytes taken off leave room for the request's header beside the data, and the test
// before the subtraction keeps it from wrapping. A limit of 262140 gives chunks of 261116 bytes;
// one of 16 MiB is held to 262144.
X11Clipboard::X11Clipboard(xcb_connection_t* connection, const X11Atoms& atoms, xcb_window_t window,
                           size_t maxRequestBytes, xcb_atom_t selection, xcb_atom_t property)
    : fConnection(connection), fAtoms(atoms), fWindow(window),
      fChunk(std::clamp<size_t>(maxRequestBytes > 1024 ? maxRequestBytes - 1024 : 4096, 4096,
                                256 * 1024)),
      fSelection(selection), fProperty(property) {}

void X11Clipboard::SetText(const std::string& text, xcb_timestamp_t time) {
    // A new string each time, never a change to the old one: transfers still running share the
    // earlier text and go on sending it unmixed.
    fText = std::make_shared<const std::string>(text);
    fOwned = true;
    xcb_set_selection_owner(fConnection, fWindow, fSelection, time);
}

std::optional<std::string> X11Clipboard::OwnedText() const {
    if (!fOwned || !fText)
        return std::nullopt;
    return *fText;
}

// May call `done` before returning, and waits for a server round trip when the program believes it
// owns the selection.
void X11Clipboard::Request(Done done, bigtime_t now) {
    if (fOwned) {
        // Another program may have taken the selection a moment ago, its notice still on
        // the way: the server knows. It answers at once; the other program is not asked.
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            fConnection, xcb_get_selection_owner(fConnection, fSelection), nullptr);
        // Without a reply nothing is known, so the ownership recorded here stands.
        if (owner && owner->owner != fWindow) {
            fOwned = false;
            fText.reset();
        }
        std::free(owner);
    }
    if (fOwned) {
        // Empty text is reported as no text, just as a fetched empty answer is.
        if (fText && !fText->empty())
            done(*fText);
        else
            done(std::nullopt);
        return;
    }
    // Queued before the stage is tested: a request that finds a fetch running only joins it and
    // does not extend its deadline.
    fWaiting.push_back(std::move(done));
    if (fStage == Stage::Idle)
        Convert(fAtoms.UTF8_STRING, now);
}

// Starts a fetch or its second attempt; the waiting callbacks stay queued across both. Each
// attempt gets a full kPatience, so a refusal followed by silence can take nearly two seconds in
// all.
void X11Clipboard::Convert(xcb_atom_t target, bigtime_t now) {
    fStage = Stage::Converting;
    fTarget = target;
    fDeadline = now + kPatience;
    fIncoming.clear();
    // Clears what an earlier answer may have left, so that it cannot be read as the answer to this
    // conversion.
    xcb_delete_property(fConnection, fWindow, fProperty);
    xcb_convert_selection(fConnection, fWindow, fSelection, target, fProperty, XCB_CURRENT_TIME);
    xcb_flush(fConnection);
}

// The stage is reset and the queue swapped out before any callback runs. A callback may therefore
// call Request again: it starts a new fetch and does not alter the list being walked.
void X11Clipboard::Finish(std::optional<std::string> text) {
    fStage = Stage::Idle;
    fDeadline = 0;
    fIncoming.clear();
    fIncoming.shrink_to_fit();
    std::vector<Done> waiting;
    waiting.swap(fWaiting);
    for (Done& done : waiting)
        done(text);
}

// Waits for the server's reply, which the caller must free. The length counts units of four bytes,
// so 0x1fffffff allows just under 2 GiB; the server deletes a property only when the read reached
// its end.
xcb_get_property_reply_t* X11Clipboard::TakeIncoming() {
    // Reading it deletes it, which tells an owner sending in chunks to send the next.
    return xcb_get_property_reply(fConnection,
                                  xcb_get_property(fConnection, 1, fWindow, fProperty,
                                                   XCB_GET_PROPERTY_TYPE_ANY, 0, 0x1fffffff),
                                  nullptr);
}

void X11Clipboard::OnSelectionNotify(const xcb_selection_notify_event_t* event, bigtime_t now) {
    // After Expire the stage is Idle, so an answer that comes then is dropped here.
    if (fStage != Stage::Converting || event->requestor != fWindow ||
        event->selection != fSelection)
        return;
    // The owner refused this target. The retry changes fTarget, so a second refusal ends the fetch
    // instead of looping.
    if (event->property == XCB_ATOM_NONE) {
        // An owner of old may offer only Latin-1.
        if (fTarget == fAtoms.UTF8_STRING)
            Convert(XCB_ATOM_STRING, now);
        else
            Finish(std::nullopt);
        return;
    }
    xcb_get_property_reply_t* reply = TakeIncoming();
    if (!reply) {
        Finish(std::nullopt);
        return;
    }
    if (reply->type == fAtoms.INCR) {
        // The owner sends the text in chunks, each after this property was deleted.
        fStage = Stage::Incremental;
        fDeadline = now + kPatience;
        if (xcb_get_property_value_length(reply) >= 4) {
            // The announced size serves only to reserve memory, capped at 64 MiB so that a huge
            // number cannot claim more up front. Longer text still arrives whole, as append grows
            // the buffer.
            uint32 size = 0;
            std::memcpy(&size, xcb_get_property_value(reply), 4);
            fIncoming.reserve(std::min<uint32>(size, 64u << 20));
        }
        std::free(reply);
        xcb_flush(fConnection);
        return;
    }
    const char* data = static_cast<const char*>(xcb_get_property_value(reply));
    const size_t size = size_t(xcb_get_property_value_length(reply));
    std::string text =
        reply->type == XCB_ATOM_STRING ? Latin1ToUtf8(data, size) : std::string(data, size);
    std::free(reply);
    Finish(text.empty() ? std::nullopt : std::optional<std::string>(std::move(text)));
}

void X11Clipboard::OnPropertyNotify(const xcb_property_notify_event_t* event, bigtime_t now) {
    // The stage test matters: the property's first write, be it a whole answer or the INCR
    // announcement, is also reported here, while the stage is still Converting, and must be left
    // for OnSelectionNotify.
    if (event->window == fWindow && event->atom == fProperty &&
        event->state == XCB_PROPERTY_NEW_VALUE && fStage == Stage::Incremental) {
        xcb_get_property_reply_t* reply = TakeIncoming();
        if (!reply) {
            Finish(std::nullopt);
            return;
        }
        const char* data = static_cast<const char*>(xcb_get_property_value(reply));
        const size_t size = size_t(xcb_get_property_value_length(reply));
        const bool latin1 = reply->type == XCB_ATOM_STRING;
        // An empty chunk marks the end. Its type decides how the collected bytes are read, and
        // Latin-1 is converted once, over the whole text.
        if (size == 0) {
            std::free(reply);
            std::string text;
            text.swap(fIncoming);
            if (latin1)
                text = Latin1ToUtf8(text.data(), text.size());
            Finish(text.empty() ? std::nullopt : std::optional<std::string>(std::move(text)));
            return;
        }
        fIncoming.append(data, size);
        std::free(reply);
        // Each chunk renews the deadline: the limit is on silence, not on the length of the whole
        // transfer.
        fDeadline = now + kPatience;
        xcb_flush(fConnection);
        return;
    }
    if (event->state != XCB_PROPERTY_DELETE)
        return;
    // One deletion advances one transfer by one chunk, matched by window and property together.
    // Returning right after the erase matters, as the iterator is no longer valid.
    for (auto it = fTransfers.begin(); it != fTransfers.end(); ++it) {
        if (it->requestor == event->window && it->property == event->atom) {
            it->deadline = now + kServePatience;
            if (!SendChunk(*it))
                fTransfers.erase(it);
            xcb_flush(fConnection);
            return;
        }
    }
}

// Returns false once the empty closing chunk is written, upon which the caller erases the
// transfer. With chunks of 262144 bytes, a text of 600000 goes as 262144, 262144, 75712 and then
// 0.
bool X11Clipboard::SendChunk(Transfer& transfer) {
    const size_t left = transfer.data->size() - std::min(transfer.offset, transfer.data->size());
    const size_t n = std::min(left, fChunk);
    xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property,
                        transfer.type, 8, uint32(n), transfer.data->data() + transfer.offset);
    transfer.offset += n;
    if (n > 0)
        return true;
    // The empty chunk ends the transfer; the requestor's events are no longer wanted,
    // unless another transfer to it still runs.
    const int running =
        int(std::count_if(fTransfers.begin(), fTransfers.end(),
                          [&](const Transfer& t) { return t.requestor == transfer.requestor; }));
    // The count includes this transfer, which the caller has yet to erase, so 1 means that it is
    // the last for that window.
    if (running <= 1) {
        const uint32 none = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(fConnection, transfer.requestor, XCB_CW_EVENT_MASK, &none);
    }
    return false;
}

void X11Clipboard::OnSelectionClear(const xcb_selection_clear_event_t* event) {
    if (event->selection != fSelection || event->owner != fWindow)
        return;
    fOwned = false;
    // Drops only this object's share of the text; transfers under way hold their own and can
    // finish.
    fText.reset();
}

// Echoes the request's time, selection and target so that the requestor can match the answer; a
// property of XCB_ATOM_NONE tells it that the conversion was refused.
void X11Clipboard::SendNotify(const xcb_selection_request_event_t* request, xcb_atom_t property) {
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    notify.property = property;
    // xcb_send_event reads a full 32 bytes, more than the struct holds, hence the zeroed buffer.
    char buffer[32] = {};
    std::memcpy(buffer, &notify, sizeof notify);
    xcb_send_event(fConnection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, buffer);
}

void X11Clipboard::Refuse(const xcb_selection_request_event_t* event) {
    SendNotify(event, XCB_ATOM_NONE);
}

// Each path ends in a notify, since a requestor would otherwise wait for its own timeout. The
// property is written before the notify, because the requestor reads it on receiving that.
void X11Clipboard::OnSelectionRequest(const xcb_selection_request_event_t* event) {
    if (!fOwned || !fText || event->selection != fSelection) {
        Refuse(event);
        return;
    }
    // A requestor of old names no property: the target is the property then.
    const xcb_atom_t property = event->property != XCB_ATOM_NONE ? event->property : event->target;
    if (event->target == fAtoms.TARGETS) {
        const xcb_atom_t targets[] = {fAtoms.TARGETS, fAtoms.UTF8_STRING, fAtoms.TEXT_PLAIN_UTF8,
                                      fAtoms.TEXT, XCB_ATOM_STRING};
        xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, event->requestor, property,
                            XCB_ATOM_ATOM, 32, uint32(std::size(targets)), targets);
        SendNotify(event, property);
        return;
    }
    std::shared_ptr<const std::string> data;
    xcb_atom_t type = fAtoms.UTF8_STRING;
    if (event->target == fAtoms.UTF8_STRING || event->target == fAtoms.TEXT ||
        event->target == fAtoms.TEXT_PLAIN_UTF8) {
        data = fText;
        if (event->target == fAtoms.TEXT_PLAIN_UTF8)
            type = fAtoms.TEXT_PLAIN_UTF8;
    } else if (event->target == XCB_ATOM_STRING) {
        // The converted copy belongs to this request alone; a transfer keeps it alive through its
        // shared pointer.
        data = std::make_shared<const std::string>(Utf8ToLatin1(*fText));
        type = XCB_ATOM_STRING;
    } else {
        Refuse(event);
        return;
    }
    if (data->size() <= fChunk) {
        xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, event->requestor, property, type, 8,
                            uint32(data->size()), data->data());
        SendNotify(event, property);
        return;
    }
    // Too large for one request: announce the size, then send a chunk each time the
    // requestor deletes the property.
    const uint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Selected before the announcement goes out, or the requestor's first deletion could pass
    // unseen and the transfer never start.
    xcb_change_window_attributes(fConnection, event->requestor, XCB_CW_EVENT_MASK, &mask);
    const uint32 size = uint32(std::min<size_t>(data->size(), 0xffffffffu));
    xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, event->requestor, property, fAtoms.INCR,
                        32, 1, &size);
    SendNotify(event, property);
    // A requestor that stops deleting (it went away, say) is given up after a while.
    fTransfers.push_back(
        {event->requestor, property, type, data, 0, system_time() + kServePatience});
}

// Zero stands for no deadline, so it must not take part in the minimum: a fetch due at 5000000 and
// a transfer due at 3000000 give 3000000, an idle fetch and that transfer the same.
bigtime_t X11Clipboard::NextDeadline() const {
    bigtime_t next = fStage != Stage::Idle ? fDeadline : 0;
    for (const Transfer& t : fTransfers)
        if (t.deadline > 0 && (next == 0 || t.deadline < next))
            next = t.deadline;
    return next;
}

void X11Clipboard::Expire(bigtime_t now) {
    if (fStage != Stage::Idle && fDeadline > 0 && now >= fDeadline) {
        // Read no late answer into a later fetch.
        xcb_delete_property(fConnection, fWindow, fProperty);
        Finish(std::nullopt);
    }
    // Erasing a transfer also releases its share of the text.
    std::erase_if(fTransfers,
                  [now](const Transfer& t) { return t.deadline > 0 && now >= t.deadline; });
}
