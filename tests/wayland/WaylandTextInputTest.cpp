// The text input against a compositor of the test's own in the same process: what it
// asks of the compositor as the focus and the caret move, and what it makes of the
// compositor's events at each done.

#include "toolkit/display/wayland/WaylandTextInput.h"

#include "text-input-unstable-v3-server.h"

#include <wayland-client.h>
#include <wayland-server.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The compositor's side: one seat, surfaces that do nothing, and a text-input manager
// that writes down every request of the text inputs it makes.
struct Compositor {
    wl_display* display = nullptr;
    std::vector<std::string> requests;
    wl_resource* textInput = nullptr;
    wl_resource* surface = nullptr;
    uint32 commits = 0;

    static Compositor* From(wl_resource* resource) {
        return static_cast<Compositor*>(wl_resource_get_user_data(resource));
    }

    static const struct zwp_text_input_v3_interface kTextInput;
    static const struct zwp_text_input_manager_v3_interface kManager;
    static const struct wl_compositor_interface kCompositor;
    static const struct wl_surface_interface kSurface;
    static const struct wl_seat_interface kSeat;
};

void Destroy(wl_client*, wl_resource* resource) {
    wl_resource_destroy(resource);
}

const struct zwp_text_input_v3_interface Compositor::kTextInput = {
    Destroy,
    [](wl_client*, wl_resource* r) { From(r)->requests.push_back("enable"); },
    [](wl_client*, wl_resource* r) { From(r)->requests.push_back("disable"); },
    [](wl_client*, wl_resource* r, const char* text, int32_t, int32_t) {
        From(r)->requests.push_back(std::string("surrounding ") + text);
    },
    [](wl_client*, wl_resource* r, uint32_t) { From(r)->requests.push_back("cause"); },
    [](wl_client*, wl_resource* r, uint32_t hint, uint32_t purpose) {
        From(r)->requests.push_back("content " + std::to_string(hint) + " " +
                                    std::to_string(purpose));
    },
    [](wl_client*, wl_resource* r, int32_t x, int32_t y, int32_t width, int32_t height) {
        From(r)->requests.push_back("caret " + std::to_string(x) + "," + std::to_string(y) + " " +
                                    std::to_string(width) + "x" + std::to_string(height));
    },
    [](wl_client*, wl_resource* r) {
        From(r)->requests.push_back("commit");
        From(r)->commits++;
    },
};

const struct zwp_text_input_manager_v3_interface Compositor::kManager = {
    Destroy,
    [](wl_client* client, wl_resource* manager, uint32_t id, wl_resource*) {
        Compositor* c = From(manager);
        c->textInput = wl_resource_create(client, &zwp_text_input_v3_interface, 1, id);
        wl_resource_set_implementation(c->textInput, &kTextInput, c, nullptr);
    },
};

// Made field by field: the client sends nothing but the destroy.
const struct wl_surface_interface Compositor::kSurface = [] {
    struct wl_surface_interface i {};
    i.destroy = Destroy;
    return i;
}();

const struct wl_compositor_interface Compositor::kCompositor = {
    [](wl_client* client, wl_resource* compositor, uint32_t id) {
        Compositor* c = From(compositor);
        c->surface = wl_resource_create(client, &wl_surface_interface, 1, id);
        wl_resource_set_implementation(c->surface, &kSurface, c, nullptr);
    },
    nullptr,
};

const struct wl_seat_interface Compositor::kSeat = {};

class WaylandTextInputTest : public ::testing::Test {
protected:
    static constexpr NativeWindowId kWindow = 1;
    static constexpr NativeWindowId kOther = 2;

    Compositor fCompositor;
    wl_event_loop* fLoop = nullptr;
    wl_display* fClient = nullptr;
    wl_registry* fRegistry = nullptr;
    wl_compositor* fCompositorProxy = nullptr;
    wl_seat* fSeat = nullptr;
    zwp_text_input_manager_v3* fManager = nullptr;
    wl_surface* fSurface = nullptr;
    std::unique_ptr<WaylandTextInput> fTextInput;
    // What the display was handed: "preedit <text>@<cursor>", "commit <text>".
    std::vector<std::string> fEvents;
    int fDeliveries = 0;

