#include "toolkit/display/x11/X11Settings.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace x11_settings {

namespace {

// Reads the property's numbers in the byte order it was written in.
class Reader {
public:
    Reader(const std::string& data, bool bigEndian) : fData(data), fBig(bigEndian) {}

    bool Has(size_t n) const { return fAt + n <= fData.size(); }
    void Skip(size_t n) { fAt += n; }
    uint32 Card(size_t bytes) {
        uint32 v = 0;
        for (size_t i = 0; i < bytes; i++) {
            const uint32 b = uint8(fData[fAt + (fBig ? i : bytes - 1 - i)]);
            v = (v << 8) | b;
        }
        fAt += bytes;
        return v;
    }
    std::string Text(size_t n) {
        std::string text = fData.substr(fAt, n);
        fAt += n;
        return text;
    }

private:
    const std::string& fData;
    bool fBig;
    size_t fAt = 0;
};

size_t Padded(size_t n) {
    return (n + 3) & ~size_t(3);
}

} // namespace

std::map<std::string, int32> Integers(const std::string& data) {
    std::map<std::string, int32> out;
    if (data.size() < 12)
        return out;
    Reader r(data, data[0] != 0);
    r.Skip(4); // byte order and padding
    r.Skip(4); // the manager's serial
    const uint32 count = r.Card(4);
    for (uint32 i = 0; i < count; i++) {
        if (!r.Has(4))
            return {};
        const uint32 type = r.Card(1);
        r.Skip(1);
        const size_t nameLength = r.Card(2);
        if (!r.Has(Padded(nameLength) + 4))
            return {};
        std::string name = r.Text(nameLength);
        r.Skip(Padded(nameLength) - nameLength);
        r.Skip(4);       // the serial of its last change
        if (type == 0) { // an integer
            if (!r.Has(4))
                return {};
            out[name] = int32(r.Card(4));
        } else if (type == 1) { // a string
            if (!r.Has(4))
                return {};
            const size_t length = r.Card(4);
            if (!r.Has(Padded(length)))
                return {};
            r.Skip(Padded(length));
        } else if (type == 2) { // a colour: four 16-bit channels
            if (!r.Has(8))
                return {};
            r.Skip(8);
        } else {
            return {};
        }
    }
    return out;
}

std::map<std::string, int32> Read(xcb_connection_t* c, int screenNumber) {
    const std::string selection = "_XSETTINGS_S" + std::to_string(screenNumber);
    xcb_intern_atom_cookie_t selectionCookie =
        xcb_intern_atom(c, 1, uint16(selection.size()), selection.c_str());
    static const char kProperty[] = "_XSETTINGS_SETTINGS";
    xcb_intern_atom_cookie_t propertyCookie =
        xcb_intern_atom(c, 1, uint16(std::strlen(kProperty)), kProperty);
    xcb_intern_atom_reply_t* selectionAtom = xcb_intern_atom_reply(c, selectionCookie, nullptr);
    xcb_intern_atom_reply_t* propertyAtom = xcb_intern_atom_reply(c, propertyCookie, nullptr);
    std::string data;
    // Atoms that do not exist yet mean that no manager ever ran.
    if (selectionAtom && propertyAtom && selectionAtom->atom && propertyAtom->atom) {
        if (xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
                c, xcb_get_selection_owner(c, selectionAtom->atom), nullptr)) {
            if (owner->owner) {
                xcb_get_property_cookie_t cookie = xcb_get_property(
                    c, 0, owner->owner, propertyAtom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16);
                if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
                    if (reply->format == 8)
                        data.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                                    size_t(xcb_get_property_value_length(reply)));
                    std::free(reply);
                }
            }
            std::free(owner);
        }
    }
    std::free(selectionAtom);
    std::free(propertyAtom);
    return Integers(data);
}

} // namespace x11_settings
