/*
 * Finds the compositor's globals and binds the known ones. Listen starts it; Global then runs once
 * for each announcement, compares the interface name with those it knows and either stores the
 * proxy in a public member or passes it to the client callbacks. Unknown interfaces are passed
 * over, leaving the matching member null. Removals are forwarded by number, and Destroy ends it
 * all.
 */
#include "toolkit/display/wayland/WaylandRegistry.h"

#include "fractional-scale-v1-client.h"
#include "primary-selection-unstable-v1-client.h"
#include "text-input-unstable-v3-client.h"
#include "viewporter-client.h"
#include "xdg-activation-v1-client.h"
#include "xdg-decoration-unstable-v1-client.h"
#include "xdg-shell-client.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace {

// The cast from wl_registry_bind's untyped result checks nothing: the caller has to pair Proxy
// with its own interface.
template <typename Proxy>
Proxy* Bind(wl_registry* registry, uint32 name, const wl_interface& interface, uint32 version) {
    return static_cast<Proxy*>(wl_registry_bind(registry, name, &interface, version));
}

} // namespace

WaylandRegistry::WaylandRegistry(Client client) : fClient(std::move(client)) {}

void WaylandRegistry::Listen(wl_display* display) {
    fRegistry = wl_display_get_registry(display);
    // The listener keeps this object's address, so the object must stay in place for as long as
    // the registry dispatches events.
    wl_registry_add_listener(fRegistry, &kRegistryListener, this);
}

// The bind table: each global the display uses, at the highest version it speaks.
void WaylandRegistry::Global(void* data, wl_registry* registry, uint32 name, const char* interface,
                             uint32 version) {
    WaylandRegistry* r = static_cast<WaylandRegistry*>(data);
    const auto is = [interface](const wl_interface& known) {
        return std::strcmp(interface, known.name) == 0;
    };
    if (is(wl_compositor_interface)) {
        // Binding a higher version than announced is a protocol error, so the lower of the two is
        // taken: a compositor announcing 6 is bound at 4, one announcing 3 at 3. The same holds
        // for the other uses of min below.
        r->compositor =
            Bind<wl_compositor>(registry, name, wl_compositor_interface, std::min(version, 4u));
    } else if (is(wl_shm_interface)) {
        r->shm = Bind<wl_shm>(registry, name, wl_shm_interface, 1);
    } else if (is(xdg_wm_base_interface)) {
        // From version 4 on, a toplevel hears the bounds it should fit in.
        r->wmBaseVersion = std::min(version, 4u);
        r->wmBase = Bind<xdg_wm_base>(registry, name, xdg_wm_base_interface, r->wmBaseVersion);
        xdg_wm_base_add_listener(r->wmBase, &kWmBaseListener, r);
    } else if (is(zxdg_decoration_manager_v1_interface)) {
        r->decorationManager = Bind<zxdg_decoration_manager_v1>(
            registry, name, zxdg_decoration_manager_v1_interface, 1);
    } else if (is(wl_seat_interface) && !r->seat) {
        // 8 for the high-resolution wheel (axis_value120).
        r->seat = Bind<wl_seat>(registry, name, wl_seat_interface, std::min(version, 8u));
        // The seat is stored before the client hears of it. With that member set, a second seat
        // matches no branch and stays unbound.
        r->fClient.seatAdded(r->seat);
    } else if (is(wl_output_interface)) {
        // The number goes along with the proxy because a later removal gives nothing but that
        // number.
        r->fClient.outputAdded(
            name, Bind<wl_output>(registry, name, wl_output_interface, std::min(version, 2u)));
    } else if (is(zwp_text_input_manager_v3_interface)) {
        r->textInputManager =
            Bind<zwp_text_input_manager_v3>(registry, name, zwp_text_input_manager_v3_interface, 1);
    } else if (is(xdg_activation_v1_interface)) {
        r->activation = Bind<xdg_activation_v1>(registry, name, xdg_activation_v1_interface, 1);
    } else if (is(wp_fractional_scale_manager_v1_interface)) {
        r->fractionalScaleManager = Bind<wp_fractional_scale_manager_v1>(
            registry, name, wp_fractional_scale_manager_v1_interface, 1);
    } else if (is(wp_viewporter_interface)) {
        r->viewporter = Bind<wp_viewporter>(registry, name, wp_viewporter_interface, 1);
    } else if (is(wl_data_device_manager_interface)) {
        r->dataDeviceManager = Bind<wl_data_device_manager>(
            registry, name, wl_data_device_manager_interface, std::min(version, 3u));
    } else if (is(zwp_primary_selection_device_manager_v1_interface)) {
        r->primarySelectionManager = Bind<zwp_primary_selection_device_manager_v1>(
            registry, name, zwp_primary_selection_device_manager_v1_interface, 1);
    }
}

void WaylandRegistry::GlobalRemove(void* data, wl_registry*, uint32 name) {
    // A removal does not say what kind of global went, so each one is passed on, and the receiver
    // has to match the number against those it was given.
    static_cast<WaylandRegistry*>(data)->fClient.globalRemoved(name);
}

// Filled by position, so the handlers must stand in the order of the protocol's events.
const wl_registry_listener WaylandRegistry::kRegistryListener = {Global, GlobalRemove};

void WaylandRegistry::Ping(void*, xdg_wm_base* base, uint32 serial) {
    // The answer must carry the ping's own serial. A compositor may take a client that does not
    // answer for hung.
    xdg_wm_base_pong(base, serial);
}

const xdg_wm_base_listener WaylandRegistry::kWmBaseListener = {Ping};

// The tests are needed because a compositor may lack some of the globals. Windows must be taken
// down before this: xdg-shell makes it an error to destroy xdg_wm_base while surfaces made from it
// are alive.
void WaylandRegistry::Destroy() {
    if (fractionalScaleManager)
        wp_fractional_scale_manager_v1_destroy(fractionalScaleManager);
    if (viewporter)
        wp_viewporter_destroy(viewporter);
    if (textInputManager)
        zwp_text_input_manager_v3_destroy(textInputManager);
    if (dataDeviceManager)
        wl_data_device_manager_destroy(dataDeviceManager);
    if (primarySelectionManager)
        zwp_primary_selection_device_manager_v1_destroy(primarySelectionManager);
    if (activation)
        xdg_activation_v1_destroy(activation);
    if (decorationManager)
        zxdg_decoration_manager_v1_destroy(decorationManager);
    if (wmBase)
        xdg_wm_base_destroy(wmBase);
    if (shm)
        wl_shm_destroy(shm);
    if (compositor)
        wl_compositor_destroy(compositor);
    if (fRegistry)
        wl_registry_destroy(fRegistry);
    fRegistry = nullptr;
}
