/*
 * Paints a movie's poster, or a film symbol in its place, under a badge with the length, and lets
 * the file be dragged out. The mouse handlers share m_pressedAt: a left press sets it, and a move
 * far enough from it clears it and starts one drag.
 */
#include "app/recording/RecordingThumbnail.h"

#include "app/panels/Glass.h"
#include "app/panels/Symbol.h"
#include "app/panels/TextStyle.h"
#include "kit/Clock.h"

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace {

constexpr double kCorner = 8;
constexpr double kBadgeInset = 8;
constexpr double kFilmSymbol = 24;

} // namespace

RecordingThumbnail::RecordingThumbnail(Recording recording, QWidget* parent)
    : QWidget(parent)
    , m_recording(std::move(recording))
{
    setFixedSize(kWidth, kHeight);
    const QString name = QString::fromStdString(m_recording.url.filename().string());
    // A tool tip is read as markup when it looks like markup; the file name is outside text.
    setToolTip(QStringLiteral("<p style='white-space:pre'>%1</p>").arg(name.toHtmlEscaped()));
    setAccessibleName(QStringLiteral("Recording, ") + badgeText());
}

QString RecordingThumbnail::badgeText() const
{
    return QString::fromStdString(Clock::text(m_recording.duration));
}

void RecordingThumbnail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = rect();
    // The clip applies to everything painted below, so poster and placeholder get the same rounded
    // corners.
    painter.setClipPath(Glass::roundedRect(frame, kCorner));
    if (m_recording.poster && !m_recording.poster->isNull()) {
        // Fill the frame keeping the aspect ratio; what overflows is cut off.
        const QImage& poster = *m_recording.poster;
        const QSizeF filled = QSizeF(poster.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(), filled);
        // Centring splits the overflow evenly. In a frame of 160 x 100, a 640 x 360 poster becomes
        // about 178 x 100 and loses about 9 on either side.
        target.moveCenter(frame.center());
        painter.drawImage(target, poster);
    } else {
        QColor fill = palette().color(QPalette::WindowText);
        // A faint tint of the text colour follows the palette, light or dark.
        fill.setAlphaF(0.08f);
        painter.fillRect(frame, fill);
        QRectF symbol(0, 0, kFilmSymbol, kFilmSymbol);
        symbol.moveCenter(frame.center());
        Symbol::paint(painter, symbol, QStringLiteral("film"), palette().color(QPalette::PlaceholderText));
    }

    const QFont font = TextStyle::caption(QFont::DemiBold);
    const QString text = badgeText();
    const QSizeF textSize = QFontMetricsF(font).size(Qt::TextSingleLine, text);
    // The badge is anchored to the bottom-right corner and pads the text by 8 at each side and 2
    // above and below. Text of 30 x 14 gives 46 x 18, and the corner radius of 9 makes its ends
    // half circles.
    const QRectF badge(frame.right() - kBadgeInset - textSize.width() - 16,
        frame.bottom() - kBadgeInset - textSize.height() - 4, textSize.width() + 16, textSize.height() + 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 153));
    painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, text);
}

void RecordingThumbnail::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressedAt = event->position().toPoint();
}

void RecordingThumbnail::mouseMoveEvent(QMouseEvent* event)
{
    // A drag needs a left press seen here, the button still down and enough travel. The distance
    // adds both axes, so with a threshold of 10, moving 6 across and 4 down is enough.
    if (!m_pressedAt || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before exec(), which runs until the drop, so later moves cannot start another drag
    // without a new press.
    m_pressedAt.reset();
    auto* data = new QMimeData;
    const QString path = QString::fromStdString(m_recording.url.string());
    // When the file is no longer there, the drag carries no URL instead of a dead one.
    if (QFileInfo::exists(path))
        data->setUrls({QUrl::fromLocalFile(path)});
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data, and Qt disposes of the drag object itself, so neither
    // is deleted here.
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
}
