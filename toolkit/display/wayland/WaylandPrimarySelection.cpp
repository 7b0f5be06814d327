/*
 * Moves the selected text both ways between this program and other clients. An incoming offer is
 * entered by DataOffer, gathers its types in OfferType and becomes the current one when Selection
 * names it; Request then reads from it. In the other direction Set publishes a source, which
 * SourceSend answers until SourceCancelled or the next Set ends it. While an own source exists,
 * Request hands over its text alongside the offer.
 */
#include "toolkit/display/wayland/WaylandPrimarySelection.h"

#include "toolkit/display/wayland/WaylandClipboard.h"

#include "primary-selection-unstable-v1-client.h"

WaylandPrimarySelection::WaylandPrimarySelection(zwp_primary_selection_device_manager_v1* manager,
                                                 wl_seat* seat, WaylandClipboard& clipboard)
    : fManager(manager), fClipboard(clipboard) {
    fDevice = zwp_primary_selection_device_manager_v1_get_device(manager, seat);
    zwp_primary_selection_device_v1_add_listener(fDevice, &kDeviceListener, this);
}

WaylandPrimarySelection::~WaylandPrimarySelection() {
    // The current offer is in this map too, so fSelection needs no destroy of its own.
    for (auto& [offer, types] : fOffers)
        zwp_primary_selection_offer_v1_destroy(offer);
    if (fOwnSource)
        zwp_primary_selection_source_v1_destroy(fOwnSource);
    zwp_primary_selection_device_v1_destroy(fDevice);
}

// Another client's offer.

void WaylandPrimarySelection::DataOffer(void* data, zwp_primary_selection_device_v1*,
                                        zwp_primary_selection_offer_v1* offer) {
    auto* p = static_cast<WaylandPrimarySelection*>(data);
    // The entry has to exist before the types arrive, as OfferType ignores an offer it does not
    // find.
    p->fOffers[offer];
    zwp_primary_selection_offer_v1_add_listener(offer, &kOfferListener, p);
}

void WaylandPrimarySelection::Selection(void* data, zwp_primary_selection_device_v1*,
                                        zwp_primary_selection_offer_v1* offer) {
    auto* p = static_cast<WaylandPrimarySelection*>(data);
    // The same offer may be named again and must then survive. A null offer means nothing is
    // selected: the old one is dropped and fSelection becomes null.
    if (p->fSelection != offer)
        p->DropOffer(p->fSelection);
    p->fSelection = offer;
}

const zwp_primary_selection_device_v1_listener WaylandPrimarySelection::kDeviceListener = {
    DataOffer, Selection};

void WaylandPrimarySelection::OfferType(void* data, zwp_primary_selection_offer_v1* offer,
                                        const char* type) {
    auto* p = static_cast<WaylandPrimarySelection*>(data);
    auto it = p->fOffers.find(offer);
    if (it != p->fOffers.end())
        it->second.push_back(type);
}

const zwp_primary_selection_offer_v1_listener WaylandPrimarySelection::kOfferListener = {OfferType};

void WaylandPrimarySelection::DropOffer(zwp_primary_selection_offer_v1* offer) {
    // Erasing first makes the map decide ownership: a null offer, or one already dropped, is not
    // destroyed again.
    if (offer && fOffers.erase(offer))
        zwp_primary_selection_offer_v1_destroy(offer);
}

// The program's own offer.

void WaylandPrimarySelection::SourceSend(void* data, zwp_primary_selection_source_v1* source,
                                         const char*, int32 fd) {
    auto* p = static_cast<WaylandPrimarySelection*>(data);
    // The type asked for is ignored, since the same text goes out for all of them. A source that
    // is not the current one gets null, not the newer text.
    p->fClipboard.Serve(fd, source == p->fOwnSource ? p->fOwnText : nullptr);
}

void WaylandPrimarySelection::SourceCancelled(void* data, zwp_primary_selection_source_v1* source) {
    auto* p = static_cast<WaylandPrimarySelection*>(data);
    // A cancelled older source must not clear the text of the one that replaced it, but it is
    // destroyed either way.
    if (source == p->fOwnSource) {
        p->fOwnSource = nullptr;
        p->fOwnText.reset();
    }
    zwp_primary_selection_source_v1_destroy(source);
}

const zwp_primary_selection_source_v1_listener WaylandPrimarySelection::kSourceListener = {
    SourceSend, SourceCancelled};

void WaylandPrimarySelection::Set(const std::string& text, uint32 serial) {
    zwp_primary_selection_source_v1* source =
        zwp_primary_selection_device_manager_v1_create_source(fManager);
    zwp_primary_selection_source_v1_add_listener(source, &kSourceListener, this);
    for (const char* type : WaylandClipboard::kTextTypes)
        zwp_primary_selection_source_v1_offer(source, type);
    if (fOwnSource)
        zwp_primary_selection_source_v1_destroy(fOwnSource);
    fOwnSource = source;
    // A new string is made for each selection, so a holder of the former pointer keeps the former
    // text unchanged.
    fOwnText = std::make_shared<const std::string>(text);
    zwp_primary_selection_device_v1_set_selection(fDevice, source, serial);
}

void WaylandPrimarySelection::Request(PipeTransfer::Done done) {
    auto it = fSelection ? fOffers.find(fSelection) : fOffers.end();
    zwp_primary_selection_offer_v1* offer = fSelection;
    // The callback captures the offer itself and not this object, so a later change of fSelection
    // does not redirect the read.
    fClipboard.Fetch(
        fOwnSource ? fOwnText : nullptr, it != fOffers.end() ? &it->second : nullptr,
        [offer](const char* type, int fd) {
            zwp_primary_selection_offer_v1_receive(offer, type, fd);
        },
        std::move(done));
}