    void SetUp() override {
        fCompositor.display = wl_display_create();
        fLoop = wl_display_get_event_loop(fCompositor.display);
        wl_global_create(
            fCompositor.display, &wl_compositor_interface, 1, &fCompositor,
            [](wl_client* client, void* data, uint32_t, uint32_t id) {
                wl_resource* r = wl_resource_create(client, &wl_compositor_interface, 1, id);
                wl_resource_set_implementation(r, &Compositor::kCompositor, data, nullptr);
            });
        wl_global_create(fCompositor.display, &wl_seat_interface, 1, &fCompositor,
                         [](wl_client* client, void* data, uint32_t, uint32_t id) {
                             wl_resource* r = wl_resource_create(client, &wl_seat_interface, 1, id);
                             wl_resource_set_implementation(r, &Compositor::kSeat, data, nullptr);
                         });
        wl_global_create(
            fCompositor.display, &zwp_text_input_manager_v3_interface, 1, &fCompositor,
            [](wl_client* client, void* data, uint32_t, uint32_t id) {
                wl_resource* r =
                    wl_resource_create(client, &zwp_text_input_manager_v3_interface, 1, id);
                wl_resource_set_implementation(r, &Compositor::kManager, data, nullptr);
            });
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        ASSERT_NE(wl_client_create(fCompositor.display, fds[0]), nullptr);
        fClient = wl_display_connect_to_fd(fds[1]);
        ASSERT_NE(fClient, nullptr);

        static const wl_registry_listener listener = {
            [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
                auto* self = static_cast<WaylandTextInputTest*>(data);
                const std::string iface = interface;
                if (iface == wl_compositor_interface.name)
                    self->fCompositorProxy = static_cast<wl_compositor*>(
                        wl_registry_bind(registry, name, &wl_compositor_interface, 1));
                else if (iface == wl_seat_interface.name)
                    self->fSeat = static_cast<wl_seat*>(
                        wl_registry_bind(registry, name, &wl_seat_interface, 1));
                else if (iface == zwp_text_input_manager_v3_interface.name)
                    self->fManager = static_cast<zwp_text_input_manager_v3*>(
                        wl_registry_bind(registry, name, &zwp_text_input_manager_v3_interface, 1));
            },
            [](void*, wl_registry*, uint32_t) {},
        };
        fRegistry = wl_display_get_registry(fClient);
        wl_registry_add_listener(fRegistry, &listener, this);
        Exchange();
        ASSERT_TRUE(fCompositorProxy && fSeat && fManager);
        fSurface = wl_compositor_create_surface(fCompositorProxy);

        WaylandTextInput::Client client;
        client.windowOf = [this](wl_surface* surface) -> NativeWindowId {
            return surface == fSurface ? kWindow : 0;
        };
        client.preedit = [this](NativeWindowId window, const std::string& text, int32 cursor) {
            fEvents.push_back("preedit " + std::to_string(window) + " " + text + "@" +
                              std::to_string(cursor));
        };
        client.commit = [this](NativeWindowId window, const std::string& text) {
            fEvents.push_back("commit " + std::to_string(window) + " " + text);
        };
        client.deliver = [this] { fDeliveries++; };
        fTextInput = std::make_unique<WaylandTextInput>(fManager, fSeat, client);
        Exchange();
        ASSERT_NE(fCompositor.textInput, nullptr);
        ASSERT_NE(fCompositor.surface, nullptr);
    }

