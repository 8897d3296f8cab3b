#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QtGlobal>
#include <vector>

namespace x11 {

// Reports when the stacking order of the root's children may have changed: a window was mapped
// or restacked by any client, the window manager included. Windows above others are only kept
// there by raising them again after such a change.
class StackingWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    static StackingWatch& shared();

    // The root's children, bottom to top.
    static std::vector<quint32> topLevels();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // Emitted once per burst of changes, from the event loop.
    void restacked();

private:
    StackingWatch();

    bool m_pending = false;
};

} // namespace x11
