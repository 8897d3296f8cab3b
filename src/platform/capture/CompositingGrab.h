#pragma once

#include "platform/capture/X11Grab.h"

#include <map>
#include <xcb/render.h>
#include <xcb/xfixes.h>

namespace capture {

// Frames without the windows a filter leaves out, on any X server with Composite.
//
// A display frame is the root read through shared memory as it is; when a window that is left out
// shows, only the region under it is painted again on the server, from the background and the
// pixmaps of the windows around it, and read back in boxes. A window capture reads the window's own
// pixmap, so whatever covers it never shows. Only the windows whose pixmaps are read are redirected
// (automatically: the screen looks as before), and only while they are read.
class CompositingGrab : public X11Grab {
public:
    // Whether the server has what this grabber needs (Composite 0.2, Render, XFixes 2, Shape).
    static bool available(const x11::Connection& x);
    // available(), unless QUILLCAST_ROOT_GRAB is set: tests use it to see frames without Composite.
    static bool chosen(const x11::Connection& x);

    CompositingGrab(std::unique_ptr<x11::Connection> connection, const CaptureFilter& filter,
        const StreamConfiguration& config);
    ~CompositingGrab() override;

    std::optional<QString> update(int64_t nowNs) override;
    bool excludesWindows() const override { return true; }

protected:
    bool read(Frame& into, QRect source) override;
    void windowsChanged(const std::vector<x11::TopLevel>& tops) override;
    void event(const xcb_generic_event_t* event) override;
    void sourceChanged() override;

private:
    struct Format {
        xcb_render_pictformat_t id = 0;
        bool alpha = false;
    };
    // A window's pixmap, named while the window is mapped at one size.
    struct Named {
        xcb_pixmap_t pixmap = 0;
        xcb_render_picture_t picture = 0;
        QSize size;
        bool alpha = false;
    };
    // A window painted again into the region of the windows left out.
    struct Layer {
        xcb_render_picture_t picture;
        QRect outer;
        xcb_xfixes_region_t clip; // the region left out, within this window's shape
        uint8_t op;
    };

    void loadFormats();
    bool excluded(const x11::TopLevel& t) const;
    const Named* name(const x11::TopLevel& t);
    void release(Named& named);
    xcb_xfixes_region_t shapeRegion(const x11::TopLevel& t);
    void clearPatch();
    void makePatch();
    void setUpBackground();
    bool backgroundFromRootPixmap();
    void probeBackground();
    void refreshBackground();
    bool readPatched(Frame& into, QRect source);

    std::map<xcb_visualid_t, Format> m_formats;
    Format m_rootFormat;
    xcb_render_picture_t m_rootPicture = 0;
    xcb_gcontext_t m_gc = 0; // copies from the root with what covers it
    // Display captures: the scratch pixmap the region left out is painted in, and the background.
    xcb_pixmap_t m_patchPixmap = 0;
    xcb_render_picture_t m_patchPicture = 0;
    xcb_pixmap_t m_background = 0;
    xcb_render_picture_t m_backgroundPicture = 0;
    int64_t m_nextBackgroundNs = 0;
    bool m_compositor = false; // a compositing manager draws the screen
    std::map<xcb_window_t, Named> m_named; // the windows this grabber redirects
    std::set<xcb_window_t> m_remapped;
    std::vector<x11::TopLevel> m_viewable;
    std::vector<QRect> m_boxes; // root pixels: disjoint boxes covering the region left out
    xcb_xfixes_region_t m_excludedRegion = 0;
    std::vector<Layer> m_layers;
    std::unique_ptr<FramePool> m_patchPool;
    FramePtr m_patchFrame;
};

} // namespace capture