    void TearDown() override {
        fTextInput.reset();
        if (fSurface)
            wl_surface_destroy(fSurface);
        if (fManager)
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(fManager));
        if (fSeat)
            wl_seat_destroy(fSeat);
        if (fCompositorProxy)
            wl_compositor_destroy(fCompositorProxy);
        if (fRegistry)
            wl_registry_destroy(fRegistry);
        if (fClient)
            wl_display_disconnect(fClient);
        wl_display_destroy_clients(fCompositor.display);
        wl_display_destroy(fCompositor.display);
    }

    // Requests to the compositor and its events back, until both sides are quiet; both
    // run on this thread, so neither ever waits.
    void Exchange() {
        for (int turn = 0; turn < 4; turn++) {
            wl_display_flush(fClient);
            wl_event_loop_dispatch(fLoop, 0);
            wl_display_flush_clients(fCompositor.display);
            while (wl_display_prepare_read(fClient) != 0)
                wl_display_dispatch_pending(fClient);
            pollfd fd{wl_display_get_fd(fClient), POLLIN, 0};
            if (poll(&fd, 1, 0) > 0)
                wl_display_read_events(fClient);
            else
                wl_display_cancel_read(fClient);
            wl_display_dispatch_pending(fClient);
        }
    }

    // The requests the compositor got since the last call.
    std::vector<std::string> Requests() {
        Exchange();
        return std::exchange(fCompositor.requests, {});
    }
    std::vector<std::string> Events() {
        Exchange();
        return std::exchange(fEvents, {});
    }

    void Enter() {
        zwp_text_input_v3_send_enter(fCompositor.textInput, fCompositor.surface);
        Exchange();
    }
    void Leave() {
        zwp_text_input_v3_send_leave(fCompositor.textInput, fCompositor.surface);
        Exchange();
    }
    void Done() { zwp_text_input_v3_send_done(fCompositor.textInput, fCompositor.commits); }

    // The window's field has the focus and the surface the compositor's: input is on.
    void Focus() {
        fTextInput->SetActive(kWindow);
        fTextInput->SetWanted(kWindow, true, {10, 20, 1, 13});
        Enter();
        Requests();
    }
};

using Strings = std::vector<std::string>;

TEST_F(WaylandTextInputTest, EnablesWhereTheFocusAndAFieldMeet) {
    fTextInput->SetActive(kWindow);
    fTextInput->SetWanted(kWindow, true, {10, 20, 1, 13});
    EXPECT_EQ(Requests(), Strings{}) << "enabled before the compositor's focus came";
    Enter();
    EXPECT_EQ(Requests(), (Strings{"enable", "content 0 0", "caret 10,20 1x13", "commit"}));

    fTextInput->SetWanted(kWindow, true, {30, 20, 1, 13});
    EXPECT_EQ(Requests(), (Strings{"caret 30,20 1x13", "commit"}));
    fTextInput->SetWanted(kWindow, true, {30, 20, 1, 13});
    EXPECT_EQ(Requests(), Strings{}) << "the same caret again is no news";

    fTextInput->SetWanted(kWindow, false, {});
    EXPECT_EQ(Requests(), (Strings{"disable", "commit"}));
    fTextInput->SetWanted(kWindow, true, {30, 20, 1, 13});
    EXPECT_EQ(Requests(), (Strings{"enable", "content 0 0", "caret 30,20 1x13", "commit"}));

    // Another field with its caret at the same place is still a new text input.
    fTextInput->SetWanted(kWindow, true, {30, 20, 1, 13}, 2);
    EXPECT_EQ(Requests(), (Strings{"disable", "commit", "enable", "content 0 0", "caret 30,20 1x13",
                                   "commit"}));
}

// Input goes off whenever the window stops being the one keys go to or loses the
// compositor's focus, and comes back with either.
TEST_F(WaylandTextInputTest, DisablesWhenTheFocusGoes) {
    Focus();
    fTextInput->SetActive(kOther); // an alert of the program's, say
    EXPECT_EQ(Requests(), (Strings{"disable", "commit"}));
    fTextInput->SetActive(kWindow);
    EXPECT_EQ(Requests(), (Strings{"enable", "content 0 0", "caret 10,20 1x13", "commit"}));

    // Disabled after the leave too: a compositor that keeps its own enabled state then
    // sees the next enable as new.
    Leave();
    EXPECT_EQ(Requests(), (Strings{"disable", "commit"}));
    fTextInput->SetWanted(kWindow, true, {40, 20, 1, 13});
    EXPECT_EQ(Requests(), Strings{}) << "enabled without the compositor's focus";
    Enter();
    EXPECT_EQ(Requests(), (Strings{"enable", "content 0 0", "caret 40,20 1x13", "commit"}));

    fTextInput->SurfaceGone(kWindow, true);
    EXPECT_EQ(Requests(), (Strings{"disable", "commit"}));
}

// What one done brings, applied in the protocol's order: the old preedit goes, the
// commit is inserted, the new preedit shows.
struct DoneCase {
    const char* name;
    // The preedit shown before, if any.
    const char* shown;
    // What the compositor sends before its done; a null text is sent as null.
    bool sendsPreedit;
    const char* preedit;
    int32 begin, end;
    const char* commit;
    Strings events;
};

