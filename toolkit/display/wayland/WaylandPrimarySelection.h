#pragma once

#include "toolkit/display/wayland/PipeTransfer.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct wl_seat;
struct zwp_primary_selection_device_manager_v1;
struct zwp_primary_selection_device_v1;
struct zwp_primary_selection_offer_v1;
struct zwp_primary_selection_source_v1;

// The seat's primary selection (primary-selection-unstable-v1), for compositors that
// offer it: the text the user selected last, which the middle button pastes. It works
// as the clipboard does: the program offers its own text as a source and writes it to
// whoever asks, and reads another client's through a pipe; the transfers go into the
// display's list, whose thread carries them out. The compositor tells the client with
// the keyboard focus which offer holds the selection. Everything runs on the display
// thread.
class WaylandPrimarySelection {
public:
    using Transfers = std::vector<std::unique_ptr<PipeTransfer>>;

    // `patience`: how long another client's text may take to start coming.
    WaylandPrimarySelection(zwp_primary_selection_device_manager_v1* manager, wl_seat* seat,
                            Transfers& transfers, bigtime_t patience);
    ~WaylandPrimarySelection();

    WaylandPrimarySelection(const WaylandPrimarySelection&) = delete;
    WaylandPrimarySelection& operator=(const WaylandPrimarySelection&) = delete;

    // `serial`: of the input event that made the selection.
    void SetText(const std::string& text, uint32 serial);
    // Answers at once while the text is the program's own, else once the owner has
    // sent it, or with nullopt when there is none or it does not come in time.
    void Request(PipeTransfer::Done done);

    // The protocol's events.
    static void OnDataOffer(void* data, zwp_primary_selection_device_v1* device,
                            zwp_primary_selection_offer_v1* offer);
    static void OnSelection(void* data, zwp_primary_selection_device_v1* device,
                            zwp_primary_selection_offer_v1* offer);
    static void OnOfferType(void* data, zwp_primary_selection_offer_v1* offer, const char* type);
    static void OnSend(void* data, zwp_primary_selection_source_v1* source, const char* type,
                       int32 fd);
    static void OnCancelled(void* data, zwp_primary_selection_source_v1* source);

private:
    void Drop(zwp_primary_selection_offer_v1* offer);

    zwp_primary_selection_device_manager_v1* fManager;
    zwp_primary_selection_device_v1* fDevice = nullptr;
    Transfers& fTransfers;
    bigtime_t fPatience;
    // Offers the compositor announced, with their types, and the one that holds the
    // selection now.
    std::map<zwp_primary_selection_offer_v1*, std::vector<std::string>> fOffers;
    zwp_primary_selection_offer_v1* fSelection = nullptr;
    zwp_primary_selection_source_v1* fSource = nullptr;
    std::shared_ptr<const std::string> fText;
};
