// The least a native X client on the same stack as Atomarium (xcb, Cairo, Pango) pays to
// show a frame of the same kind: one 788 x 549 window, a grey panel, 112 bevelled buttons
// with centred element symbols in Liberation Sans 10 px, laid out as the periodic table.
// It draws once into an image surface in shared memory (a plain PutImage when the server
// has no MIT-SHM), presents it on the first Expose and on every later one, and otherwise
// sleeps in poll() on the connection. scripts/bench times it with xsettle beside the
// program, as the floor below which no start-up on this stack can go.
//
//   native_floor        (DISPLAY names the server; SIGTERM ends it)

#include <cairo.h>
#include <pango/pangocairo.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int kWidth = 788;
constexpr int kHeight = 549;

// A row whose buttons stand in consecutive columns.
struct Row {
    int row;
    int firstColumn;
    std::initializer_list<const char*> symbols;
};

// The table's rows 1 to 3 have gaps, so their buttons are placed one by one.
struct Placed {
    int row, column;
    const char* symbol;
};

const Placed kShortRows[] = {
    {1, 1, "H"},   {1, 18, "He"}, {2, 1, "Li"}, {2, 2, "Be"},  {2, 13, "B"},  {2, 14, "C"},
    {2, 15, "N"},  {2, 16, "O"},  {2, 17, "F"}, {2, 18, "Ne"}, {3, 1, "Na"},  {3, 2, "Mg"},
    {3, 13, "Al"}, {3, 14, "Si"}, {3, 15, "P"}, {3, 16, "S"},  {3, 17, "Cl"}, {3, 18, "Ar"},
};

const Row kFullRows[] = {
    {4,
     1,
     {"K", "Ca", "Sc", "Ti", "V", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se",
      "Br", "Kr"}},
    {5,
     1,
     {"Rb", "Sr", "Y", "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te",
      "I", "Xe"}},
    {6,
     1,
     {"Cs", "Ba", "Lu", "Hf", "Ta", "W", "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po",
      "At", "Rn"}},
    {7, 1, {"Fr", "Ra", "Lr", "Rf", "Db", "Sg", "Bh", "Hs", "Mt", "Uun", "Uuu", "Uub"}},
    {9, 3, {"La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb"}},
    {10, 3, {"Ac", "Th", "Pa", "U", "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No"}},
};

void SetColor(cairo_t* cr, int r, int g, int b) {
    cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
}

// A face colour per block of the table, so the labels are drawn on several colours as
// the program's are.
void SetFace(cairo_t* cr, int row, int column) {
    if (row >= 9)
        SetColor(cr, 160, 96, 160);
    else if (column <= 2)
        SetColor(cr, 96, 96, 200);
    else if (column <= 12)
        SetColor(cr, 200, 96, 96);
    else
        SetColor(cr, 64, 160, 64);
}

// A 25 x 25 button whose top-left pixel is (x, y): outline, face, a 1-pixel bevel lit at
// the top and left, and the symbol centred.
void DrawButton(cairo_t* cr, PangoLayout* layout, int x, int y, int row, int column,
                const char* symbol) {
    constexpr int size = 26;
    SetColor(cr, 96, 96, 96);
    cairo_rectangle(cr, x, y, size, size);
    cairo_fill(cr);
    SetFace(cr, row, column);
    cairo_rectangle(cr, x + 1, y + 1, size - 2, size - 2);
    cairo_fill(cr);
    SetColor(cr, 255, 255, 255);
    cairo_rectangle(cr, x + 1, y + 1, size - 2, 1);
    cairo_rectangle(cr, x + 1, y + 1, 1, size - 2);
    cairo_fill(cr);
    SetColor(cr, 64, 64, 64);
    cairo_rectangle(cr, x + 1, y + size - 2, size - 2, 1);
    cairo_rectangle(cr, x + size - 2, y + 1, 1, size - 2);
    cairo_fill(cr);

    pango_layout_set_text(layout, symbol, -1);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    SetColor(cr, 255, 255, 255);
    cairo_move_to(cr, x + (size - width) / 2, y + (size - height) / 2);
    pango_cairo_show_layout(cr, layout);
}

// The table's cell, as the program places its buttons: a pitch of 30 with a wider gap
// between columns 2 and 3.
void CellOrigin(int row, int column, int* x, int* y) {
    *x = 5 + (column <= 2 ? 50 + 30 * column : 75 + 30 * column);
    *y = 5 + 30 + 30 * row;
}

