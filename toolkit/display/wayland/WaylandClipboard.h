#pragma once

#include "toolkit/display/wayland/PipeTransfer.h"

#include <poll.h>
#include <wayland-util.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class WaylandPrimarySelection;
class WaylandRegistry;
struct wl_data_device;
struct wl_data_device_listener;
struct wl_data_offer;
struct wl_data_offer_listener;
struct wl_data_source;
struct wl_data_source_listener;
struct wl_seat;
struct wl_surface;

// The clipboard, through the seat's data device: the selection other clients offer, the
// text the program offers itself, and the pipe transfers that carry either, which the
// display thread polls beside the connection. Drag and drop is not taken. The primary
// selection goes the same way through its own device (WaylandPrimarySelection), where
// the compositor offers one. Display thread only.
class WaylandClipboard {
public:
    // The text types offered and, in this order of preference, taken.
    static const char* const kTextTypes[5];

    explicit WaylandClipboard(WaylandRegistry& registry);
    ~WaylandClipboard();
    WaylandClipboard(const WaylandClipboard&) = delete;
    WaylandClipboard& operator=(const WaylandClipboard&) = delete;

    // The seat has come: its data device brings the selections from now on.
    void UseSeat(wl_seat* seat);
    // Offers `text` as the selection, for the input event of `serial`.
    void Set(const std::string& text, uint32 serial);
    // `done` gets the selection's text once it has come whole, or nullopt.
    void Request(PipeTransfer::Done done);
    // The text the program offers; null when it offers none.
    const std::shared_ptr<const std::string>& OwnText() const { return fOwnText; }
    // The same for the primary selection; nothing happens without one.
    void SetPrimary(const std::string& text, uint32 serial);
    void RequestPrimary(PipeTransfer::Done done);

    // What both selections do. `done` gets `own` while the program offers it, else the
    // text of another client's offer of `types` (null: none), which `receive` asks the
    // other client to write into the descriptor it is given; or nullopt.
    void Fetch(const std::shared_ptr<const std::string>& own, const std::vector<std::string>* types,
               const std::function<void(const char* type, int fd)>& receive,
               PipeTransfer::Done done);
    // Writes the program's `own` text into `fd`, which another client asked for; closes it
    // when there is none.
    void Serve(int fd, const std::shared_ptr<const std::string>& own);

    // The transfers' descriptors, added to `fds` for the next poll.
    void AddPollFds(std::vector<pollfd>& fds) const;
    // Carries on the first `polled` transfers, whose descriptors poll filled in from
    // `fds` on; transfers started since were not polled and are tried on the next turn.
    void Continue(const pollfd* fds, size_t polled, bigtime_t now);
    // The soonest a transfer gives up; 0 for none.
    bigtime_t Deadline() const;

    void Destroy();

private:
    static void OfferType(void* data, wl_data_offer* offer, const char* type);
    static void OfferSourceActions(void* data, wl_data_offer* offer, uint32 actions);
    static void OfferAction(void* data, wl_data_offer* offer, uint32 action);
    static const wl_data_offer_listener kOfferListener;

    static void DataOffer(void* data, wl_data_device* device, wl_data_offer* offer);
    static void Enter(void* data, wl_data_device* device, uint32 serial, wl_surface* surface,
                      wl_fixed_t x, wl_fixed_t y, wl_data_offer* offer);
    static void Leave(void* data, wl_data_device* device);
    static void Motion(void* data, wl_data_device* device, uint32 time, wl_fixed_t x, wl_fixed_t y);
    static void Drop(void* data, wl_data_device* device);
    static void Selection(void* data, wl_data_device* device, wl_data_offer* offer);
    static const wl_data_device_listener kDataDeviceListener;

    static void SourceTarget(void* data, wl_data_source* source, const char* type);
    static void SourceSend(void* data, wl_data_source* source, const char* type, int32 fd);
    static void SourceCancelled(void* data, wl_data_source* source);
    static void SourceDropPerformed(void* data, wl_data_source* source);
    static void SourceFinished(void* data, wl_data_source* source);
    static void SourceAction(void* data, wl_data_source* source, uint32 action);
    static const wl_data_source_listener kSourceListener;

    void DropOffer(wl_data_offer* offer);

    WaylandRegistry& fRegistry;
    wl_data_device* fDataDevice = nullptr;
    // The types each offer of another client's has, as it has told them so far.
    std::map<wl_data_offer*, std::vector<std::string>> fOffers;
    wl_data_offer* fSelection = nullptr;
    wl_data_source* fOwnSource = nullptr;
    std::shared_ptr<const std::string> fOwnText;
    std::vector<std::unique_ptr<PipeTransfer>> fTransfers;
    std::unique_ptr<WaylandPrimarySelection> fPrimary;
};
