#pragma once

#include "toolkit/support/SupportDefs.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The pointer through XInput 2, where the server has it (2.1 and later): touches
// (2.2) and the smooth scrolling of touchpads and high-resolution wheels, which core
// events give only as whole wheel notches. Selecting XInput 2 pointer events on a
// window replaces its core pointer events, so motion and buttons come this way too and
// are translated into their core form for the display's handlers. Each translation is a
// function of its own, which tests feed with events made by hand. Used on the display
// thread only.
class X11XInput {
public:
    // A device's scroll valuator: `increment` is the change of its value that makes one
    // notch (negative for an axis that runs the other way).
    struct ScrollAxis {
        uint16 number = 0;
        bool vertical = true;
        double increment = 1;
    };
    // Notches of the wheel, down and right positive.
    struct Wheel {
        float dx = 0, dy = 0;
    };
    struct Touch {
        enum class Phase { Begin, Update, End } phase = Phase::Begin;
        uint32 id = 0;
        // Where and when, as a core motion would give it.
        xcb_motion_notify_event_t at{};
    };

    // Null when the server lacks XInput 2.1; `opcode` is the extension's major opcode.
    static std::unique_ptr<X11XInput> Open(xcb_connection_t* connection, xcb_window_t root);

    X11XInput(xcb_connection_t* connection, uint8 opcode, bool touch);

    uint8 Opcode() const { return fOpcode; }
    // Selects the pointer's events on one of the program's windows.
    void SelectOn(xcb_window_t window);
    // Reads every device's scroll valuators afresh (at start, and when a device came,
    // went or changed).
    void QueryDevices();
    // The valuators' last values stand for nothing once the pointer was elsewhere.
    void ForgetScrollPositions();

    // The event's XInput 2 type (XCB_INPUT_MOTION...), or 0 for another extension's.
    uint16 TypeOf(const xcb_generic_event_t* event) const;

    // Translations.
    // The scroll valuators of a device as XIQueryDevice describes it.
    static std::vector<ScrollAxis> ScrollAxesOf(const xcb_input_xi_device_info_t* info);
    void SetScrollAxes(uint16 device, std::vector<ScrollAxis> axes);
    // The valuators an event carries: (number, value) pairs; none when the event's own
    // lengths do not fit in it.
    static std::vector<std::pair<uint16, double>> Valuators(const xcb_input_motion_event_t* e);
    // How far a motion turned its device's scroll valuators since the last one; nothing
    // when it moved none (the first motion after ForgetScrollPositions only sets where
    // they stand) or the server made the motion up from a wheel button.
    std::optional<Wheel> ScrollFromMotion(const xcb_input_motion_event_t* e);
    // A wheel press the server made up from smooth scrolling for clients of old; the
    // valuators have already told the amount.
    static bool IsEmulatedWheel(const xcb_input_button_press_event_t* e);
    static xcb_motion_notify_event_t CoreMotion(const xcb_input_motion_event_t* e);
    static xcb_button_press_event_t CoreButton(const xcb_input_button_press_event_t* e);
    // TouchBegin, TouchUpdate and TouchEnd share one layout.
    static Touch TouchOf(const xcb_input_touch_begin_event_t* e);

private:
    struct Axis : ScrollAxis {
        std::optional<double> last;
    };

    xcb_connection_t* fConnection;
    uint8 fOpcode;
    bool fTouch;
    std::map<uint16, std::vector<Axis>> fAxes; // by source device
};
