#pragma once

#include "toolkit/display/x11/X11Atoms.h"
#include "toolkit/support/SupportDefs.h"

#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One selection of an X connection (CLIPBOARD or PRIMARY, by its atom), both ways,
// with the incremental (INCR) transfer for texts larger than one request. Serving: any number of
// requestors at once, each large text in chunks as the requestor deletes the last one. Fetching:
// one conversion at a time into a property of `window`; every request that arrives while one runs
// gets the same answer. An owner that lets a second pass without progress ends the fetch with no
// text, and nothing else changes: the owner keeps the selection. Used on the display thread only;
// the display passes in the events it gets, each selection's to its own object (requests for a
// selection nobody here holds to either, which refuses them).
class X11Clipboard {
public:
    using Done = std::function<void(std::optional<std::string>)>;

    // `window` must select PropertyChange events; fetched texts arrive in its property
    // `property`, one of its own for each selection; `maxRequestBytes` is the largest
    // request the server takes.
    X11Clipboard(xcb_connection_t* connection, const X11Atoms& atoms, xcb_window_t window,
                 size_t maxRequestBytes, xcb_atom_t selection, xcb_atom_t property);
    xcb_atom_t Selection() const { return fSelection; }

    void SetText(const std::string& text, xcb_timestamp_t time);
    // The text while this program owns the selection.
    std::optional<std::string> OwnedText() const;
    // Answers `done` at once when this program owns the selection, else when the owner
    // has answered, or with nullopt after the time allowed.
    void Request(Done done, bigtime_t now);

    void OnSelectionRequest(const xcb_selection_request_event_t* event);
    void OnSelectionClear(const xcb_selection_clear_event_t* event);
    void OnSelectionNotify(const xcb_selection_notify_event_t* event, bigtime_t now);
    void OnPropertyNotify(const xcb_property_notify_event_t* event, bigtime_t now);

    // When Expire next has work to do; 0 when never.
    bigtime_t NextDeadline() const;
    void Expire(bigtime_t now);

    // How long an owner or a requestor may stay silent (microseconds).
    static constexpr bigtime_t kPatience = 1'000'000;
    static constexpr bigtime_t kServePatience = 10'000'000;

private:
    struct Transfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        xcb_atom_t type;
        std::shared_ptr<const std::string> data;
        size_t offset = 0;
        bigtime_t deadline = 0;
    };
    enum class Stage { Idle, Converting, Incremental };

    void Convert(xcb_atom_t target, bigtime_t now);
    // The incoming property's value, deleted on the server; null on a broken connection.
    xcb_get_property_reply_t* TakeIncoming();
    void Finish(std::optional<std::string> text);
    void Refuse(const xcb_selection_request_event_t* event);
    void SendNotify(const xcb_selection_request_event_t* event, xcb_atom_t property);
    bool SendChunk(Transfer& transfer);

    xcb_connection_t* fConnection;
    const X11Atoms& fAtoms;
    xcb_window_t fWindow;
    size_t fChunk;
    xcb_atom_t fSelection;
    xcb_atom_t fProperty;

    bool fOwned = false;
    std::shared_ptr<const std::string> fText;
    std::vector<Transfer> fTransfers;

    Stage fStage = Stage::Idle;
    xcb_atom_t fTarget = XCB_ATOM_NONE;
    bigtime_t fDeadline = 0;
    std::string fIncoming;
    std::vector<Done> fWaiting;
};
