#pragma once

#include <memory>
#include <QObject>

namespace x11 {

// System-wide keyboard shortcuts: passive key grabs on the root window, made on
// Qt's own X connection so that their events arrive through Qt's event loop.
class KeyGrabber : public QObject {
    Q_OBJECT
public:
    explicit KeyGrabber(QObject* parent = nullptr);
    ~KeyGrabber() override;

    // Claims a key (a virtual key code, see KeyCodes) with exactly these modifier
    // bits for the whole display, in every Caps Lock and Num Lock state, replacing
    // an earlier grab under the same id. The X server's answer is awaited, so the
    // result is final when this returns: false when another client holds the
    // combination, this grabber holds it under another id, the key has no X
    // keycode, or the application does not run on X11.
    bool grab(quint32 id, qint64 virtualKey, qint64 modifierBits);
    void release(quint32 id);

signals:
    // Once per physical press, however long the key is held, and always after the
    // X event has been handled (queued to this object's thread).
    void pressed(quint32 id);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace x11
