/*
 * Finds the settings manager of an X screen and decodes the settings it publishes as a property.
 * Intern gets the atoms, Owner uses them to find the manager's window, and Read fetches that
 * window's property and hands the bytes to Parse. A zero atom or owner makes the later steps
 * return nothing. No state is kept between calls, and the three that talk to the server wait for
 * its replies.
 */
#include "toolkit/display/x11/X11Settings.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace x11_settings {

namespace {

// Reads the property's numbers in the byte order it was written in.
class Reader {
public:
    Reader(const std::string& data, bool bigEndian) : fData(data), fBig(bigEndian) {}

    bool Has(size_t n) const { return fAt + n <= fData.size(); }
    void Skip(size_t n) { fAt += n; }
    // Takes the most significant byte first, wherever it lies: the little-endian bytes 2C 01 are
    // read as 01, then 2C, giving 300. It does not check the end of the data, so Has must be asked
    // first.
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
    // A reference only: the string must outlive the reader.
    const std::string& fData;
    bool fBig;
    size_t fAt = 0;
};

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
size_t Padded(size_t n) {
    return (n + 3) & ~size_t(3);
}

} // namespace

Settings Parse(const std::string& data) {
    Settings out;
    if (data.size() < 12)
        return out;
    Reader r(data, data[0] != 0);
    r.Skip(4); // byte order and padding
    r.Skip(4); // the manager's serial
    const uint32 count = r.Card(4);
    // A count larger than the data holds ends at a failed Has, and the entries already read are
    // dropped with it: the result is complete or empty.
    for (uint32 i = 0; i < count; i++) {
        if (!r.Has(4))
            return {};
        const uint32 type = r.Card(1);
        r.Skip(1);
        const size_t nameLength = r.Card(2);
        // Covers the padded name and the serial after it at once: a 5-byte name needs 8 + 4 = 12
        // bytes.
        if (!r.Has(Padded(nameLength) + 4))
            return {};
        std::string name = r.Text(nameLength);
        r.Skip(Padded(nameLength) - nameLength);
        r.Skip(4);       // the serial of its last change
        if (type == 0) { // an integer
            if (!r.Has(4))
                return {};
            out.integers[name] = int32(r.Card(4));
        } else if (type == 1) { // a string
            if (!r.Has(4))
                return {};
            const size_t length = r.Card(4);
            if (!r.Has(Padded(length)))
                return {};
            out.strings[name] = r.Text(length);
            r.Skip(Padded(length) - length);
        } else if (type == 2) { // a colour: four 16-bit channels
            if (!r.Has(8))
                return {};
            r.Skip(8);
        } else {
            // The length of an unknown type's value is unknown, so the next entry cannot be found.
            return {};
        }
    }
    return out;
}

std::map<std::string, int32> Integers(const std::string& data) {
    return Parse(data).integers;
}

Atoms Intern(xcb_connection_t* c, int screenNumber) {
    const std::string selection = "_XSETTINGS_S" + std::to_string(screenNumber);
    Atoms atoms;
    const std::pair<uint32*, std::string> names[] = {{&atoms.selection, selection},
                                                     {&atoms.property, "_XSETTINGS_SETTINGS"},
                                                     {&atoms.manager, "MANAGER"}};
    xcb_intern_atom_cookie_t cookies[3];
    // All three requests go out before the first reply is awaited, which costs one round trip
    // instead of three.
    for (size_t i = 0; i < 3; i++)
        cookies[i] = xcb_intern_atom(c, 0, uint16(names[i].second.size()), names[i].second.c_str());
    // An atom whose reply fails stays 0, which Owner and Read check for.
    for (size_t i = 0; i < 3; i++)
        if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookies[i], nullptr)) {
            *names[i].first = reply->atom;
            std::free(reply);
        }
    return atoms;
}

uint32 Owner(xcb_connection_t* c, const Atoms& atoms) {
    if (!atoms.selection)
        return 0;
    uint32 owner = 0;
    if (xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
            c, xcb_get_selection_owner(c, atoms.selection), nullptr)) {
        owner = reply->owner;
        std::free(reply);
    }
    return owner;
}

Settings Read(xcb_connection_t* c, const Atoms& atoms, uint32 owner) {
    if (!owner || !atoms.property)
        return {};
    std::string data;
    // The length counts 4-byte units, so at most 256 KiB is fetched.
    xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, owner, atoms.property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        // A missing property has format 0; the data then stays empty and Parse returns no
        // settings.
        if (reply->format == 8)
            data.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                        size_t(xcb_get_property_value_length(reply)));
        std::free(reply);
    }
    return Parse(data);
}

} // namespace x11_settings
