#pragma once

#include "toolkit/support/SupportDefs.h"

#include <functional>

struct wl_compositor;
struct wl_data_device_manager;
struct wl_display;
struct wl_output;
struct wl_registry;
struct wl_registry_listener;
struct wl_seat;
struct wl_shm;
struct wp_fractional_scale_manager_v1;
struct wp_viewporter;
struct xdg_activation_v1;
struct xdg_wm_base;
struct xdg_wm_base_listener;
struct zwp_primary_selection_device_manager_v1;
struct zwp_text_input_manager_v3;
struct zxdg_decoration_manager_v1;

// The compositor's globals that the display uses, bound as the registry announces them.
// The other parts read them once they are bound; outputs and the seat, which come and go
// or need listeners of their own, are handed on as they come. Display thread only.
class WaylandRegistry {
public:
    struct Client {
        std::function<void(uint32 name, wl_output* output)> outputAdded;
        std::function<void(uint32 name)> globalRemoved;
        // The first seat; the program uses one.
        std::function<void(wl_seat* seat)> seatAdded;
    };

    explicit WaylandRegistry(Client client);
    WaylandRegistry(const WaylandRegistry&) = delete;
    WaylandRegistry& operator=(const WaylandRegistry&) = delete;

    // Asks the compositor for its globals; they come with the next round trip.
    void Listen(wl_display* display);
    // Lets go of every global bound, and of the registry. The seat and the outputs are
    // their users' to destroy.
    void Destroy();

    // Null where the compositor offers none.
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    uint32 wmBaseVersion = 0;
    zxdg_decoration_manager_v1* decorationManager = nullptr;
    wl_seat* seat = nullptr;
    wl_data_device_manager* dataDeviceManager = nullptr;
    zwp_primary_selection_device_manager_v1* primarySelectionManager = nullptr;
    zwp_text_input_manager_v3* textInputManager = nullptr;
    // Where the compositor takes the launcher's activation token.
    xdg_activation_v1* activation = nullptr;
    // Where the compositor scales by fractions. Both or neither are used: buffers drawn at
    // a fractional scale need a viewport to be shown at their window's size.
    wp_fractional_scale_manager_v1* fractionalScaleManager = nullptr;
    wp_viewporter* viewporter = nullptr;
    bool Fractional() const { return fractionalScaleManager && viewporter; }

private:
    static void Global(void* data, wl_registry* registry, uint32 name, const char* interface,
                       uint32 version);
    static void GlobalRemove(void* data, wl_registry* registry, uint32 name);
    static const wl_registry_listener kRegistryListener;
    static void Ping(void* data, xdg_wm_base* base, uint32 serial);
    static const xdg_wm_base_listener kWmBaseListener;

    Client fClient;
    wl_registry* fRegistry = nullptr;
};
