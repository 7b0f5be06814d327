/*
 * Offers the program's text to other Wayland clients and fetches theirs, with the text itself
 * moving through pipes. Listener callbacks keep track of which offer is the selection and which
 * text types it has; Request and Fetch turn that into a reader, and SourceSend and Serve turn the
 * program's own text into a writer. Both kinds wait in fTransfers, which a poll loop drives:
 * AddPollFds, then poll up to Deadline, then Continue. UseSeat has to come first, as without a
 * data device no selection arrives and Set does nothing.
 */
#include "toolkit/display/wayland/WaylandClipboard.h"

#include "toolkit/display/wayland/WaylandPrimarySelection.h"
#include "toolkit/display/wayland/WaylandRegistry.h"

#include <wayland-client.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace {

// How long a clipboard owner may stay silent before a paste gives up.
constexpr bigtime_t kClipboardPatience = 1'000'000;

} // namespace

// In order of preference: Fetch takes the first of these that an offer has, whatever order the
// offer lists them in. Set offers them all for the program's own text.
const char* const WaylandClipboard::kTextTypes[5] = {"text/plain;charset=utf-8", "UTF8_STRING",
                                                     "text/plain", "TEXT", "STRING"};

WaylandClipboard::WaylandClipboard(WaylandRegistry& registry) : fRegistry(registry) {}

// The offers, the own source and the data device are plain pointers that this leaves alone;
// Destroy is what releases them.
WaylandClipboard::~WaylandClipboard() = default;

// May be called again: each device is made once, so the first seat stays, and one whose manager
// was not there yet is made by a later call.
void WaylandClipboard::UseSeat(wl_seat* seat) {
    if (fRegistry.dataDeviceManager && !fDataDevice) {
        fDataDevice = wl_data_device_manager_get_data_device(fRegistry.dataDeviceManager, seat);
        wl_data_device_add_listener(fDataDevice, &kDataDeviceListener, this);
    }
    if (fRegistry.primarySelectionManager && !fPrimary)
        fPrimary = std::make_unique<WaylandPrimarySelection>(fRegistry.primarySelectionManager,
                                                             seat, *this);
}

// Another client's offer.

void WaylandClipboard::OfferType(void* data, wl_data_offer* offer, const char* type) {
    WaylandClipboard* c = static_cast<WaylandClipboard*>(data);
    auto it = c->fOffers.find(offer);
    if (it != c->fOffers.end())
        it->second.push_back(type);
}

// The empty handlers fill their listener's slots because libwayland aborts the program when an
// event arrives for a null one.
void WaylandClipboard::OfferSourceActions(void*, wl_data_offer*, uint32) {}

void WaylandClipboard::OfferAction(void*, wl_data_offer*, uint32) {}

const wl_data_offer_listener WaylandClipboard::kOfferListener = {OfferType, OfferSourceActions,
                                                                 OfferAction};

// Destroys an offer only while fOffers still lists it, so a second drop of the same pointer does
// nothing.
void WaylandClipboard::DropOffer(wl_data_offer* offer) {
    if (!offer)
        return;
    if (fOffers.erase(offer))
        wl_data_offer_destroy(offer);
}

// The data device.

void WaylandClipboard::DataOffer(void* data, wl_data_device*, wl_data_offer* offer) {
    WaylandClipboard* c = static_cast<WaylandClipboard*>(data);
    // The empty entry has to exist before the offer's types are announced, since OfferType ignores
    // offers it does not find.
    c->fOffers[offer];
    wl_data_offer_add_listener(offer, &kOfferListener, c);
}

// Drag and drop is not taken: an offer that comes with it goes at once.
void WaylandClipboard::Enter(void* data, wl_data_device*, uint32, wl_surface*, wl_fixed_t,
                             wl_fixed_t, wl_data_offer* offer) {
    WaylandClipboard* c = static_cast<WaylandClipboard*>(data);
    if (offer != c->fSelection)
        c->DropOffer(offer);
}

void WaylandClipboard::Leave(void*, wl_data_device*) {}

void WaylandClipboard::Motion(void*, wl_data_device*, uint32, wl_fixed_t, wl_fixed_t) {}

void WaylandClipboard::Drop(void*, wl_data_device*) {}

// A null offer means that nothing is selected any more; the previous offer goes all the same.
void WaylandClipboard::Selection(void* data, wl_data_device*, wl_data_offer* offer) {
    WaylandClipboard* c = static_cast<WaylandClipboard*>(data);
    if (c->fSelection != offer)
        c->DropOffer(c->fSelection);
    c->fSelection = offer;
}

const wl_data_device_listener WaylandClipboard::kDataDeviceListener = {DataOffer, Enter, Leave,
                                                                       Motion,    Drop,  Selection};

// The program's own offer.

void WaylandClipboard::SourceTarget(void*, wl_data_source*, const char*) {}

// The requested type is ignored: the same bytes go out for each type offered.
void WaylandClipboard::SourceSend(void* data, wl_data_source* source, const char*, int32 fd) {
    WaylandClipboard* c = static_cast<WaylandClipboard*>(data);
    c->Serve(fd, source == c->fOwnSource ? c->fOwnText : nullptr);
}

void WaylandClipboard::Serve(int fd, const std::shared_ptr<const std::string>& own) {
    if (!own) {
        // Closing the pipe shows the requester an end of data at once, where an open one would
        // keep it waiting.
        close(fd);
        return;
    }
    fTransfers.push_back(PipeTransfer::Writer(fd, own));
}

