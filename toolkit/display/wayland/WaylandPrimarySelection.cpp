#include "toolkit/display/wayland/WaylandPrimarySelection.h"

#include "primary-selection-unstable-v1-client.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace {

// The text types offered and, in this order of preference, taken.
const char* const kTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT",
                              "STRING"};

const zwp_primary_selection_device_v1_listener kDeviceListener = {
    WaylandPrimarySelection::OnDataOffer,
    WaylandPrimarySelection::OnSelection,
};
const zwp_primary_selection_offer_v1_listener kOfferListener = {
    WaylandPrimarySelection::OnOfferType,
};
const zwp_primary_selection_source_v1_listener kSourceListener = {
    WaylandPrimarySelection::OnSend,
    WaylandPrimarySelection::OnCancelled,
};

} // namespace

WaylandPrimarySelection::WaylandPrimarySelection(zwp_primary_selection_device_manager_v1* manager,
                                                 wl_seat* seat, Transfers& transfers,
                                                 bigtime_t patience)
    : fManager(manager), fTransfers(transfers), fPatience(patience) {
    fDevice = zwp_primary_selection_device_manager_v1_get_device(manager, seat);
    zwp_primary_selection_device_v1_add_listener(fDevice, &kDeviceListener, this);
}

WaylandPrimarySelection::~WaylandPrimarySelection() {
    for (auto& [offer, types] : fOffers)
        zwp_primary_selection_offer_v1_destroy(offer);
    if (fSource)
        zwp_primary_selection_source_v1_destroy(fSource);
    zwp_primary_selection_device_v1_destroy(fDevice);
}

void WaylandPrimarySelection::SetText(const std::string& text, uint32 serial) {
    zwp_primary_selection_source_v1* source =
        zwp_primary_selection_device_manager_v1_create_source(fManager);
    zwp_primary_selection_source_v1_add_listener(source, &kSourceListener, this);
    for (const char* type : kTypes)
        zwp_primary_selection_source_v1_offer(source, type);
    if (fSource)
        zwp_primary_selection_source_v1_destroy(fSource);
    fSource = source;
    fText = std::make_shared<const std::string>(text);
    zwp_primary_selection_device_v1_set_selection(fDevice, source, serial);
}

void WaylandPrimarySelection::Request(PipeTransfer::Done done) {
    if (fSource && fText) {
        if (fText->empty())
            done(std::nullopt);
        else
            done(*fText);
        return;
    }
    auto it = fOffers.find(fSelection);
    if (!fSelection || it == fOffers.end()) {
        done(std::nullopt);
        return;
    }
    const char* chosen = nullptr;
    for (const char* type : kTypes) {
        if (std::find(it->second.begin(), it->second.end(), type) != it->second.end()) {
            chosen = type;
            break;
        }
    }
    int fds[2];
    if (!chosen || pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        done(std::nullopt);
        return;
    }
    zwp_primary_selection_offer_v1_receive(fSelection, chosen, fds[1]);
    close(fds[1]);
    fTransfers.push_back(PipeTransfer::Reader(fds[0], fPatience, std::move(done)));
}

void WaylandPrimarySelection::Drop(zwp_primary_selection_offer_v1* offer) {
    if (offer && fOffers.erase(offer))
        zwp_primary_selection_offer_v1_destroy(offer);
}

void WaylandPrimarySelection::OnDataOffer(void* data, zwp_primary_selection_device_v1*,
                                          zwp_primary_selection_offer_v1* offer) {
    auto* self = static_cast<WaylandPrimarySelection*>(data);
    self->fOffers[offer];
    zwp_primary_selection_offer_v1_add_listener(offer, &kOfferListener, self);
}

void WaylandPrimarySelection::OnSelection(void* data, zwp_primary_selection_device_v1*,
                                          zwp_primary_selection_offer_v1* offer) {
    auto* self = static_cast<WaylandPrimarySelection*>(data);
    if (self->fSelection != offer)
        self->Drop(self->fSelection);
    self->fSelection = offer;
}

void WaylandPrimarySelection::OnOfferType(void* data, zwp_primary_selection_offer_v1* offer,
                                          const char* type) {
    auto* self = static_cast<WaylandPrimarySelection*>(data);
    auto it = self->fOffers.find(offer);
    if (it != self->fOffers.end() && type)
        it->second.emplace_back(type);
}

void WaylandPrimarySelection::OnSend(void* data, zwp_primary_selection_source_v1* source,
                                     const char*, int32 fd) {
    auto* self = static_cast<WaylandPrimarySelection*>(data);
    if (source != self->fSource || !self->fText) {
        close(fd);
        return;
    }
    self->fTransfers.push_back(PipeTransfer::Writer(fd, self->fText));
}

void WaylandPrimarySelection::OnCancelled(void* data, zwp_primary_selection_source_v1* source) {
    auto* self = static_cast<WaylandPrimarySelection*>(data);
    if (source == self->fSource) {
        self->fSource = nullptr;
        self->fText.reset();
    }
    zwp_primary_selection_source_v1_destroy(source);
}
