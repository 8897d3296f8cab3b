#pragma once

#include "platform/capture/CaptureFilter.h"
#include "platform/capture/FrameSource.h"
#include "platform/capture/ImageReader.h"
#include "platform/capture/PointerOverlay.h"
#include "platform/x11/Atoms.h"
#include "platform/x11/Connection.h"
#include "platform/x11/TopLevels.h"

#include <memory>
#include <optional>
#include <QRect>
#include <set>
#include <vector>

namespace capture {

struct StreamConfiguration;

// What every X11 grabber shares: its own connection, the event loop that follows the windows and
// displays, the frame pool and the pointer. Subclasses read the pixels of one frame. Frames have the
// size of what they show; the movie writer fits them into the movie where that differs.
class X11Grab : public FrameSource {
public:
    ~X11Grab() override;

    std::optional<QString> update(int64_t nowNs) override;
    FramePtr grab(int64_t nowNs) override;

protected:
    X11Grab(std::unique_ptr<x11::Connection> connection, const CaptureFilter& filter,
        const StreamConfiguration& config);

    // Reads the part `source` of the root (root pixels) into `into`, which has its size. False when
    // the picture could not be read this time.
    virtual bool read(Frame& into, QRect source) = 0;
    // The windows changed; `tops` lists them bottom to top.
    virtual void windowsChanged(const std::vector<x11::TopLevel>& tops) { (void)tops; }
    // An event the base does not handle itself.
    virtual void event(const xcb_generic_event_t* event) { (void)event; }
    // The part of the root the frames show has moved or changed its size (a display's new mode).
    virtual void sourceChanged() { }

    // Reads `source` (drawable coordinates) of a drawable covering `bounds` into `into`; what lies
    // outside `bounds` is black.
    bool readClipped(xcb_drawable_t drawable, QRect bounds, QRect source, Frame& into);

    xcb_connection_t* c() const { return m_x->get(); }
    xcb_window_t root() const { return m_x->root(); }
    QRect rootRect() const;

    std::unique_ptr<x11::Connection> m_x;
    const x11::Atoms m_atoms;
    const CaptureFilter m_filter;
    ImageReader m_reader;
    // The part of the root the frames show: the display's (or the area on it), following a display's
    // new mode; the window's for a window capture, following the window.
    QRect m_source;
    // The window capture's frame in the last scan of the windows.
    const x11::TopLevel* m_target = nullptr;

private:
    void followWindows();
    // Display captures: takes the display's frame on the root; false when it is gone.
    bool followDisplay();
    void showDisplayAt(QRect frame);
    QSize m_outputSize;
    std::optional<QRect> m_area; // area captures: the part of the display, from its top-left
    QRect m_displayFrame;
    int m_poolCapacity;
    bool m_dirty = true;
    bool m_gone = false;
    std::vector<x11::TopLevel> m_tops;
    std::set<xcb_window_t> m_shapeWatched;
    std::set<xcb_window_t> m_propertyWatched;
    uint8_t m_shapeEvent = 0;
    uint8_t m_randrEvent = 0;
    int64_t m_nextDisplayCheckNs = 0;
    std::unique_ptr<FramePool> m_pool;
    FramePtr m_clipScratch;
    std::unique_ptr<FramePool> m_clipPool;
    PointerOverlay m_pointer;
};

} // namespace capture
