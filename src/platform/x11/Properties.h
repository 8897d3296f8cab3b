#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace x11 {

// Asks for a property; the reply is read with cardinals() or text(), so that many requests can be
// sent before the first answer is awaited.
xcb_get_property_cookie_t requestProperty(
    xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom, uint32_t maxValues = 1024);

// A property of format 32 (CARDINAL, WINDOW, ATOM…); empty when it is absent or of another format.
std::vector<uint32_t> cardinals(xcb_connection_t* c, xcb_get_property_cookie_t cookie);
// A property of format 8 as raw bytes; empty when absent.
std::string text(xcb_connection_t* c, xcb_get_property_cookie_t cookie);

} // namespace x11
