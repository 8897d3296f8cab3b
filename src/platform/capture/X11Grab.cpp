/*
 * Runs the part of a capture that does not depend on how pixels are read. update() drains the
 * connection's events into flags, then follows the display and rescans the windows where those
 * flags or the clock ask for it, which settles the source rectangle. grab() takes a frame of that
 * size from the pool, has the subclass fill it and draws the pointer on top. Call update() before
 * each grab(), since grab() works from the rectangle and window state the last update left.
 */
#include "platform/capture/X11Grab.h"

#include "platform/capture/CaptureError.h"
#include "platform/capture/StreamConfiguration.h"
#include "platform/x11/Monitors.h"

#include <algorithm>
#include <cstring>
#include <xcb/randr.h>
#include <xcb/shape.h>

namespace capture {

namespace {

constexpr int kSpareFrames = 4; // beyond an output's queue: one being grabbed, one being encoded…
constexpr int64_t kDisplayCheckNs = 1'000'000'000;

// The sizes the codec rules give are the capture's rounded down to even numbers; such a frame is
// cut, not scaled, from the picture one pixel larger.
QRect cutToOutput(QRect source, QSize output)
{
    // A 1281 × 721 source for a 1280 × 720 output differs by 1 each way and loses its last column
    // and row. A 1920 × 1080 one differs by 640 and 360 and is returned whole, to be scaled later.
    const int dw = source.width() - output.width();
    const int dh = source.height() - output.height();
    if (dw >= 0 && dw <= 1 && dh >= 0 && dh <= 1)
        source.setSize(output);
    return source;
}

// Event types after which the window list may be out of date. They only set a flag, so a burst of
// them costs one scan per update.
bool changesWindows(uint8_t type)
{
    switch (type) {
    case XCB_PROPERTY_NOTIFY:
    case XCB_CREATE_NOTIFY:
    case XCB_DESTROY_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_CONFIGURE_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_CIRCULATE_NOTIFY:
    case XCB_GRAVITY_NOTIFY:
        return true;
    default:
        return false;
    }
}

} // namespace

X11Grab::X11Grab(std::unique_ptr<x11::Connection> connection, const CaptureFilter& filter,
    const StreamConfiguration& config)
    : m_x(std::move(connection))
    , m_atoms(m_x->get())
    , m_filter(filter)
    , m_reader(m_x->get())
    , m_outputSize(config.size)
    , m_poolCapacity(encoderQueueLength(config) + kSpareFrames)
    , m_pointer(m_x->get(), m_x->root(), config.showsCursor, config.showsClicks)
{
    // Pixels of both depths take four bytes, which the row copies in readClipped() count on.
    if (m_x->screen()->root_depth != 24 && m_x->screen()->root_depth != 32)
        throw CaptureError(QStringLiteral("The display's colour depth cannot be recorded."));
    if (m_outputSize.width() < 2 || m_outputSize.height() < 2)
        throw CaptureError(QStringLiteral("The recording has no size."));

    // Substructure events report the root's children coming, going, moving and restacking;
    // property changes here are those of the root itself.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c(), root(), XCB_CW_EVENT_MASK, &mask);
    // The server assigns extension event numbers at run time, so they are the extension's base
    // plus an offset. The field stays 0 without the extension, which the tests in update() read as
    // no such event.
    if (const auto* shape = m_x->extension(&xcb_shape_id))
        m_shapeEvent = shape->first_event + XCB_SHAPE_NOTIFY;
    if (const auto* randr = m_x->extension(&xcb_randr_id)) {
        m_randrEvent = randr->first_event + XCB_RANDR_SCREEN_CHANGE_NOTIFY;
        xcb_randr_select_input(c(), root(), XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE);
    }

    if (filter.kind == CaptureFilter::Kind::window) {
        // The frame the window had when it was picked; the first update() replaces it, because
        // m_dirty starts out true.
        m_source = cutToOutput(filter.window.frame, m_outputSize);
    } else {
        m_area = config.sourceRect;
        // During construction the sourceChanged() call inside reaches this class's empty version,
        // so a subclass is not told of the first source.
        showDisplayAt(filter.display.frame.intersected(rootRect()));
        if (m_source.isEmpty())
            throw CaptureError(QStringLiteral("The display is gone."));
    }
}

void X11Grab::showDisplayAt(QRect frame)
{
    m_displayFrame = frame;
    // The area counts from the display's corner: one at (100, 50) on a display at (1920, 0) starts
    // at (2020, 50) on the root. The intersection is empty when a smaller mode no longer reaches
    // the area.
    const QRect source = m_area ? m_area->translated(frame.topLeft()).intersected(frame) : frame;
    m_source = cutToOutput(source, m_outputSize);
    m_dirty = true; // what covers the frame is taken again for the new part of the root
    sourceChanged();
}

X11Grab::~X11Grab() = default;

int encoderQueueLength(const StreamConfiguration& config)
{
    // A quarter of a second of frames, but never under the configured depth or 1. At 30 fps with a
    // depth of 6 that is max(1, 6, 7) = 7, and the pool then holds 7 + 4 = 11 frames.
    return std::max({1, config.queueDepth, config.fps / 4});
}

QRect X11Grab::rootRect() const
{
    return QRect(0, 0, m_x->screen()->width_in_pixels, m_x->screen()->height_in_pixels);
}

std::optional<QString> X11Grab::update(int64_t nowNs)
{
    while (auto* e = xcb_poll_for_event(c())) {
        // The top bit only marks events sent by another client, so it is masked off before the
        // type is compared.
        const uint8_t type = e->response_type & 0x7f;
        // Errors (type 0) come from windows that went between a request and its execution; the next
        // event tells what happened.
        if (type != 0 && !m_pointer.handle(e, nowNs)) {
            // Makes the display check below due in this same pass instead of up to a second later.
            if (m_randrEvent && type == m_randrEvent)
                m_nextDisplayCheckNs = 0;
            else if (changesWindows(type) || (m_shapeEvent && type == m_shapeEvent))
                m_dirty = true;
            // The subclass also gets events that have just set a flag here; only errors and what
            // the pointer overlay took are kept from it.
            event(e);
        }
        std::free(e);
    }
    if (m_x->broken())
        return QStringLiteral("The connection to the display was lost.");
    // Comes before the window scan, because a display that moved sets m_dirty and the windows must
    // be taken again in the same update.
    if (m_filter.kind == CaptureFilter::Kind::display && nowNs >= m_nextDisplayCheckNs) {
        m_nextDisplayCheckNs = nowNs + kDisplayCheckNs;
        if (!followDisplay())
            return QStringLiteral("The display is gone.");
    }
    if (m_dirty)
        followWindows();
    if (m_gone)
        return QStringLiteral("The window closed.");
    return std::nullopt;
}

bool X11Grab::followDisplay()
{
    // Without a monitor to look up, the frame given at the start stays in force.
    if (m_filter.display.id == XCB_NONE)
        return true;
    const auto monitors = x11::monitors(c(), m_x->screen());
    const auto it = std::find_if(monitors.begin(), monitors.end(),
        [&](const x11::Monitor& m) { return m.name == m_filter.display.id; });
    if (it == monitors.end())
        return false;
    // A display whose mode changed goes on at its new size; the writer fits it into the movie.
    const QRect frame(it->x, it->y, it->width, it->height);
    if (frame != m_displayFrame)
        showDisplayAt(frame);
    // An area the new mode no longer reaches leaves nothing to record and counts as a lost
    // display.
    return !m_source.isEmpty();
}

void X11Grab::followWindows()
{
    m_dirty = false;
    // Replacing the list leaves m_target pointing at freed entries; a window capture sets it again
    // below, before the subclass hears of the change.
    m_tops = x11::scanTopLevels(c(), root(), m_atoms);
    // Our own mark and a window's shape can change while it is on screen. Selecting again on a
    // window that comes back does no harm, so only the windows on screen are remembered.
    std::set<xcb_window_t> shapes;
    std::set<xcb_window_t> properties;
    for (const x11::TopLevel& t : m_tops) {
        if (!m_shapeWatched.count(t.window) && m_shapeEvent)
            xcb_shape_select_input(c(), t.window, 1);
        if (!m_propertyWatched.count(t.client)) {
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c(), t.client, XCB_CW_EVENT_MASK, &mask);
        }
        shapes.insert(t.window);
        properties.insert(t.client);
    }
    m_shapeWatched = std::move(shapes);
    m_propertyWatched = std::move(properties);
    if (m_filter.kind == CaptureFilter::Kind::window) {
        auto it = std::find_if(m_tops.begin(), m_tops.end(),
            [&](const x11::TopLevel& t) { return t.client == m_filter.window.id; });
        m_target = it == m_tops.end() ? nullptr : &*it;
        m_gone = m_target == nullptr;
        if (m_target)
            m_source = cutToOutput(m_target->frame, m_outputSize);
    }
    windowsChanged(m_tops);
}