int DrawFrame(cairo_surface_t* surface) {
    cairo_t* cr = cairo_create(surface);
    SetColor(cr, 216, 216, 216);
    cairo_paint(cr);
    // An etched border round the table, as a box draws it.
    cairo_set_line_width(cr, 1);
    SetColor(cr, 152, 152, 152);
    cairo_rectangle(cr, 5.5, 5.5, 781, 360);
    cairo_stroke(cr);
    SetColor(cr, 255, 255, 255);
    cairo_rectangle(cr, 6.5, 6.5, 781, 360);
    cairo_stroke(cr);

    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Liberation Sans 10px");
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);

    int buttons = 0, x = 0, y = 0;
    for (const Placed& p : kShortRows) {
        CellOrigin(p.row, p.column, &x, &y);
        DrawButton(cr, layout, x, y, p.row, p.column, p.symbol);
        ++buttons;
    }
    for (const Row& r : kFullRows) {
        int column = r.firstColumn;
        for (const char* symbol : r.symbols) {
            CellOrigin(r.row, column, &x, &y);
            DrawButton(cr, layout, x, y, r.row, column, symbol);
            ++column;
            ++buttons;
        }
    }
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return buttons;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The frame's pixels, in a shared-memory segment the server reads when it can.
struct Image {
    xcb_shm_seg_t segment = 0;
    int shmId = -1;
    unsigned char* data = nullptr;
    int stride = 0;
    bool shared = false;
};

bool MakeImage(xcb_connection_t* c, Image* image) {
    image->stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, kWidth);
    const size_t size = size_t(image->stride) * kHeight;
    xcb_shm_query_version_reply_t* version =
        xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
    if (version) {
        std::free(version);
        image->shmId = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (image->shmId >= 0) {
            void* address = shmat(image->shmId, nullptr, 0);
            if (address != reinterpret_cast<void*>(-1)) {
                image->segment = xcb_generate_id(c);
                xcb_generic_error_t* error = xcb_request_check(
                    c, xcb_shm_attach_checked(c, image->segment, uint32_t(image->shmId), 0));
                if (!error) {
                    image->data = static_cast<unsigned char*>(address);
                    image->shared = true;
                } else {
                    std::free(error);
                    shmdt(address);
                }
            }
            // Marked for removal now: the segment goes when both sides have detached,
            // however this process ends.
            shmctl(image->shmId, IPC_RMID, nullptr);
        }
    }
    if (!image->data)
        image->data = static_cast<unsigned char*>(std::calloc(size, 1));
    return image->data != nullptr;
}

void Present(xcb_connection_t* c, xcb_window_t window, xcb_gcontext_t gc, const Image& image,
             uint8_t depth) {
    if (image.shared) {
        xcb_shm_put_image(c, window, gc, kWidth, kHeight, 0, 0, kWidth, kHeight, 0, 0, depth,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 0, image.segment, 0);
    } else {
        // A whole frame is larger than one request may be; send it in bands of rows.
        const uint32_t maxBytes = xcb_get_maximum_request_length(c) * 4 - 64;
        const int rowsPerBand = int(maxBytes / uint32_t(image.stride));
        for (int top = 0; top < kHeight; top += rowsPerBand) {
            const int rows = top + rowsPerBand > kHeight ? kHeight - top : rowsPerBand;
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, kWidth, uint16_t(rows), 0,
                          int16_t(top), 0, depth, uint32_t(rows * image.stride),
                          image.data + size_t(top) * size_t(image.stride));
        }
    }
    xcb_flush(c);
}

} // namespace

int main() {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "native_floor: cannot open the X display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    xcb_screen_t* screen = screens.data;
    if (screen->root_depth != 24) {
        std::fprintf(stderr, "native_floor: needs a 24-bit screen\n");
        return 1;
    }

    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 5, 22, kWidth, kHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const char title[] = "Native floor";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof title - 1, title);
    const char windowClass[] = "native_floor\0native_floor";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof windowClass, windowClass);
    const xcb_atom_t deleteWindow = Atom(c, "WM_DELETE_WINDOW");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, "WM_PROTOCOLS"), XCB_ATOM_ATOM,
                        32, 1, &deleteWindow);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, 0, nullptr);
    // The server maps the window while the frame is drawn here.
    xcb_map_window(c, window);
    xcb_flush(c);

    Image image;
    if (!MakeImage(c, &image)) {
        std::fprintf(stderr, "native_floor: out of memory\n");
        return 1;
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(image.data, CAIRO_FORMAT_RGB24,
                                                                   kWidth, kHeight, image.stride);
    if (DrawFrame(surface) != 112) {
        std::fprintf(stderr, "native_floor: the table is not 112 buttons\n");
        return 1;
    }

    const int fd = xcb_get_file_descriptor(c);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_EXPOSE && reinterpret_cast<xcb_expose_event_t*>(event)->count == 0)
                Present(c, window, gc, image, screen->root_depth);
            else if (type == XCB_CLIENT_MESSAGE &&
                     reinterpret_cast<xcb_client_message_event_t*>(event)->data.data32[0] ==
                         deleteWindow) {
                std::free(event);
                return 0;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c)) {
            std::fprintf(stderr, "native_floor: lost the X display\n");
            return 1;
        }
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, -1);
    }
}
