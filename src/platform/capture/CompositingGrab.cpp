/*
 * Builds frames of a display or of one window. windowsChanged() turns the window list into what
 * later reads need: for a window its named pixmap, for a display the region to hide, boxes that
 * cover it and the layers to paint there. read() takes the root as it is when there are no boxes;
 * otherwise the server rebuilds the region in the patch, from the background and the layers, and
 * the boxes are copied over the frame. event() marks mapped windows and update() renews the
 * background in between. Requests run on the server in the order they are sent, and many sequences
 * here depend on that.
 */
#include "platform/capture/CompositingGrab.h"

#include "platform/capture/CaptureError.h"
#include "platform/x11/Properties.h"
#include "platform/x11/Reply.h"

#include <algorithm>
#include <cstring>
#include <xcb/composite.h>
#include <xcb/shape.h>

namespace capture {

namespace {

constexpr int64_t kBackgroundRefreshNs = 500'000'000;

bool versionAtLeast(int major, int minor, int wantMajor, int wantMinor)
{
    return major > wantMajor || (major == wantMajor && minor >= wantMinor);
}

// Joins overlapping boxes until none overlap, so that every pixel is read back once.
std::vector<QRect> disjoint(std::vector<QRect> boxes)
{
    // A union can reach boxes that neither part touched, so the search starts over after each
    // merge. Boxes of 10 x 10 at (0,0) and (5,5) join into 15 x 15 at (0,0), which now overlaps a
    // 5 x 5 box at (12,0) that was clear of both, and one box of 17 x 15 remains. Each merge
    // removes a box, so the loop ends.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < boxes.size() && !merged; ++i) {
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                if (boxes[i].intersects(boxes[j])) {
                    boxes[i] = boxes[i].united(boxes[j]);
                    boxes.erase(boxes.begin() + long(j));
                    merged = true;
                    break;
                }
            }
        }
    }
    return boxes;
}

xcb_rectangle_t rectangle(QRect r)
{
    return {int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())};
}

} // namespace

// The version queries also tell the server which version this client speaks, which XFixes wants
// before its other requests, so the constructor calls this on its own connection. Render only has
// to answer; Composite needs 0.2 for naming a window's pixmap, and XFixes needs 2 for regions.
bool CompositingGrab::available(const x11::Connection& x)
{
    xcb_connection_t* c = x.get();
    if (!x.extension(&xcb_composite_id) || !x.extension(&xcb_render_id) || !x.extension(&xcb_xfixes_id)
        || !x.extension(&xcb_shape_id))
        return false;
    auto composite = x11::get(c, xcb_composite_query_version_reply, xcb_composite_query_version(c, 0, 4));
    auto fixes = x11::get(c, xcb_xfixes_query_version_reply, xcb_xfixes_query_version(c, 5, 0));
    auto render = x11::get(c, xcb_render_query_version_reply, xcb_render_query_version(c, 0, 11));
    return composite && fixes && render
        && versionAtLeast(composite->major_version, composite->minor_version, 0, 2)
        && fixes->major_version >= 2;
}

bool CompositingGrab::chosen(const x11::Connection& x)
{
    return qEnvironmentVariableIsEmpty("QUILLCAST_ROOT_GRAB") && available(x);
}

