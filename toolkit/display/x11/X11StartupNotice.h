#pragma once

#include <xcb/xproto.h>

#include <array>
#include <string>
#include <vector>

// The end of a launcher's startup feedback: the "remove" message, sent to the root
// window in client messages of 20 bytes each, which tells the launcher that the program
// it started has put its window up.
namespace x11_startup {

// `remove: ID="..."` for the startup id `id`, the id quoted and each quote and backslash
// in it escaped, so that no id can end the value early or add a key of its own. Empty
// when `id` is empty or not UTF-8, which the message must be.
std::string RemoveMessage(const std::string& id);

// The message cut into the client messages' 20-byte pieces, its terminating null
// included, the last piece padded with nulls.
std::vector<std::array<char, 20>> Pieces(const std::string& message);

// Sends `message` to the root window from `window`: the first piece as `begin`
// (_NET_STARTUP_INFO_BEGIN), the rest as `more` (_NET_STARTUP_INFO).
void Send(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t begin,
          xcb_atom_t more, const std::string& message);

} // namespace x11_startup
