/*
 * Asks the X server for its RandR monitors and puts the primary one at index 0, so the list is
 * never empty. A version check comes first, then one request for the rectangles, then one per
 * name, all sent before the first name is awaited. When this yields nothing, the root itself
 * becomes the single monitor.
 */
#include "platform/x11/Monitors.h"

#include "platform/x11/Reply.h"

#include <algorithm>
#include <xcb/randr.h>

namespace x11 {

namespace {

bool hasMonitors(xcb_connection_t* c)
{
    const auto* ext = xcb_get_extension_data(c, &xcb_randr_id);
    if (!ext || !ext->present)
        return false;
    auto version = get(c, xcb_randr_query_version_reply, xcb_randr_query_version(c, 1, 5));
    // Version 1.4 fails, 1.5 passes, and 2.0 passes through the major test alone.
    return version && (version->major_version > 1 || version->minor_version >= 5);
}

} // namespace

std::vector<Monitor> monitors(xcb_connection_t* c, xcb_screen_t* screen)
{
    std::vector<Monitor> result;
    if (hasMonitors(c)) {
        auto reply = get(c, xcb_randr_get_monitors_reply, xcb_randr_get_monitors(c, screen->root, 1));
        if (reply) {
            std::vector<xcb_get_atom_name_cookie_t> names;
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* m = it.data;
                result.push_back({m->name, {}, m->x, m->y, m->width, m->height, m->primary != 0});
                names.push_back(xcb_get_atom_name(c, m->name));
            }
            // Both vectors grew in the same loop, so names[i] belongs to result[i]; a failed
            // lookup leaves that text empty.
            for (size_t i = 0; i < names.size(); ++i) {
                if (auto name = get(c, xcb_get_atom_name_reply, names[i]))
                    result[i].nameText.assign(
                        xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
            }
        }
    }
    if (result.empty())
        return {{XCB_NONE, "screen", 0, 0, screen->width_in_pixels, screen->height_in_pixels, true}};
    // Without a primary output the first monitor stands in for it.
    auto primary = std::find_if(result.begin(), result.end(), [](const Monitor& m) { return m.primary; });
    // Moves the primary to the front and keeps the others in order: A B C with C primary becomes C
    // A B.
    if (primary == result.end())
        result.front().primary = true;
    else
        std::rotate(result.begin(), primary, primary + 1);
    return result;
}

} // namespace x11
