// A small Wayland client of the tests' own that shows a toplevel, a child toplevel over it
// (set_parent), optionally with two subsurfaces as libdecor's frame gives one, and takes
// the child down in the order it is told, so that a test can replay, request by request,
// what a program does and see whether the compositor survives it.
//
// It reads one command a line from its standard input and answers each on its standard
// output with one line, "ok" or "error: ...", after a roundtrip that the compositor must
// answer within a few seconds ("lost" when the connection has gone, "no answer" when the
// compositor does not answer):
//   parent              the parent toplevel, shown with a frame at the size configured
//   child [frame]       the child toplevel, set_parent to the parent, shown at 310x147,
//                       with a shadow and a title-bar subsurface when "frame" is given
//   focus NAME          waits until the keyboard is on "parent" or "child"
//   repaint             a new frame of the parent, and a wait until it has been drawn
//   step S[,S...]       requests on the child, in order: unparent (set_parent(NULL) and a
//                       commit), unmap (a null buffer and a commit), hideparts (null buffers
//                       on the subsurfaces, then a commit), toplevel, xdg_surface,
//                       subsurfaces (their wl_subsurface and wl_surface objects), surface,
//                       roundtrip, reparent (set_parent to the parent and a commit)
//   sync                a roundtrip only
// It ends with status 0 at the end of its input, 1 when the compositor has gone or does
// not answer.

#include "xdg-shell-client.h"

#include <wayland-client.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kAnswerMs = 5000;

struct Surface {
    wl_surface* surface = nullptr;
    xdg_surface* xdg = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_subsurface* subsurfaces[2] = {nullptr, nullptr};
    wl_surface* parts[2] = {nullptr, nullptr};
    bool configured = false;
    int width = 0, height = 0;
};

struct Client {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_subcompositor* subcompositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_surface* keyboardOn = nullptr;
    Surface parent, child;
    std::vector<wl_buffer*> buffers;
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
            uint32_t version) {
    auto* c = static_cast<Client*>(data);
    const std::string i = interface;
    if (i == wl_compositor_interface.name)
        c->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    else if (i == wl_subcompositor_interface.name)
        c->subcompositor = static_cast<wl_subcompositor*>(
            wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
    else if (i == wl_shm_interface.name)
        c->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (i == xdg_wm_base_interface.name)
        c->wmBase = static_cast<xdg_wm_base*>(
            wl_registry_bind(registry, name, &xdg_wm_base_interface, std::min(version, 3u)));
    else if (i == wl_seat_interface.name && !c->seat)
        c->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 5));
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

void Ping(void*, xdg_wm_base* base, uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}

const xdg_wm_base_listener kWmBaseListener = {Ping};

void SurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    static_cast<Surface*>(data)->configured = true;
}

const xdg_surface_listener kSurfaceListener = {SurfaceConfigure};

void ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
    auto* s = static_cast<Surface*>(data);
    if (width > 0 && height > 0) {
        s->width = width;
        s->height = height;
    }
}

void ToplevelClose(void*, xdg_toplevel*) {}
void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener kToplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                 ToplevelCapabilities};

void KeyboardKeymap(void*, wl_keyboard*, uint32_t, int fd, uint32_t) {
    close(fd);
}
void KeyboardEnter(void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*) {
    static_cast<Client*>(data)->keyboardOn = surface;
}
void KeyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface* surface) {
    auto* c = static_cast<Client*>(data);
    if (c->keyboardOn == surface)
        c->keyboardOn = nullptr;
}
void KeyboardKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void KeyboardModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void KeyboardRepeat(void*, wl_keyboard*, int32_t, int32_t) {}

const wl_keyboard_listener kKeyboardListener = {KeyboardKeymap, KeyboardEnter,     KeyboardLeave,
                                                KeyboardKey,    KeyboardModifiers, KeyboardRepeat};

