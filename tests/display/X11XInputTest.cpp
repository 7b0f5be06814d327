// The XInput 2 translations of the X11 display, fed with events made by hand as the
// server sends them (Xvfb has no touch screen and no smooth-scrolling device to inject
// from), and the extension's presence on a real server.

#include "toolkit/display/x11/X11XInput.h"

#include "tests/display/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// One XInput 2 device event as it arrives: the fixed part, the button mask, the
// valuator mask and the valuators' values; `length` as the server counts it.
class DeviceEvent {
public:
    DeviceEvent(uint16 type, uint16 source, std::vector<std::pair<uint16, double>> valuators = {},
                uint32 buttons = 0) {
        uint32 mask = 0;
        for (const auto& [number, value] : valuators)
            mask |= 1u << number;
        fBytes.resize(sizeof(xcb_input_motion_event_t) + 4 + 4 + valuators.size() * 8);
        xcb_input_motion_event_t* e = Event();
        e->response_type = XCB_GE_GENERIC;
        e->extension = 131;
        e->event_type = type;
        e->sourceid = source;
        e->deviceid = 2;
        e->buttons_len = 1;
        e->valuators_len = 1;
        e->length = uint32((44 + 8 + valuators.size() * 8) / 4);
        std::memcpy(&fBytes[sizeof(xcb_input_motion_event_t)], &buttons, 4);
        std::memcpy(&fBytes[sizeof(xcb_input_motion_event_t) + 4], &mask, 4);
        // The values go in the order of their numbers.
        std::sort(valuators.begin(), valuators.end());
        size_t at = sizeof(xcb_input_motion_event_t) + 8;
        for (const auto& [number, value] : valuators) {
            xcb_input_fp3232_t fp{int32(std::floor(value)),
                                  uint32((value - std::floor(value)) * 4294967296.0)};
            std::memcpy(&fBytes[at], &fp, 8);
            at += 8;
        }
    }
    xcb_input_motion_event_t* Event() {
        return reinterpret_cast<xcb_input_motion_event_t*>(fBytes.data());
    }

private:
    std::vector<uint8> fBytes;
};

constexpr uint16 kTouchpad = 11;

class X11XInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A touchpad's vertical axis at valuator 2 (120 a notch), its horizontal one at 3,
        // running the other way (-15 a notch).
        xinput.SetScrollAxes(kTouchpad, {{2, true, 120}, {3, false, -15}});
    }
    std::optional<X11XInput::Wheel> Motion(std::vector<std::pair<uint16, double>> valuators,
                                           uint16 source = kTouchpad) {
        DeviceEvent event(XCB_INPUT_MOTION, source, std::move(valuators));
        return xinput.ScrollFromMotion(event.Event());
    }
    X11XInput xinput{nullptr, 131, true};
};

TEST_F(X11XInputTest, ScrollValuatorsTurnTheWheelByTheirChangeInNotches) {
    EXPECT_FALSE(Motion({{0, 500}, {2, 1000}, {3, 40}})) << "the first motion only sets the base";
    struct Step {
        std::vector<std::pair<uint16, double>> valuators;
        float dx, dy; // nothing expected when both are 0
    };
    const Step steps[] = {
        {{{2, 1030}}, 0, 0.25f},         // a quarter notch down
        {{{2, 910}}, 0, -1},             // a notch up
        {{{0, 520}, {1, 30}}, 0, 0},     // the pointer moved, no scroll axis
        {{{3, 47.5}}, -0.5f, 0},         // an inverted axis: the value up is left
        {{{2, 1030}, {3, 40}}, 0.5f, 1}, // both at once
        {{{2, 1030}}, 0, 0},             // the same value again
    };
    for (const Step& step : steps) {
        const std::optional<X11XInput::Wheel> wheel = Motion(step.valuators);
        if (step.dx == 0 && step.dy == 0) {
            EXPECT_FALSE(wheel);
            continue;
        }
        ASSERT_TRUE(wheel);
        EXPECT_FLOAT_EQ(wheel->dx, step.dx);
        EXPECT_FLOAT_EQ(wheel->dy, step.dy);
    }
    EXPECT_FALSE(Motion({{2, 5000}}, 12)) << "a device without scroll axes";
    DeviceEvent fromButton(XCB_INPUT_MOTION, kTouchpad, {{2, 1150}});
    fromButton.Event()->flags = XCB_INPUT_POINTER_EVENT_FLAGS_POINTER_EMULATED;
    EXPECT_FALSE(xinput.ScrollFromMotion(fromButton.Event())) << "the wheel button told it";
    const std::optional<X11XInput::Wheel> after = Motion({{2, 1270}});
    ASSERT_TRUE(after);
    EXPECT_FLOAT_EQ(after->dy, 1) << "from where the made-up motion left the axis";

    // After the pointer was elsewhere the next values are a new base.
    xinput.ForgetScrollPositions();
    EXPECT_FALSE(Motion({{2, 4000}}));
    ASSERT_TRUE(Motion({{2, 4120}}));
}