CompositingGrab::CompositingGrab(std::unique_ptr<x11::Connection> connection, const CaptureFilter& filter,
    const StreamConfiguration& config)
    : X11Grab(std::move(connection), filter, config)
{
    if (!available(*m_x))
        throw CaptureError(QStringLiteral("The display cannot composite windows."));
    loadFormats();
    auto owner
        = x11::get(c(), xcb_get_selection_owner_reply, xcb_get_selection_owner(c(), m_atoms.netWmCmS0));
    m_compositor = owner && owner->owner != XCB_NONE;

    m_rootPicture = xcb_generate_id(c());
    const uint32_t inferiors = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
    xcb_render_create_picture(
        c(), m_rootPicture, root(), m_rootFormat.id, XCB_RENDER_CP_SUBWINDOW_MODE, &inferiors);
    m_gc = xcb_generate_id(c());
    // Values follow the order of the mask bits, as X requires. The first makes copies from the
    // root include the windows on it, and the zero turns off graphics exposures, so that copies
    // send no events back.
    const uint32_t gcValues[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
    xcb_create_gc(c(), m_gc, root(), XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, gcValues);

    if (filter.kind == CaptureFilter::Kind::display) {
        makePatch();
        setUpBackground();
    }
    xcb_flush(c());
}

// The scratch pixmap and its frame, of the size of the part of the root the frames show.
void CompositingGrab::makePatch()
{
    m_patchPixmap = xcb_generate_id(c());
    xcb_create_pixmap(
        c(), m_x->screen()->root_depth, m_patchPixmap, root(), m_source.width(), m_source.height());
    m_patchPicture = xcb_generate_id(c());
    xcb_render_create_picture(c(), m_patchPicture, m_patchPixmap, m_rootFormat.id, 0, nullptr);
    // One frame is enough, since readPatched() copies the data out before it returns. The boxes
    // lie inside the source and do not overlap, so packed together they never need more bytes than
    // the whole source.
    m_patchPool = std::make_unique<FramePool>(m_source.width(), m_source.height(), 1);
    m_patchFrame = m_patchPool->acquire();
}

// Growth on either side replaces the patch: one made at 800 x 600 does not fit a source of 1000 x
// 500. Window captures have no pool and return at once.
void CompositingGrab::sourceChanged()
{
    // A smaller part of the root fits in the patch as it is.
    if (!m_patchPool
        || (m_source.width() <= m_patchPool->width() && m_source.height() <= m_patchPool->height()))
        return;
    m_patchFrame.reset();
    m_reader.forget(m_patchPool->frames());
    xcb_render_free_picture(c(), m_patchPicture);
    xcb_free_pixmap(c(), m_patchPixmap);
    makePatch();
}

// Layers go before the named pictures they refer to. Window captures never make the patch or the
// background, so those handles are checked for zero.
CompositingGrab::~CompositingGrab()
{
    clearPatch();
    for (auto& [window, named] : m_named) {
        release(named);
        xcb_composite_unredirect_window(c(), window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    }
    if (m_patchPool)
        m_reader.forget(m_patchPool->frames());
    for (xcb_render_picture_t p : {m_rootPicture, m_patchPicture, m_backgroundPicture}) {
        if (p)
            xcb_render_free_picture(c(), p);
    }
    for (xcb_pixmap_t p : {m_patchPixmap, m_background}) {
        if (p)
            xcb_free_pixmap(c(), p);
    }
    xcb_free_gc(c(), m_gc);
    xcb_flush(c());
}

// Maps each visual to its Render format, which name() needs to read a window's pixmap. Visuals
// carry only a format id, so the alpha flags are gathered in a first pass and looked up by id in
// the second; an id the first pass did not see counts as having no alpha.
void CompositingGrab::loadFormats()
{
    auto reply = x11::get(c(), xcb_render_query_pict_formats_reply, xcb_render_query_pict_formats(c()));
    if (!reply)
        throw CaptureError(QStringLiteral("The display cannot composite windows."));
    std::map<xcb_render_pictformat_t, bool> alpha;
    for (auto it = xcb_render_query_pict_formats_formats_iterator(reply.get()); it.rem;
         xcb_render_pictforminfo_next(&it))
        alpha[it.data->id] = it.data->type == XCB_RENDER_PICT_TYPE_DIRECT && it.data->direct.alpha_mask != 0;
    for (auto screen = xcb_render_query_pict_formats_screens_iterator(reply.get()); screen.rem;
         xcb_render_pictscreen_next(&screen)) {
        for (auto depth = xcb_render_pictscreen_depths_iterator(screen.data); depth.rem;
             xcb_render_pictdepth_next(&depth)) {
            for (auto visual = xcb_render_pictdepth_visuals_iterator(depth.data); visual.rem;
                 xcb_render_pictvisual_next(&visual))
                m_formats[visual.data->visual] = {visual.data->format, alpha[visual.data->format]};
        }
    }
    auto root = m_formats.find(m_x->screen()->root_visual);
    if (root == m_formats.end())
        throw CaptureError(QStringLiteral("The display cannot composite windows."));
    m_rootFormat = root->second;
}

// A capturable value of zero or more decides alone: 0 leaves the window out and 1 keeps it,
// whatever its process. Below zero the filter decides by process id, except for the windows it
// lists as kept. A pid of 0 never matches, so such a window stays in the picture.
bool CompositingGrab::excluded(const x11::TopLevel& t) const
{
    if (t.capturable >= 0)
        return t.capturable == 0;
    const auto& pids = m_filter.excludedPids;
    const auto& kept = m_filter.exceptedWindows;
    return t.pid != 0 && std::find(pids.begin(), pids.end(), qint64(t.pid)) != pids.end()
        && std::find(kept.begin(), kept.end(), t.client) == kept.end();
}

// Returns the window's entry, with its pixmap made or renewed when needed, or null when its visual
// has no known format. The format is looked up before the entry is made, so a null result adds no
// redirection.
const CompositingGrab::Named* CompositingGrab::name(const x11::TopLevel& t)
{
    auto format = m_formats.find(t.visual);
    if (format == m_formats.end())
        return nullptr;
    auto [entry, fresh] = m_named.try_emplace(t.window);
    Named& named = entry->second;
    // Only a redirected window has a pixmap of its own; redirecting costs the server a copy of every
    // repaint, so only the windows whose pixels are read are redirected here, for as long as they
    // are named. The recorder holds a redirection of every window from before its first panel shows
    // (Redirection.h), so that windows under our panels already have their own pixels then.
    if (fresh)
        xcb_composite_redirect_window(c(), t.window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    // A pixmap keeps the size it was named at, and a window mapped again gets a new one.
    if (named.pixmap && named.size == t.outer.size() && !m_remapped.count(t.window))
        return &named;
    // Naming fails on a window that is not redirected, so this comes after the redirection above.
    // A fresh entry has zero handles, for which release() sends nothing.
    release(named);
    named.pixmap = xcb_generate_id(c());
    xcb_composite_name_window_pixmap(c(), t.window, named.pixmap);
    named.picture = xcb_generate_id(c());
    xcb_render_create_picture(c(), named.picture, named.pixmap, format->second.id, 0, nullptr);
    named.size = t.outer.size();
    named.alpha = format->second.alpha;
    return &named;
}

void CompositingGrab::release(Named& named)
{
    if (named.picture)
        xcb_render_free_picture(c(), named.picture);
    if (named.pixmap)
        xcb_free_pixmap(c(), named.pixmap);
    named = {};
}

// Returns a region in root coordinates that the caller must destroy; as a layer's clip it lives
// until clearPatch(). For an outer corner at (100,50) and a border of 2, the shape moves by
// (102,52).
xcb_xfixes_region_t CompositingGrab::shapeRegion(const x11::TopLevel& t)
{
    const xcb_xfixes_region_t region = xcb_generate_id(c());
    xcb_xfixes_create_region_from_window(c(), region, t.window, XCB_SHAPE_SK_BOUNDING);
    // The bounding shape is relative to the inside corner of the border.
    xcb_xfixes_translate_region(
        c(), region, int16_t(t.outer.x() + t.border), int16_t(t.outer.y() + t.border));
    return region;
}

void CompositingGrab::clearPatch()
{
    for (const Layer& layer : m_layers)
        xcb_xfixes_destroy_region(c(), layer.clip);
    m_layers.clear();
    if (m_excludedRegion)
        xcb_xfixes_destroy_region(c(), m_excludedRegion);
    m_excludedRegion = 0;
    m_boxes.clear();
}

// The mask drops the bit that marks events sent by another client. The window is only noted here;
// name() replaces its pixmap at the next windowsChanged(), even if the size is the same.
void CompositingGrab::event(const xcb_generic_event_t* event)
{
    if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY)
        m_remapped.insert(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window);
}

// Rebuilds what read() uses. Old layers are dropped first, because name() may free the pictures
// they refer to. For a display, one pass gathers the region of the windows left out and a second
// picks the windows that can show in it; the second needs the finished region, since each layer's
// clip is cut to it. Windows not used in this pass then lose their pixmap and redirection.
void CompositingGrab::windowsChanged(const std::vector<x11::TopLevel>& tops)
{
    clearPatch();
    m_viewable = tops;
    std::set<xcb_window_t> used;
    if (m_filter.kind == CaptureFilter::Kind::window) {
        if (m_target && name(*m_target))
            used.insert(m_target->window);
    } else {
        std::vector<QRect> boxes;
        m_excludedRegion = xcb_generate_id(c());
        xcb_xfixes_create_region(c(), m_excludedRegion, 0, nullptr);
        for (const x11::TopLevel& t : tops) {
            const QRect box = t.outer.intersected(m_source);
            if (!excluded(t) || box.isEmpty())
                continue;
            boxes.push_back(box);
            const xcb_xfixes_region_t shape = shapeRegion(t);
            xcb_xfixes_union_region(c(), m_excludedRegion, shape, m_excludedRegion);
            xcb_xfixes_destroy_region(c(), shape);
        }
        m_boxes = disjoint(std::move(boxes));
        if (!m_boxes.empty()) {
            const xcb_rectangle_t source = rectangle(m_source);
            const xcb_xfixes_region_t sourceRegion = xcb_generate_id(c());
            xcb_xfixes_create_region(c(), sourceRegion, 1, &source);
            xcb_xfixes_intersect_region(c(), m_excludedRegion, sourceRegion, m_excludedRegion);
            xcb_xfixes_destroy_region(c(), sourceRegion);
            for (const x11::TopLevel& t : tops) {
                // The boxes may be larger than the region, so a window that meets only the spare
                // part gets an empty clip and paints nothing.
                const bool touches = std::any_of(m_boxes.begin(), m_boxes.end(),
                    [&](const QRect& box) { return box.intersects(t.outer); });
                if (excluded(t) || !touches)
                    continue;
                const Named* named = name(t);
                if (!named)
                    continue;
                used.insert(t.window);
                const xcb_xfixes_region_t clip = shapeRegion(t);
                xcb_xfixes_intersect_region(c(), clip, m_excludedRegion, clip);
                // Without a compositing manager the server shows translucent windows opaque.
                const uint8_t op
                    = named->alpha && m_compositor ? XCB_RENDER_PICT_OP_OVER : XCB_RENDER_PICT_OP_SRC;
                // Layers are painted in the order of tops, later ones over earlier ones, so tops
                // has to run from the bottom of the stack to the top.
                m_layers.push_back({named->picture, t.outer, clip, op});
            }
        }
    }
    for (auto it = m_named.begin(); it != m_named.end();) {
        if (used.count(it->first)) {
            ++it;
        } else {
            release(it->second);
            // A window that is gone took its redirection with it, and the request fails harmlessly.
            xcb_composite_unredirect_window(c(), it->first, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
            it = m_named.erase(it);
        }
    }
    // Every entry still in m_named went through name() in this pass, so the marks have done their
    // work.
    m_remapped.clear();
    xcb_flush(c());
}

std::optional<QString> CompositingGrab::update(int64_t nowNs)
{
    auto stop = X11Grab::update(nowNs);
    if (!stop && m_background && nowNs >= m_nextBackgroundNs) {
        m_nextBackgroundNs = nowNs + kBackgroundRefreshNs;
        refreshBackground();
    }
    return stop;
}

void CompositingGrab::setUpBackground()
{
    const QRect all = rootRect();
    m_background = xcb_generate_id(c());
    xcb_create_pixmap(c(), m_x->screen()->root_depth, m_background, root(), all.width(), all.height());
    m_backgroundPicture = xcb_generate_id(c());
    xcb_render_create_picture(c(), m_backgroundPicture, m_background, m_rootFormat.id, 0, nullptr);
    // Black remains where neither the wallpaper nor the probe gives a picture, until
    // refreshBackground() finds that spot uncovered.
    const xcb_render_color_t black {0, 0, 0, 0xffff};
    const xcb_rectangle_t everything = rectangle(all);
    xcb_render_fill_rectangles(c(), XCB_RENDER_PICT_OP_SRC, m_backgroundPicture, black, 1, &everything);
    // The background under a window that is left out was never on screen while we looked; take it
    // from the wallpaper pixmap, or have the server paint it for us.
    if (!backgroundFromRootPixmap() && !m_compositor)
        probeBackground();
}

bool CompositingGrab::backgroundFromRootPixmap()
{
    for (xcb_atom_t atom : {m_atoms.xrootpmapId, m_atoms.esetrootPmapId}) {
        const auto ids = x11::cardinals(c(), x11::requestProperty(c(), root(), atom, 1));
        if (ids.empty() || !ids[0])
            continue;
        // A stale id may name somebody else's pixmap by now: it must at least look like a wallpaper.
        auto geometry = x11::get(c(), xcb_get_geometry_reply, xcb_get_geometry(c(), ids[0]));
        if (!geometry || geometry->depth != m_x->screen()->root_depth || geometry->root != root())
            continue;
        const xcb_render_picture_t wallpaper = xcb_generate_id(c());
        // A pixmap smaller than the root is tiled: one of 960 x 540 fills a 1920 x 1080 root with
        // four copies.
        const uint32_t repeat = XCB_RENDER_REPEAT_NORMAL;
        xcb_render_create_picture(c(), wallpaper, ids[0], m_rootFormat.id, XCB_RENDER_CP_REPEAT, &repeat);
        const QRect all = rootRect();
        xcb_render_composite(c(), XCB_RENDER_PICT_OP_SRC, wallpaper, XCB_NONE, m_backgroundPicture, 0, 0, 0,
            0, 0, 0, all.width(), all.height());
        xcb_render_free_picture(c(), wallpaper);
        return true;
    }
    return false;
}

void CompositingGrab::probeBackground()
{
    // A window at the bottom of the stack with the root's background looks exactly like the root;
    // being redirected, the server paints that background into its pixmap when it is mapped.
    const QRect all = rootRect();
    const xcb_window_t probe = xcb_generate_id(c());
    const uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, 1};
    xcb_create_window(c(), m_x->screen()->root_depth, probe, root(), 0, 0, all.width(), all.height(), 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, m_x->screen()->root_visual,
        XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    // Each step needs the one before. The probe is redirected before it is mapped, so that its
    // background is painted into a pixmap, lowered so that it covers no other window, and mapped
    // before it is named, since an unmapped window has no pixmap to name. The server makes the
    // copy before it reaches the requests that free and destroy.
    xcb_composite_redirect_window(c(), probe, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    const uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(c(), probe, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    xcb_map_window(c(), probe);
    const xcb_pixmap_t pixmap = xcb_generate_id(c());
    xcb_composite_name_window_pixmap(c(), probe, pixmap);
    xcb_copy_area(c(), pixmap, m_background, m_gc, 0, 0, 0, 0, all.width(), all.height());
    xcb_free_pixmap(c(), pixmap);
    xcb_destroy_window(c(), probe);
}

// Starts from the whole root and takes away the shape of each window in the last list, windows
// left out included, so that their pixels do not enter the background. Spots that stay covered
// keep what they had.
void CompositingGrab::refreshBackground()
{
    // What is on screen where no window is, is the background.
    const xcb_rectangle_t everything = rectangle(rootRect());
    const xcb_xfixes_region_t uncovered = xcb_generate_id(c());
    xcb_xfixes_create_region(c(), uncovered, 1, &everything);
    for (const x11::TopLevel& t : m_viewable) {
        const xcb_xfixes_region_t shape = shapeRegion(t);
        xcb_xfixes_subtract_region(c(), uncovered, shape, uncovered);
        xcb_xfixes_destroy_region(c(), shape);
    }
    xcb_xfixes_set_picture_clip_region(c(), m_backgroundPicture, uncovered, 0, 0);
    xcb_render_composite(c(), XCB_RENDER_PICT_OP_SRC, m_rootPicture, XCB_NONE, m_backgroundPicture, 0, 0, 0,
        0, 0, 0, everything.width, everything.height);
    xcb_xfixes_set_picture_clip_region(c(), m_backgroundPicture, XCB_NONE, 0, 0);
    xcb_xfixes_destroy_region(c(), uncovered);
    xcb_flush(c());
}

bool CompositingGrab::read(Frame& into, QRect source)
{
    if (m_filter.kind == CaptureFilter::Kind::window) {
        auto named = m_target ? m_named.find(m_target->window) : m_named.end();
        if (named == m_named.end())
            return false;
        const QRect pixmap(QPoint(0, 0), named->second.size);
        // The pixmap begins at the window's outer corner, so the source moves into its
        // coordinates: with the window at (280,170), a source at (300,200) becomes (20,30).
        return readClipped(named->second.pixmap, pixmap, source.translated(-m_target->outer.topLeft()), into);
    }
    if (m_boxes.empty())
        return m_reader.wait(m_reader.request(root(), source, into));
    return readPatched(into, source);
}

// Patch coordinates are root coordinates less the source's corner: with a source at (1920,0), a
// box at (2000,100) lands at (80,100). All requests go out before the first wait, so the server
// can work through them without pauses.
bool CompositingGrab::readPatched(Frame& into, QRect source)
{
    const auto screen = m_reader.request(root(), source, into);
    const int sx = source.x();
    const int sy = source.y();
    // The patch starts as the screen, so that box pixels outside the region left out stay as they are.
    for (const QRect& box : m_boxes)
        xcb_copy_area(c(), root(), m_patchPixmap, m_gc, int16_t(box.x()), int16_t(box.y()),
            int16_t(box.x() - sx), int16_t(box.y() - sy), uint16_t(box.width()), uint16_t(box.height()));
    // The clip origin shifts the region from root into patch coordinates. The background goes
    // first because it replaces everything in the region, and the layers are then painted over it.
    xcb_xfixes_set_picture_clip_region(c(), m_patchPicture, m_excludedRegion, int16_t(-sx), int16_t(-sy));
    xcb_render_composite(c(), XCB_RENDER_PICT_OP_SRC, m_backgroundPicture, XCB_NONE, m_patchPicture,
        int16_t(sx), int16_t(sy), 0, 0, 0, 0, uint16_t(source.width()), uint16_t(source.height()));
    for (const Layer& layer : m_layers) {
        xcb_xfixes_set_picture_clip_region(c(), m_patchPicture, layer.clip, int16_t(-sx), int16_t(-sy));
        xcb_render_composite(c(), layer.op, layer.picture, XCB_NONE, m_patchPicture, 0, 0, 0, 0,
            int16_t(layer.outer.x() - sx), int16_t(layer.outer.y() - sy), uint16_t(layer.outer.width()),
            uint16_t(layer.outer.height()));
    }
    std::vector<ImageReader::Request> patches;
    size_t offset = 0;
    for (const QRect& box : m_boxes) {
        // Boxes are stored one after another with their rows packed: a box of 100 x 50 takes
        // 20,000 bytes, so the next starts at offset 20,000.
        patches.push_back(m_reader.request(m_patchPixmap, box.translated(-sx, -sy), *m_patchFrame, offset));
        offset += size_t(box.width()) * box.height() * 4;
    }
    bool ok = m_reader.wait(screen);
    // The wait stands before ok, so every request is waited for even after one has failed.
    for (const auto& patch : patches)
        ok = m_reader.wait(patch) && ok;
    if (!ok)
        return false;
    offset = 0;
    for (const QRect& box : m_boxes) {
        const size_t row = size_t(box.width()) * 4;
        // Rows are copied one by one because the frame's stride spans more than the box. A box 80
        // pixels right of the source's left edge starts 320 bytes into the row.
        for (int y = 0; y < box.height(); ++y)
            std::memcpy(into.data + size_t(box.y() - sy + y) * into.stride + size_t(box.x() - sx) * 4,
                m_patchFrame->data + offset + y * row, row);
        offset += row * box.height();
    }
    return true;
}

} // namespace capture