// Only the current source takes the text with it. A writer already under way holds its own
// reference to the text and can still finish.
void WaylandClipboard::SourceCancelled(void* data, wl_data_source* source) {
    WaylandClipboard* c = static_cast<WaylandClipboard*>(data);
    if (source == c->fOwnSource) {
        c->fOwnSource = nullptr;
        c->fOwnText.reset();
    }
    wl_data_source_destroy(source);
}

void WaylandClipboard::SourceDropPerformed(void*, wl_data_source*) {}

void WaylandClipboard::SourceFinished(void*, wl_data_source*) {}

void WaylandClipboard::SourceAction(void*, wl_data_source*, uint32) {}

const wl_data_source_listener WaylandClipboard::kSourceListener = {
    SourceTarget, SourceSend, SourceCancelled, SourceDropPerformed, SourceFinished, SourceAction};

void WaylandClipboard::Set(const std::string& text, uint32 serial) {
    if (!fRegistry.dataDeviceManager || !fDataDevice) {
        return;
    }
    wl_data_source* source = wl_data_device_manager_create_data_source(fRegistry.dataDeviceManager);
    wl_data_source_add_listener(source, &kSourceListener, this);
    for (const char* type : kTextTypes)
        wl_data_source_offer(source, type);
    if (fOwnSource)
        wl_data_source_destroy(fOwnSource);
    fOwnSource = source;
    fOwnText = std::make_shared<const std::string>(text);
    wl_data_device_set_selection(fDataDevice, source, serial);
}

// While the program owns the selection its own text answers, ahead of any offer. The lambda may
// keep the bare offer pointer because Fetch calls it before returning.
void WaylandClipboard::Request(PipeTransfer::Done done) {
    auto it = fSelection ? fOffers.find(fSelection) : fOffers.end();
    wl_data_offer* offer = fSelection;
    Fetch(
        fOwnSource ? fOwnText : nullptr, it != fOffers.end() ? &it->second : nullptr,
        [offer](const char* type, int fd) { wl_data_offer_receive(offer, type, fd); },
        std::move(done));
}

void WaylandClipboard::SetPrimary(const std::string& text, uint32 serial) {
    if (fPrimary)
        fPrimary->Set(text, serial);
}

void WaylandClipboard::RequestPrimary(PipeTransfer::Done done) {
    if (fPrimary)
        fPrimary->Request(std::move(done));
    else
        done(std::nullopt);
}

// `done` may run before this returns, with the own text or with nullopt when there is nothing to
// read; otherwise it runs when the reader ends.
void WaylandClipboard::Fetch(const std::shared_ptr<const std::string>& own,
                             const std::vector<std::string>* types,
                             const std::function<void(const char* type, int fd)>& receive,
                             PipeTransfer::Done done) {
    if (own) {
        done(*own);
        return;
    }
    if (!types) {
        done(std::nullopt);
        return;
    }
    const char* chosen = nullptr;
    for (const char* type : kTextTypes) {
        if (std::find(types->begin(), types->end(), type) != types->end()) {
            chosen = type;
            break;
        }
    }
    int fds[2];
    if (!chosen || pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        done(std::nullopt);
        return;
    }
    receive(chosen, fds[1]);
    // The reader sees the end of the data only when every write end is closed, so this copy must
    // go; libwayland has duplicated the descriptor for the request.
    close(fds[1]);
    fTransfers.push_back(PipeTransfer::Reader(fds[0], kClipboardPatience, std::move(done)));
}

void WaylandClipboard::AddPollFds(std::vector<pollfd>& fds) const {
    for (const auto& t : fTransfers)
        fds.push_back({t->Fd(), t->Events(), 0});
}

// `fds` must start at the entries AddPollFds made, with `polled` their count. Transfers added
// since then sit at the end of fTransfers and wait for the next round.
void WaylandClipboard::Continue(const pollfd* fds, size_t polled, bigtime_t now) {
    for (size_t i = 0, f = 0; i < fTransfers.size() && f < polled; f++) {
        short revents = fds[f].revents;
        // A passed deadline counts without any event, as a silent owner causes none. The test for
        // 0 keeps writers from looking overdue.
        if ((revents || (fTransfers[i]->Deadline() && now >= fTransfers[i]->Deadline())) &&
            fTransfers[i]->Continue(revents, now)) {
            // The next transfer moves into place i while f still advances, so the two stay paired:
            // when the first of three ends, i stays 0 and f becomes 1, both meaning the second.
            fTransfers.erase(fTransfers.begin() + long(i));
            continue;
        }
        i++;
    }
}

// The earliest deadline of the transfers, or 0 when none has one: deadlines of 0, 900 and 700 give
// 700.
bigtime_t WaylandClipboard::Deadline() const {
    bigtime_t next = 0;
    for (const auto& t : fTransfers)
        if (t->Deadline() && (!next || t->Deadline() < next))
            next = t->Deadline();
    return next;
}

void WaylandClipboard::Destroy() {
    fTransfers.clear();
    fPrimary.reset();
    for (auto& [offer, types] : fOffers)
        wl_data_offer_destroy(offer);
    fOffers.clear();
    if (fOwnSource)
        wl_data_source_destroy(fOwnSource);
    fOwnSource = nullptr;
    fOwnText.reset();
    if (fDataDevice)
        wl_data_device_destroy(fDataDevice);
    fDataDevice = nullptr;
}
