/*
 * Builds a snapshot of the root's visible children in batches of requests, so that the cost in
 * round trips does not grow with each window. The client list and the tree come first, then
 * attributes and geometry per child, while topOfClients() links managed clients to the children
 * that hold them. Children that are not viewable drop out, and the rest get a second batch aimed
 * at their client window, which readClient() turns into the remaining fields. Cookies are matched
 * to windows by index alone, so the vectors must stay in step.
 */
#include "platform/x11/TopLevels.h"

#include "platform/x11/Atoms.h"
#include "platform/x11/Properties.h"
#include "platform/x11/Reply.h"

#include <algorithm>
#include <unordered_map>

namespace x11 {

namespace {

// Maps each managed client to the root's child that holds it, walking up one level per round trip.
std::unordered_map<xcb_window_t, xcb_window_t> topOfClients(
    xcb_connection_t* c, xcb_window_t root, const std::vector<uint32_t>& clients)
{
    std::unordered_map<xcb_window_t, xcb_window_t> top; // top-level -> client
    std::vector<std::pair<xcb_window_t, xcb_window_t>> walking; // (client, current)
    for (uint32_t client : clients)
        walking.emplace_back(client, client);
    // The bound ends the walk for deeply nested clients; one not resolved after eight rounds is
    // missing from the map, and its top-level then counts as unmanaged.
    for (int depth = 0; depth < 8 && !walking.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        for (const auto& w : walking)
            cookies.push_back(xcb_query_tree(c, w.second));
        std::vector<std::pair<xcb_window_t, xcb_window_t>> next;
        for (size_t i = 0; i < walking.size(); ++i) {
            auto tree = get(c, xcb_query_tree_reply, cookies[i]);
            if (!tree)
                continue;
            // For client 0x20 in frame 0x10 under the root, round one queues (0x20, 0x10) and
            // round two stores 0x10 -> 0x20. If two clients share a top-level, emplace keeps the
            // first one found.
            if (tree->parent == root)
                top.emplace(walking[i].second, walking[i].first);
            else
                next.emplace_back(walking[i].first, tree->parent);
        }
        walking = std::move(next);
    }
    return top;
}

bool contains(const std::vector<uint32_t>& values, uint32_t value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The pending requests for one client window. readClient() collects every one of them, even where
// the value turns out not to be needed, because an uncollected reply would stay queued in the
// connection.
struct ClientRequests {
    xcb_get_property_cookie_t pid, capturable, opacity, state, type, extents, netName, name, wmClass;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
};

ClientRequests requestClient(xcb_connection_t* c, xcb_window_t root, xcb_window_t w, const Atoms& a)
{
    // The values fill the fields by position, and the nine property cookies share one type, so a
    // swapped pair would still compile.
    return {requestProperty(c, w, a.netWmPid, 1), requestProperty(c, w, a.capturable, 1),
        requestProperty(c, w, a.netWmWindowOpacity, 1), requestProperty(c, w, a.netWmState),
        requestProperty(c, w, a.netWmWindowType), requestProperty(c, w, a.netFrameExtents, 4),
        requestProperty(c, w, a.netWmName), requestProperty(c, w, XCB_ATOM_WM_NAME),
        requestProperty(c, w, XCB_ATOM_WM_CLASS), xcb_get_geometry(c, w),
        xcb_translate_coordinates(c, w, root, 0, 0)};
}

void readClient(xcb_connection_t* c, const ClientRequests& r, const Atoms& a, TopLevel& t)
{
    if (auto pid = cardinals(c, r.pid); !pid.empty())
        t.pid = pid[0];
    if (auto mark = cardinals(c, r.capturable); !mark.empty())
        t.capturable = mark[0] ? 1 : 0;
    // The property spans the full 32-bit range: 0xffffffff gives 1.0 and 0x7fffffff about 0.5.
    if (auto opacity = cardinals(c, r.opacity); !opacity.empty())
        t.opacity = opacity[0] / double(0xffffffffu);
    const auto states = cardinals(c, r.state);
    t.hidden = contains(states, a.netWmStateHidden);
    t.above = contains(states, a.netWmStateAbove);
    t.types = cardinals(c, r.type);
    const auto extents = cardinals(c, r.extents); // left, right, top, bottom
    t.title = text(c, r.netName);
    std::string name = text(c, r.name);
    if (t.title.empty())
        t.title = std::move(name);
    std::string wmClass = text(c, r.wmClass); // "instance\0class\0"
    // "xterm\0XTerm\0" splits at 5, which leaves "XTerm\0", and the final NUL is then dropped.
    // Text without a NUL is kept whole.
    const size_t split = wmClass.find('\0');
    t.wmClass = split == std::string::npos ? wmClass : wmClass.substr(split + 1);
    if (!t.wmClass.empty() && t.wmClass.back() == '\0')
        t.wmClass.pop_back();

    auto geometry = get(c, xcb_get_geometry_reply, r.geometry);
    auto origin = get(c, xcb_translate_coordinates_reply, r.origin);
    if (!geometry || !origin) {
        t.frame = t.outer;
        return;
    }
    // The translated origin lies inside the border, so the border is taken off first. Origin (105,
    // 130), size 800x600 and border 1 give (104, 129) and 802x602; extents 4, 4, 24, 4 then widen
    // this to (100, 105) and 810x630.
    const int b = geometry->border_width;
    QRect frame(origin->dst_x - b, origin->dst_y - b, geometry->width + 2 * b, geometry->height + 2 * b);
    if (extents.size() == 4)
        frame.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
    else if (t.window != t.client)
        frame = t.outer; // a frame whose manager does not say how thick it is
    t.frame = frame;
}

} // namespace

std::vector<TopLevel> scanTopLevels(xcb_connection_t* c, xcb_window_t root, const Atoms& atoms)
{
    auto listCookie = requestProperty(c, root, atoms.netClientList, 65536);
    auto tree = get(c, xcb_query_tree_reply, xcb_query_tree(c, root));
    // Read before the tree is checked, so that the early return leaves no reply behind.
    const std::vector<uint32_t> clients = cardinals(c, listCookie);
    if (!tree)
        return {};
    // Points into the tree reply, which must therefore outlive both loops.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());

    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    for (int i = 0; i < count; ++i) {
        attributes.push_back(xcb_get_window_attributes(c, children[i]));
        geometries.push_back(xcb_get_geometry(c, children[i]));
    }
    const auto clientOf = topOfClients(c, root, clients);

    std::vector<TopLevel> result;
    for (int i = 0; i < count; ++i) {
        // Both replies are taken before either is tested, for the same reason as above; a null one
        // means the window has gone.
        auto attr = get(c, xcb_get_window_attributes_reply, attributes[i]);
        auto geometry = get(c, xcb_get_geometry_reply, geometries[i]);
        if (!attr || !geometry || attr->map_state != XCB_MAP_STATE_VIEWABLE
            || attr->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        TopLevel t;
        t.window = children[i];
        const auto client = clientOf.find(children[i]);
        t.managed = client != clientOf.end();
        t.client = t.managed ? client->second : children[i];
        t.border = geometry->border_width;
        t.outer = QRect(
            geometry->x, geometry->y, geometry->width + 2 * t.border, geometry->height + 2 * t.border);
        t.overrideRedirect = attr->override_redirect != 0;
        t.visual = attr->visual;
        t.depth = geometry->depth;
        result.push_back(std::move(t));
    }
    // Sent only for the windows that were kept. Nothing may be removed from or reordered in the
    // result until the replies are read.
    std::vector<ClientRequests> requests;
    for (const TopLevel& t : result)
        requests.push_back(requestClient(c, root, t.client, atoms));
    for (size_t i = 0; i < result.size(); ++i)
        readClient(c, requests[i], atoms, result[i]);
    return result;
}

} // namespace x11