FramePtr X11Grab::grab(int64_t nowNs)
{
    if (m_gone || m_source.isEmpty())
        return nullptr;
    // Frames match the source exactly, so a resized window or display needs a new pool. The reader
    // has to forget the old frames first, while the pool that lists them still exists.
    if (!m_pool || m_pool->width() != m_source.width() || m_pool->height() != m_source.height()) {
        if (m_pool)
            m_reader.forget(m_pool->frames());
        m_pool = std::make_unique<FramePool>(m_source.width(), m_source.height(), m_poolCapacity);
    }
    FramePtr frame = m_pool->acquire();
    if (!frame)
        return nullptr;
    // Asked for before the pixels are read and collected after, so that pointer and picture belong
    // to nearly the same moment.
    m_pointer.request();
    const bool read = this->read(*frame, m_source);
    m_pointer.draw(*frame, m_source.topLeft(), nowNs); // also takes the pointer's answer off the line
    return read ? frame : nullptr;
}

bool X11Grab::readClipped(xcb_drawable_t drawable, QRect bounds, QRect source, Frame& into)
{
    if (bounds.contains(source))
        return m_reader.wait(m_reader.request(drawable, source, into));
    std::memset(into.data, 0, size_t(into.stride) * into.height);
    const QRect part = bounds.intersected(source);
    if (part.isEmpty())
        return true;
    // The scratch frame is reused by byte count, not by shape: one made for 300 × 200 (240000
    // bytes) also serves a part of 200 × 250 (200000 bytes). The copy below therefore steps
    // through it by the part's own width, not by the frame's stride.
    const size_t bytes = size_t(part.width()) * part.height() * 4;
    if (!m_clipPool || size_t(m_clipPool->width()) * m_clipPool->height() * 4 < bytes) {
        // The held frame is given back before its pool is replaced.
        m_clipScratch.reset();
        if (m_clipPool)
            m_reader.forget(m_clipPool->frames());
        m_clipPool = std::make_unique<FramePool>(part.width(), part.height(), 1);
        m_clipScratch = m_clipPool->acquire();
    }
    if (!m_reader.wait(m_reader.request(drawable, part, *m_clipScratch)))
        return false;
    // Where the visible part lands in the frame: for a source starting at x = -10 and bounds
    // starting at 0, the part starts at 0 and is copied 10 pixels in, leaving black to its left.
    const QPoint at = part.topLeft() - source.topLeft();
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(into.data + size_t(at.y() + y) * into.stride + size_t(at.x()) * 4,
            m_clipScratch->data + size_t(y) * part.width() * 4, size_t(part.width()) * 4);
    return true;
}

} // namespace capture
