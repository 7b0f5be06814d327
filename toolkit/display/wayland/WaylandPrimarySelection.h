#pragma once

#include "toolkit/display/wayland/PipeTransfer.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class WaylandClipboard;
struct wl_seat;
struct zwp_primary_selection_device_manager_v1;
struct zwp_primary_selection_device_v1;
struct zwp_primary_selection_device_v1_listener;
struct zwp_primary_selection_offer_v1;
struct zwp_primary_selection_offer_v1_listener;
struct zwp_primary_selection_source_v1;
struct zwp_primary_selection_source_v1_listener;

// The seat's primary selection (primary-selection-unstable-v1): the text the user
// selected last, which the middle button pastes. It goes as the clipboard's selection
// does, through the clipboard's transfers: the program offers its own text as a source
// and writes it to whoever asks, and reads another client's offer through a pipe. The
// compositor tells the client with the keyboard focus which offer holds the selection.
// Display thread only.
class WaylandPrimarySelection {
public:
    WaylandPrimarySelection(zwp_primary_selection_device_manager_v1* manager, wl_seat* seat,
                            WaylandClipboard& clipboard);
    ~WaylandPrimarySelection();

    WaylandPrimarySelection(const WaylandPrimarySelection&) = delete;
    WaylandPrimarySelection& operator=(const WaylandPrimarySelection&) = delete;

    // `serial`: of the input event that made the selection.
    void Set(const std::string& text, uint32 serial);
    void Request(PipeTransfer::Done done);

private:
    static void DataOffer(void* data, zwp_primary_selection_device_v1* device,
                          zwp_primary_selection_offer_v1* offer);
    static void Selection(void* data, zwp_primary_selection_device_v1* device,
                          zwp_primary_selection_offer_v1* offer);
    static const zwp_primary_selection_device_v1_listener kDeviceListener;
    static void OfferType(void* data, zwp_primary_selection_offer_v1* offer, const char* type);
    static const zwp_primary_selection_offer_v1_listener kOfferListener;
    static void SourceSend(void* data, zwp_primary_selection_source_v1* source, const char* type,
                           int32 fd);
    static void SourceCancelled(void* data, zwp_primary_selection_source_v1* source);
    static const zwp_primary_selection_source_v1_listener kSourceListener;

    void DropOffer(zwp_primary_selection_offer_v1* offer);

    zwp_primary_selection_device_manager_v1* fManager;
    zwp_primary_selection_device_v1* fDevice = nullptr;
    WaylandClipboard& fClipboard;
    // The types each offer of another client's has, as it has told them so far.
    std::map<zwp_primary_selection_offer_v1*, std::vector<std::string>> fOffers;
    zwp_primary_selection_offer_v1* fSelection = nullptr;
    zwp_primary_selection_source_v1* fOwnSource = nullptr;
    std::shared_ptr<const std::string> fOwnText;
};