TEST_F(X11XInputTest, AnEventWhoseLengthsDoNotFitCarriesNoValuators) {
    DeviceEvent event(XCB_INPUT_MOTION, kTouchpad, {{2, 1000}, {3, 5}});
    EXPECT_EQ(X11XInput::Valuators(event.Event()).size(), 2u);
    event.Event()->valuators_len = 200; // masks beyond the event
    EXPECT_TRUE(X11XInput::Valuators(event.Event()).empty());
    event.Event()->valuators_len = 1;
    event.Event()->length -= 2; // one value short
    EXPECT_TRUE(X11XInput::Valuators(event.Event()).empty());
    EXPECT_FALSE(xinput.ScrollFromMotion(event.Event()));
}

TEST(X11XInputTranslation, ButtonsAndMotionTakeTheirCoreForm) {
    DeviceEvent event(XCB_INPUT_BUTTON_PRESS, kTouchpad, {}, 1u << 1);
    xcb_input_button_press_event_t* e = event.Event();
    e->detail = 1;
    e->event = 0x400007;
    e->time = 1234;
    e->root_x = (300 << 16) | 0x8000; // 300.5
    e->root_y = -(5 << 16) + 0x4000;  // -4.75: floors to -5
    e->event_x = 12 << 16;
    e->event_y = 34 << 16;
    e->mods.effective = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL;
    const xcb_button_press_event_t core = X11XInput::CoreButton(e);
    EXPECT_EQ(core.response_type, XCB_BUTTON_PRESS);
    EXPECT_EQ(core.detail, 1);
    EXPECT_EQ(core.event, 0x400007u);
    EXPECT_EQ(core.time, 1234u);
    EXPECT_EQ(core.root_x, 300);
    EXPECT_EQ(core.root_y, -5);
    EXPECT_EQ(core.event_x, 12);
    EXPECT_EQ(core.event_y, 34);
    EXPECT_EQ(core.state, XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_BUTTON_MASK_1);

    e->event_type = XCB_INPUT_BUTTON_RELEASE;
    EXPECT_EQ(X11XInput::CoreButton(e).response_type, XCB_BUTTON_RELEASE);
    e->event_type = XCB_INPUT_MOTION;
    const xcb_motion_notify_event_t motion = X11XInput::CoreMotion(e);
    EXPECT_EQ(motion.response_type, XCB_MOTION_NOTIFY);
    EXPECT_EQ(motion.root_x, 300);

    // Wheel presses the server made up from smooth scrolling are dropped; real ones and
    // other buttons are not.
    struct Press {
        uint32 detail;
        bool emulated;
        bool dropped;
    };
    for (const Press& p : {Press{4, true, true}, Press{7, true, true}, Press{5, false, false},
                           Press{1, true, false}}) {
        e->detail = p.detail;
        e->flags = p.emulated ? XCB_INPUT_POINTER_EVENT_FLAGS_POINTER_EMULATED : 0;
        EXPECT_EQ(X11XInput::IsEmulatedWheel(e), p.dropped) << "button " << p.detail;
    }
}

TEST(X11XInputTranslation, TouchEventsGiveTheirPointAndPhase) {
    const std::pair<uint16, X11XInput::Touch::Phase> phases[] = {
        {XCB_INPUT_TOUCH_BEGIN, X11XInput::Touch::Phase::Begin},
        {XCB_INPUT_TOUCH_UPDATE, X11XInput::Touch::Phase::Update},
        {XCB_INPUT_TOUCH_END, X11XInput::Touch::Phase::End},
    };
    for (const auto& [type, phase] : phases) {
        DeviceEvent event(type, 14);
        auto* e = reinterpret_cast<xcb_input_touch_begin_event_t*>(event.Event());
        e->detail = 77;
        e->event = 0x400009;
        e->root_x = 640 << 16;
        e->root_y = 480 << 16;
        e->event_x = 40 << 16;
        e->event_y = 80 << 16;
        const X11XInput::Touch t = X11XInput::TouchOf(e);
        EXPECT_EQ(t.phase, phase);
        EXPECT_EQ(t.id, 77u);
        EXPECT_EQ(t.at.event, 0x400009u);
        EXPECT_EQ(t.at.root_x, 640);
        EXPECT_EQ(t.at.root_y, 480);
        EXPECT_EQ(t.at.event_x, 40);
        EXPECT_EQ(t.at.event_y, 80);
    }
}

// A server of today has XInput 2.2, so the display takes motion, buttons and touches
// through it (and the other tests of the X11 display run through it).
TEST(X11XInputServer, XvfbOffersXInputTwo) {
    if (!XvfbServer::Available())
        GTEST_SKIP() << "no Xvfb";
    XvfbServer server;
    std::string error;
    ASSERT_TRUE(server.Start(320, 240, &error)) << error;
    xcb_connection_t* c = xcb_connect(server.Name().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    std::unique_ptr<X11XInput> xinput = X11XInput::Open(c, screen->root);
    EXPECT_NE(xinput, nullptr);
    xinput.reset();
    xcb_disconnect(c);
}

} // namespace