void PrintTo(const DoneCase& c, std::ostream* out) {
    *out << c.name;
}

class DoneTest : public WaylandTextInputTest, public ::testing::WithParamInterface<DoneCase> {};

TEST_P(DoneTest, HandsOnWhatItBrings) {
    const DoneCase& c = GetParam();
    Focus();
    if (c.shown) {
        zwp_text_input_v3_send_preedit_string(fCompositor.textInput, c.shown, 0, 0);
        Done();
        ASSERT_EQ(Events().size(), 1u);
    }
    if (c.sendsPreedit)
        zwp_text_input_v3_send_preedit_string(fCompositor.textInput, c.preedit, c.begin, c.end);
    if (c.commit)
        zwp_text_input_v3_send_commit_string(fCompositor.textInput, c.commit);
    Done();
    EXPECT_EQ(Events(), c.events);
    EXPECT_GT(fDeliveries, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoneTest,
    ::testing::Values(
        DoneCase{"Preedit", nullptr, true, "ab", 1, 1, nullptr, {"preedit 1 ab@1"}},
        DoneCase{"HiddenCursor", nullptr, true, "ab", -1, -1, nullptr, {"preedit 1 ab@-1"}},
        // The caret of a highlighted part is at its end.
        DoneCase{"Highlight", nullptr, true, "abc", 0, 2, nullptr, {"preedit 1 abc@2"}},
        // Offsets from the compositor past the text or inside a character come back to
        // a character's start.
        DoneCase{"CursorPastTheEnd", nullptr, true, "ab", 9, 9, nullptr, {"preedit 1 ab@2"}},
        DoneCase{"CursorInsideACharacter",
                 nullptr,
                 true,
                 "\xc3\xa9x",
                 1,
                 1,
                 nullptr,
                 {"preedit 1 \xc3\xa9x@0"}},
        DoneCase{"SamePreeditAgain", "ab", true, "ab", 0, 0, nullptr, {}},
        // A done without a preedit ends the one shown.
        DoneCase{"NothingEndsThePreedit", "ab", false, nullptr, 0, 0, nullptr, {"preedit 1 @-1"}},
        DoneCase{"NullPreeditEndsIt", "ab", true, nullptr, 0, 0, nullptr, {"preedit 1 @-1"}},
        DoneCase{"CommitReplacesThePreedit",
                 "ab",
                 false,
                 nullptr,
                 0,
                 0,
                 "AB",
                 {"preedit 1 @-1", "commit 1 AB"}},
        DoneCase{"CommitThenNewPreedit",
                 "ab",
                 true,
                 "c",
                 1,
                 1,
                 "AB",
                 {"preedit 1 @-1", "commit 1 AB", "preedit 1 c@1"}},
        DoneCase{"NullCommitIsNone", nullptr, false, nullptr, 0, 0, nullptr, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Once input is off nothing is composed, though finished text still lands: an input
// method may commit what it had as it is turned off.
TEST_F(WaylandTextInputTest, AfterDisablingOnlyCommitsArrive) {
    Focus();
    zwp_text_input_v3_send_preedit_string(fCompositor.textInput, "ab", 2, 2);
    Done();
    EXPECT_EQ(Events(), Strings{"preedit 1 ab@2"});
    fTextInput->SetWanted(kWindow, false, {});
    EXPECT_EQ(Events(), Strings{"preedit 1 @-1"}) << "the preedit outlived the input";
    zwp_text_input_v3_send_preedit_string(fCompositor.textInput, "cd", 2, 2);
    zwp_text_input_v3_send_commit_string(fCompositor.textInput, "AB");
    Done();
    EXPECT_EQ(Events(), Strings{"commit 1 AB"});
}

// The focus leaving ends the preedit, and events that come after it go nowhere.
TEST_F(WaylandTextInputTest, LeavingEndsThePreedit) {
    Focus();
    zwp_text_input_v3_send_preedit_string(fCompositor.textInput, "ab", 2, 2);
    Done();
    Events();
    Leave();
    EXPECT_EQ(Events(), Strings{"preedit 1 @-1"});
    zwp_text_input_v3_send_commit_string(fCompositor.textInput, "AB");
    Done();
    EXPECT_EQ(Events(), Strings{});
}

} // namespace
