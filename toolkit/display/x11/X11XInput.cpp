/*
 * Receives pointer input through XInput 2 over xcb and turns it into core-shaped motions and
 * buttons, touches and wheel amounts. Open checks the extension and its version, asks for news of
 * devices and fills fAxes, the table of scroll axes by device; SelectOn then subscribes a window.
 * TypeOf tells a caller which translation fits an event. ScrollFromMotion is the one translation
 * that keeps state: it stores each axis's last value in fAxes, so motions have to reach it in the
 * order they came, while the static translations depend on their event alone.
 */
#include "toolkit/display/x11/X11XInput.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

// The fixed part of a device event on the wire, beyond the 32 bytes of every event.
constexpr size_t kDeviceEventTail = 76 - 32;

// The integral part is signed and the fraction always adds to it, so -1.5 arrives as integral -2
// with a fraction of one half (2147483648 / 4294967296).
double FromFp3232(xcb_input_fp3232_t v) {
    return double(v.integral) + double(v.frac) / 4294967296.0;
}

// The low 16 bits are the fraction: 10.75 gives 10 and -1.5 gives -2.
int16 FromFp1616(xcb_input_fp1616_t v) {
    return int16(v >> 16); // arithmetic: floors negative positions too
}

// Builds the state from the eight modifier bits and the button mask, where button b is bit b.
// Button 3 held with Shift (modifier bit 0) gives 0x400 | 0x1 = 0x401. With buttonWords 0 the
// buttons pointer is not read.
uint16 CoreState(const xcb_input_modifier_info_t& mods, const uint32* buttons, int buttonWords) {
    uint16 state = uint16(mods.effective & 0xff);
    if (buttonWords > 0) {
        // Buttons 1 to 5 are bits 8 to 12 of a core state.
        for (int b = 1; b <= 5; ++b)
            if (buttons[0] & (1u << b))
                state |= uint16(1u << (7 + b));
    }
    return state;
}

} // namespace

