/*
 * Splits a property read into a request and a blocking read that checks the value's format before
 * it copies the data out of the reply.
 */
#include "platform/x11/Properties.h"

#include "platform/x11/Reply.h"

namespace x11 {

xcb_get_property_cookie_t requestProperty(
    xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom, uint32_t maxValues)
{
    // The limit counts 32-bit units, not items: 1024 lets up to 4096 bytes of text through, and
    // the rest is cut off.
    return xcb_get_property(c, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, maxValues);
}

std::vector<uint32_t> cardinals(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    auto reply = get(c, xcb_get_property_reply, cookie);
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes, so 12 bytes make 3 values.
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

std::string text(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    auto reply = get(c, xcb_get_property_reply, cookie);
    if (!reply || reply->format != 8)
        return {};
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return {bytes, static_cast<size_t>(xcb_get_property_value_length(reply.get()))};
}

} // namespace x11