// Flushes and waits for the compositor's answer to a sync; false when it has gone or
// does not answer in time.
bool Roundtrip(Client& c, std::string* problem) {
    bool done = false;
    wl_callback* callback = wl_display_sync(c.display);
    static const wl_callback_listener kDone = {
        [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback_add_listener(callback, &kDone, &done);
    while (!done) {
        while (wl_display_prepare_read(c.display) != 0)
            if (wl_display_dispatch_pending(c.display) < 0) {
                *problem = "lost";
                return false;
            }
        if (wl_display_flush(c.display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(c.display);
            *problem = "lost";
            return false;
        }
        pollfd fd = {wl_display_get_fd(c.display), POLLIN, 0};
        if (poll(&fd, 1, kAnswerMs) <= 0) {
            wl_display_cancel_read(c.display);
            *problem = "no answer";
            return false;
        }
        if (wl_display_read_events(c.display) < 0 || wl_display_dispatch_pending(c.display) < 0) {
            *problem = "lost";
            return false;
        }
    }
    wl_callback_destroy(callback);
    return true;
}

// A buffer of one colour, which the compositor keeps until the client ends.
wl_buffer* Buffer(Client& c, int width, int height, uint32_t argb) {
    const int stride = width * 4, size = stride * height;
    const int fd = memfd_create("toplevel-script", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0)
        return nullptr;
    void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels != MAP_FAILED) {
        auto* p = static_cast<uint32_t*>(pixels);
        for (int i = 0; i < width * height; i++)
            p[i] = argb;
        munmap(pixels, size);
    }
    wl_shm_pool* pool = wl_shm_create_pool(c.shm, fd, size);
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    c.buffers.push_back(buffer);
    return buffer;
}

void Show(Client& c, wl_surface* surface, int width, int height, uint32_t argb) {
    wl_surface_attach(surface, Buffer(c, width, height, argb), 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, width, height);
    wl_surface_commit(surface);
}

// Shows a new frame on `surface` and waits until the compositor has drawn it, so that
// what the frame shows is also where input lands.
bool ShowDrawn(Client& c, wl_surface* surface, int width, int height, uint32_t argb,
               std::string* problem) {
    bool done = false;
    static const wl_callback_listener kDone = {
        [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback* frame = wl_surface_frame(surface);
    wl_callback_add_listener(frame, &kDone, &done);
    Show(c, surface, width, height, argb);
    while (!done)
        if (!Roundtrip(c, problem))
            return false;
    wl_callback_destroy(frame);
    return true;
}

bool MakeToplevel(Client& c, Surface& s, const char* title, Surface* parent, std::string* problem) {
    s.surface = wl_compositor_create_surface(c.compositor);
    s.xdg = xdg_wm_base_get_xdg_surface(c.wmBase, s.surface);
    xdg_surface_add_listener(s.xdg, &kSurfaceListener, &s);
    s.toplevel = xdg_surface_get_toplevel(s.xdg);
    xdg_toplevel_add_listener(s.toplevel, &kToplevelListener, &s);
    xdg_toplevel_set_title(s.toplevel, title);
    if (parent)
        xdg_toplevel_set_parent(s.toplevel, parent->toplevel);
    wl_surface_commit(s.surface);
    while (!s.configured)
        if (!Roundtrip(c, problem))
            return false;
    return true;
}

bool Run(Client& c, const std::string& line, std::string* problem) {
    std::istringstream in(line);
    std::string command, argument, option;
    in >> command >> argument >> option;
    Surface& child = c.child;
    if (command == "parent") {
        if (!MakeToplevel(c, c.parent, "parent", nullptr, problem))
            return false;
        Show(c, c.parent.surface, c.parent.width ? c.parent.width : 640,
             c.parent.height ? c.parent.height : 480, 0xff3060a0);
    } else if (command == "child") {
        if (!c.parent.toplevel) {
            *problem = "error: no parent";
            return false;
        }
        child = Surface();
        if (!MakeToplevel(c, child, "child", option == "orphan" ? nullptr : &c.parent, problem))
            return false;
        xdg_toplevel_set_min_size(child.toplevel, 310, 147);
        xdg_toplevel_set_max_size(child.toplevel, 310, 147);
        if (argument == "frame") {
            // A shadow around the window and a title bar above it, as libdecor's.
            const int places[2][4] = {{-24, -48, 358, 195}, {0, -24, 310, 24}};
            for (int i = 0; i < 2; i++) {
                child.parts[i] = wl_compositor_create_surface(c.compositor);
                child.subsurfaces[i] =
                    wl_subcompositor_get_subsurface(c.subcompositor, child.parts[i], child.surface);
                wl_subsurface_set_position(child.subsurfaces[i], places[i][0], places[i][1]);
                Show(c, child.parts[i], places[i][2], places[i][3], i ? 0xffd0d0d0 : 0x40000000);
            }
            xdg_surface_set_window_geometry(child.xdg, 0, -24, 310, 147);
        }
        if (!ShowDrawn(c, child.surface, 310, 123, 0xffe0e0e0, problem))
            return false;
    } else if (command == "focus") {
        wl_surface* wanted = argument == "child" ? child.surface : c.parent.surface;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (c.keyboardOn != wanted || !wanted) {
            if (std::chrono::steady_clock::now() > deadline) {
                *problem = "error: the keyboard did not come to the " + argument;
                return false;
            }
            if (!Roundtrip(c, problem))
                return false;
        }
    } else if (command == "repaint") {
        // The compositor draws its output anew, with whatever the steps before left it.
        if (!ShowDrawn(c, c.parent.surface, c.parent.width ? c.parent.width : 640,
                       c.parent.height ? c.parent.height : 480, 0xff4070b0, problem))
            return false;
    } else if (command == "step") {
        std::istringstream steps(argument);
        std::string step;
        while (std::getline(steps, step, ',')) {
            if (step == "unparent" && child.toplevel) {
                xdg_toplevel_set_parent(child.toplevel, nullptr);
                wl_surface_commit(child.surface);
            } else if (step == "reparent" && child.toplevel) {
                xdg_toplevel_set_parent(child.toplevel, c.parent.toplevel);
                wl_surface_commit(child.surface);
            } else if (step == "unmap" && child.surface) {
                wl_surface_attach(child.surface, nullptr, 0, 0);
                wl_surface_commit(child.surface);
            } else if (step == "hideparts") {
                for (wl_surface* part : child.parts)
                    if (part) {
                        wl_surface_attach(part, nullptr, 0, 0);
                        wl_surface_commit(part);
                    }
                wl_surface_commit(child.surface);
            } else if (step == "toplevel" && child.toplevel) {
                xdg_toplevel_destroy(child.toplevel);
                child.toplevel = nullptr;
            } else if (step == "xdg_surface" && child.xdg) {
                xdg_surface_destroy(child.xdg);
                child.xdg = nullptr;
            } else if (step == "subsurfaces") {
                for (int i = 0; i < 2; i++) {
                    if (child.subsurfaces[i])
                        wl_subsurface_destroy(child.subsurfaces[i]);
                    if (child.parts[i])
                        wl_surface_destroy(child.parts[i]);
                    child.subsurfaces[i] = nullptr;
                    child.parts[i] = nullptr;
                }
            } else if (step == "surface" && child.surface) {
                wl_surface_destroy(child.surface);
                child.surface = nullptr;
            } else if (step == "roundtrip") {
                if (!Roundtrip(c, problem))
                    return false;
            } else {
                *problem = "error: no step " + step + " here";
                return false;
            }
        }
    } else if (command != "sync") {
        *problem = "error: unknown command " + command;
        return false;
    }
    return Roundtrip(c, problem);
}

} // namespace

int main() {
    Client c;
    c.display = wl_display_connect(nullptr);
    if (!c.display) {
        std::cout << "error: no compositor" << std::endl;
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(c.display);
    wl_registry_add_listener(registry, &kRegistryListener, &c);
    std::string problem;
    if (!Roundtrip(c, &problem) || !c.compositor || !c.subcompositor || !c.shm || !c.wmBase) {
        std::cout << "error: the compositor lacks what the client needs" << std::endl;
        return 1;
    }
    xdg_wm_base_add_listener(c.wmBase, &kWmBaseListener, nullptr);
    if (c.seat) {
        c.keyboard = wl_seat_get_keyboard(c.seat);
        wl_keyboard_add_listener(c.keyboard, &kKeyboardListener, &c);
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty())
            continue;
        problem.clear();
        const bool ok = Run(c, line, &problem);
        std::cout << (ok ? "ok" : problem) << std::endl;
        if (!ok && problem.rfind("error", 0) != 0)
            return 1;
    }
    return 0;
}