std::unique_ptr<X11XInput> X11XInput::Open(xcb_connection_t* connection, xcb_window_t root) {
    // This reply belongs to the connection's cache and must not be freed, unlike the version reply
    // below.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(connection, &xcb_input_id);
    if (!ext || !ext->present)
        return nullptr;
    // The query also tells the server which version this client speaks, which has to happen before
    // other XInput 2 requests. With no error pointer passed, a failure shows only as a null reply.
    xcb_input_xi_query_version_reply_t* version = xcb_input_xi_query_version_reply(
        connection, xcb_input_xi_query_version(connection, 2, 2), nullptr);
    if (!version)
        return nullptr;
    // One number makes the versions comparable: 2.1 becomes 201 and 2.2 becomes 202, the first
    // with touch.
    const int v = version->major_version * 100 + version->minor_version;
    std::free(version);
    if (v < 201)
        return nullptr;
    auto xinput = std::make_unique<X11XInput>(connection, ext->major_opcode, v >= 202);
    // Devices that come and go, for their scroll valuators.
    struct {
        xcb_input_event_mask_t head;
        // Must lie directly behind the header, whose second field (1) counts the mask words that
        // follow it.
        uint32 mask;
    } hierarchy = {{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY};
    // Selected before the devices are read, so that one plugged in between the two steps still
    // raises an event.
    xcb_input_xi_select_events(connection, root, 1, &hierarchy.head);
    xinput->QueryDevices();
    return xinput;
}

X11XInput::X11XInput(xcb_connection_t* connection, uint8 opcode, bool touch)
    : fConnection(connection), fOpcode(opcode), fTouch(touch) {}

void X11XInput::SelectOn(xcb_window_t window) {
    // A selection replaces the client's earlier one for the same window and device, so every
    // wanted event has to be in this one mask.
    uint32 mask = XCB_INPUT_XI_EVENT_MASK_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_BUTTON_RELEASE |
                  XCB_INPUT_XI_EVENT_MASK_MOTION | XCB_INPUT_XI_EVENT_MASK_DEVICE_CHANGED;
    // A touch screen's touches come as touches, not as a pointer the server makes of the
    // first one.
    if (fTouch)
        mask |= XCB_INPUT_XI_EVENT_MASK_TOUCH_BEGIN | XCB_INPUT_XI_EVENT_MASK_TOUCH_UPDATE |
                XCB_INPUT_XI_EVENT_MASK_TOUCH_END;
    struct {
        xcb_input_event_mask_t head;
        uint32 mask;
    } select = {{XCB_INPUT_DEVICE_ALL_MASTER, 1}, mask};
    // The request is only queued here; it takes effect once the connection is flushed.
    xcb_input_xi_select_events(fConnection, window, 1, &select.head);
}

// Waits for the server's answer. The table is emptied even when no answer comes, and
// ScrollFromMotion then reports nothing for any device. Rebuilding also drops the last values, so
// each axis's next motion only sets its base.
void X11XInput::QueryDevices() {
    xcb_input_xi_query_device_reply_t* reply = xcb_input_xi_query_device_reply(
        fConnection, xcb_input_xi_query_device(fConnection, XCB_INPUT_DEVICE_ALL), nullptr);
    fAxes.clear();
    if (!reply)
        return;
    for (xcb_input_xi_device_info_iterator_t it = xcb_input_xi_query_device_infos_iterator(reply);
         it.rem > 0; xcb_input_xi_device_info_next(&it)) {
        std::vector<ScrollAxis> axes = ScrollAxesOf(it.data);
        if (!axes.empty())
            SetScrollAxes(it.data->deviceid, std::move(axes));
    }
    // The device infos lie inside the reply, so it is freed only after the axes have been copied
    // out.
    std::free(reply);
}

// Keeps the axes and drops only their bases. Without this, an axis left at 300 and found at 900
// with an increment of 15 would scroll 40 notches at once.
void X11XInput::ForgetScrollPositions() {
    for (auto& [device, axes] : fAxes)
        for (Axis& axis : axes)
            axis.last.reset();
}

uint16 X11XInput::TypeOf(const xcb_generic_event_t* event) const {
    // The top bit marks events that another client sent and is no part of the type. Only generic
    // events have the extension and event_type fields read below.
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
        return 0;
    const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    return ge->extension == fOpcode ? ge->event_type : 0;
}

std::vector<X11XInput::ScrollAxis> X11XInput::ScrollAxesOf(const xcb_input_xi_device_info_t* info) {
    std::vector<ScrollAxis> axes;
    for (xcb_input_device_class_iterator_t it = xcb_input_xi_device_info_classes_iterator(info);
         it.rem > 0; xcb_input_device_class_next(&it)) {
        if (it.data->type != XCB_INPUT_DEVICE_CLASS_TYPE_SCROLL)
            continue;
        const auto* scroll = reinterpret_cast<const xcb_input_scroll_class_t*>(it.data);
        ScrollAxis axis;
        axis.number = scroll->number;
        axis.vertical = scroll->scroll_type == XCB_INPUT_SCROLL_TYPE_VERTICAL;
        axis.increment = FromFp3232(scroll->increment);
        // ScrollFromMotion divides by the increment, so an axis with none is left out.
        if (axis.increment != 0)
            axes.push_back(axis);
    }
    return axes;
}

void X11XInput::SetScrollAxes(uint16 device, std::vector<ScrollAxis> axes) {
    std::vector<Axis>& kept = fAxes[device];
    kept.clear();
    for (const ScrollAxis& axis : axes) {
        Axis a;
        // Copies only the base part; `last` stays empty until the first motion.
        static_cast<ScrollAxis&>(a) = axis;
        kept.push_back(a);
    }
}

std::vector<std::pair<uint16, double>> X11XInput::Valuators(const xcb_input_motion_event_t* e) {
    std::vector<std::pair<uint16, double>> values;
    // The masks and values follow the fixed part; the event's length must hold them.
    const size_t words = size_t(e->buttons_len) + size_t(e->valuators_len);
    // The length field counts 4-byte words beyond the first 32 bytes.
    const size_t room = size_t(e->length) * 4;
    if (room < kDeviceEventTail + words * 4)
        return values;
    const uint32* mask = xcb_input_button_press_valuator_mask(e);
    size_t count = 0;
    for (size_t i = 0; i < e->valuators_len; ++i)
        count += size_t(std::popcount(mask[i]));
    if (room < kDeviceEventTail + words * 4 + count * 8)
        return values;
    // Values are packed, one for each set bit, so the pointer moves on only at set bits. A mask of
    // 0b1001 with values 5 and 2.5 gives (0, 5) and (3, 2.5); bit 1 of the second word is valuator
    // 33.
    const xcb_input_fp3232_t* axis = xcb_input_button_press_axisvalues(e);
    for (size_t i = 0; i < e->valuators_len; ++i)
        for (int bit = 0; bit < 32; ++bit)
            if (mask[i] & (1u << bit))
                values.emplace_back(uint16(i * 32 + size_t(bit)), FromFp3232(*axis++));
    return values;
}

std::optional<X11XInput::Wheel> X11XInput::ScrollFromMotion(const xcb_input_motion_event_t* e) {
    // Selection is on master devices, so the event's own device is the master; sourceid names the
    // physical device whose axes moved.
    auto found = fAxes.find(e->sourceid);
    if (found == fAxes.end())
        return std::nullopt;
    // The server's valuator motion made up from a wheel button: the button told it.
    const bool emulated = (e->flags & XCB_INPUT_POINTER_EVENT_FLAGS_POINTER_EMULATED) != 0;
    Wheel wheel;
    bool turned = false;
    for (const auto& [number, value] : Valuators(e)) {
        for (Axis& axis : found->second) {
            if (axis.number != number)
                continue;
            // Values are absolute positions, so only differences count. From 300 to 330 with an
            // increment of 15 is 2 notches, and with -15 it is -2.
            if (axis.last && value != *axis.last) {
                const float notches = float((value - *axis.last) / axis.increment);
                (axis.vertical ? wheel.dy : wheel.dx) += notches;
                turned = true;
            }
            // Stored for emulated motions as well, though they report nothing, so that the next
            // real one is measured from the right place.
            axis.last = value;
        }
    }
    if (!turned || emulated)
        return std::nullopt;
    return wheel;
}

bool X11XInput::IsEmulatedWheel(const xcb_input_button_press_event_t* e) {
    // Buttons 4 to 7 are the wheel's four directions. A press without the flag is a real wheel
    // click and still counts.
    return e->detail >= 4 && e->detail <= 7 &&
           (e->flags & XCB_INPUT_POINTER_EVENT_FLAGS_POINTER_EMULATED) != 0;
}

// The core event of the same layout (motion and buttons share one) for `e`.
template <typename Core>
static Core CoreOf(const xcb_input_button_press_event_t* e, uint8 type, uint8 detail) {
    // Zeroed first, so fields not set below, such as the sequence number, are 0.
    Core core{};
    core.response_type = type;
    core.detail = detail;
    core.time = e->time;
    core.root = e->root;
    core.event = e->event;
    core.child = e->child;
    core.root_x = FromFp1616(e->root_x);
    core.root_y = FromFp1616(e->root_y);
    core.event_x = FromFp1616(e->event_x);
    core.event_y = FromFp1616(e->event_y);
    const bool fits = size_t(e->length) * 4 >= kDeviceEventTail + size_t(e->buttons_len) * 4;
    core.state =
        CoreState(e->mods, xcb_input_button_press_button_mask(e), fits ? int(e->buttons_len) : 0);
    core.same_screen = 1;
    return core;
}

xcb_motion_notify_event_t X11XInput::CoreMotion(const xcb_input_motion_event_t* e) {
    return CoreOf<xcb_motion_notify_event_t>(e, XCB_MOTION_NOTIFY, XCB_MOTION_NORMAL);
}

// Any type other than a press becomes a release. A core event has 8 bits for the button, so a
// number such as 300 becomes 0 instead of wrapping round to button 44.
xcb_button_press_event_t X11XInput::CoreButton(const xcb_input_button_press_event_t* e) {
    return CoreOf<xcb_button_press_event_t>(
        e, e->event_type == XCB_INPUT_BUTTON_PRESS ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE,
        uint8(e->detail > 255 ? 0 : e->detail));
}

X11XInput::Touch X11XInput::TouchOf(const xcb_input_touch_begin_event_t* e) {
    Touch t;
    // Whatever is neither a begin nor an end counts as an update.
    t.phase = e->event_type == XCB_INPUT_TOUCH_BEGIN ? Touch::Phase::Begin
              : e->event_type == XCB_INPUT_TOUCH_END ? Touch::Phase::End
                                                     : Touch::Phase::Update;
    // For touches the detail is the touch's id, the same from its begin to its end, which ties the
    // phases together.
    t.id = e->detail;
    // A touch event has the layout of a pointer event.
    t.at = CoreMotion(reinterpret_cast<const xcb_input_motion_event_t*>(e));
    return t;
}
