// A small XIM server for the tests of the X11 input method, on xcb-imdkit's server side:
//
//     test-input-method NAME LOG
//
// serves clients whose XMODIFIERS is "@im=NAME" on the X server DISPLAY names. Plain
// letters are composed: they show as the client's preedit, underlined, with the caret
// after them; Return finishes them as "你好" (whatever was typed), Escape drops them,
// BackSpace takes the last one back, losing the focus drops them. Every other key, and
// every key with Ctrl or Alt, goes back to the client untouched. It appends one line to
// LOG for each thing a test looks for: "open" when a client opens the input method,
// "focus" when a context gets the focus, "spot X Y" for each spot location a client
// sets, "commit" for each commit. It prints "ready" on its standard output once it
// serves.

#include <xcb-imdkit/encoding.h>
#include <xcb-imdkit/imdkit.h>
#include <xcb/xcb.h>
#include <xcb/xcb_aux.h>
#include <xcb/xcb_keysyms.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kFinished[] = "\xe4\xbd\xa0\xe5\xa5\xbd"; // 你好
constexpr xcb_keysym_t kReturn = 0xff0d, kEscape = 0xff1b, kBackSpace = 0xff08;

struct Server {
    xcb_key_symbols_t* symbols = nullptr;
    FILE* log = nullptr;
    std::string composing; // ASCII letters only
};

void Log(Server& server, const std::string& line) {
    std::fprintf(server.log, "%s\n", line.c_str());
    std::fflush(server.log);
}

void SendPreedit(xcb_im_t* im, xcb_im_input_context_t* ic, size_t before, const std::string& text) {
    // Letters are the same bytes in compound text as in ASCII.
    std::vector<uint32_t> feedback(text.size(), XCB_XIM_UNDERLINE);
    xcb_im_preedit_draw_fr_t frame{};
    frame.caret = uint32_t(text.size());
    frame.chg_first = 0;
    frame.chg_length = uint32_t(before);
    frame.status = text.empty() ? 1 : 0; // 1: no string
    frame.length_of_preedit_string = uint16_t(text.size());
    frame.preedit_string = reinterpret_cast<uint8_t*>(const_cast<char*>(text.data()));
    frame.feedback_array.size = uint32_t(feedback.size());
    frame.feedback_array.items = feedback.data();
    xcb_im_preedit_draw_callback(im, ic, &frame);
}

void EndComposing(xcb_im_t* im, xcb_im_input_context_t* ic, Server& server) {
    SendPreedit(im, ic, server.composing.size(), "");
    xcb_im_preedit_done_callback(im, ic);
    server.composing.clear();
}

void Callback(xcb_im_t* im, xcb_im_client_t*, xcb_im_input_context_t* ic,
              const xcb_im_packet_header_fr_t* hdr, void*, void* arg, void* data) {
    Server& server = *static_cast<Server*>(data);
    switch (hdr->major_opcode) {
    case XCB_XIM_OPEN:
        Log(server, "open");
        return;
    case XCB_XIM_SET_IC_FOCUS:
        Log(server, "focus");
        return;
    case XCB_XIM_UNSET_IC_FOCUS:
        // What was composed goes with the focus, as most servers have it.
        if (!server.composing.empty() && ic != nullptr)
            EndComposing(im, ic, server);
        return;
    case XCB_XIM_CREATE_IC:
    case XCB_XIM_SET_IC_VALUES:
        if (ic != nullptr &&
            (xcb_im_input_context_get_preedit_attr_mask(ic) & XCB_XIM_XNSpotLocation_MASK)) {
            const xcb_point_t spot = xcb_im_input_context_get_preedit_attr(ic)->spot_location;
            Log(server, "spot " + std::to_string(spot.x) + " " + std::to_string(spot.y));
        }
        return;
    case XCB_XIM_FORWARD_EVENT:
        break;
    default:
        return;
    }
    auto* event = static_cast<xcb_key_press_event_t*>(arg);
    const bool press = (event->response_type & 0x7f) == XCB_KEY_PRESS;
    const bool plain = (event->state & (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1)) == 0;
    const xcb_keysym_t sym = xcb_key_symbols_get_keysym(server.symbols, event->detail, 0);
    if (!press || !plain) {
        xcb_im_forward_event(im, ic, event);
        return;
    }
    const size_t before = server.composing.size();
    if (sym >= 'a' && sym <= 'z') {
        if (before == 0)
            xcb_im_preedit_start_callback(im, ic);
        server.composing += char(sym);
        SendPreedit(im, ic, before, server.composing);
    } else if (before > 0 && sym == kBackSpace) {
        server.composing.pop_back();
        SendPreedit(im, ic, before, server.composing);
    } else if (before > 0 && sym == kEscape) {
        EndComposing(im, ic, server);
    } else if (before > 0 && sym == kReturn) {
        EndComposing(im, ic, server);
        size_t length = 0;
        char* text = xcb_utf8_to_compound_text(kFinished, std::strlen(kFinished), &length);
        if (text != nullptr) {
            xcb_im_commit_string(im, ic, XCB_XIM_LOOKUP_CHARS, text, uint32_t(length), 0);
            std::free(text);
            Log(server, "commit");
        }
    } else {
        xcb_im_forward_event(im, ic, event);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: test-input-method NAME LOG\n");
        return 2;
    }
    Server server;
    server.log = std::fopen(argv[2], "a");
    if (server.log == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    xcb_compound_text_init();
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    xcb_screen_t* screen = xcb_aux_get_screen(connection, screenNumber);
    if (xcb_connection_has_error(connection) || screen == nullptr) {
        std::fprintf(stderr, "test-input-method: cannot connect to the X server\n");
        return 1;
    }
    server.symbols = xcb_key_symbols_alloc(connection);
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);

    uint32_t styleList[] = {
        XCB_IM_PreeditCallbacks | XCB_IM_StatusNothing,
        XCB_IM_PreeditNothing | XCB_IM_StatusNothing,
    };
    xcb_im_styles_t styles = {2, styleList};
    char compoundText[] = "COMPOUND_TEXT";
    xcb_im_encoding_t encodingList[] = {compoundText};
    xcb_im_encodings_t encodings = {1, encodingList};
    xcb_im_trigger_keys_t noKeys = {0, nullptr};
    xcb_im_t* im = xcb_im_create(
        connection, screenNumber, window, argv[1], XCB_IM_ALL_LOCALES, &styles, &noKeys, &noKeys,
        &encodings, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE, Callback, &server);
    if (im == nullptr || !xcb_im_open_im(im)) {
        std::fprintf(stderr, "test-input-method: cannot serve as %s\n", argv[1]);
        return 1;
    }
    xcb_flush(connection);
    std::printf("ready\n");
    std::fflush(stdout);

    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        xcb_im_filter_event(im, event);
        std::free(event);
        xcb_flush(connection);
    }
    // The X server went away.
    xcb_im_destroy(im);
    xcb_key_symbols_free(server.symbols);
    xcb_disconnect(connection);
    return 0;
}
