/*
 * Supplies the tray icon and the matching symbol name from a single recording flag, painting the
 * icon afresh at eight pixel sizes on each call.
 */
#include "app/shell/MenuBarLabel.h"

#include <QPainter>
#include <QPixmap>

namespace MenuBarLabel {

QString symbol(bool isRecording)
{
    return isRecording ? QStringLiteral("record.circle.fill") : QStringLiteral("record.circle");
}

QIcon icon(bool isRecording)
{
    // Drawn here so that no icon theme is needed: a ring with a dot, the whole disc red while
    // recording.
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 96, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const double ring = size / 12.0;
        // A pen is centred on its outline, so half the ring would fall outside the pixmap without
        // this inset. At size 48 the ring is 4 wide and the inset 2.5, which leaves half a pixel
        // free at the edge.
        const QRectF outer = QRectF(0, 0, size, size)
                                 .adjusted(ring / 2 + 0.5, ring / 2 + 0.5, -ring / 2 - 0.5, -ring / 2 - 0.5);
        const QColor ink = isRecording ? QColor(0xff, 0x3b, 0x30) : QColor(0x80, 0x80, 0x80);
        painter.setPen(QPen(ink, ring));
        painter.setBrush(isRecording ? QBrush(ink) : Qt::NoBrush);
        painter.drawEllipse(outer);
        const double dot = size * 0.42;
        painter.setPen(Qt::NoPen);
        painter.setBrush(isRecording ? QColor(Qt::white) : QColor(0xff, 0x3b, 0x30));
        painter.drawEllipse(QRectF((size - dot) / 2, (size - dot) / 2, dot, dot));
        // Painting has to end before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace MenuBarLabel
