/*
 * Measures the wrapped message, draws it in a capsule and cuts the panel's window to that same
 * capsule. Painting and reshaping both start from capsule(), so the drawn outline and the window's
 * shape agree; a new text or size reshapes the window.
 */
#include "app/panels/NoticeView.h"

#include "app/panels/Glass.h"
#include "app/panels/Notice.h"
#include "app/panels/OverlayPanel.h"
#include "app/panels/TextStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Measuring and drawing share these flags, or the lines could wrap differently.
constexpr int kTextFlags = Qt::AlignCenter | Qt::TextWordWrap;

} // namespace

NoticeView::NoticeView(Notice& notice, QWidget* parent)
    : QWidget(parent)
    , m_notice(notice)
{
    setFont(TextStyle::body(QFont::Medium));
    connect(&m_notice, &Notice::textChanged, this, [this] {
        reshape();
        update();
    });
}

QRectF NoticeView::textBox() const
{
    // A 480 by 80 view leaves 440 by 56 for text; the lower bound of 1 covers a view smaller than
    // its padding.
    const QRect room(0, 0, std::max(1, width() - 2 * kPaddingX), std::max(1, height() - 2 * kPaddingY));
    // Text drawn from a string is never read as markup, whatever the message holds.
    return fontMetrics().boundingRect(room, kTextFlags, m_notice.text());
}

QRectF NoticeView::capsule() const
{
    const QRectF text = textBox();
    QRectF box(0, 0, text.width() + 2 * kPaddingX, text.height() + 2 * kPaddingY);
    box.moveCenter(QRectF(rect()).center());
    return box;
}

void NoticeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box = capsule();
    Glass::paint(painter, Glass::capsule(box), *this);
    painter.setPen(palette().color(QPalette::WindowText));
    // Taking the padding off again gives back the measured text size.
    painter.drawText(box.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY), kTextFlags, m_notice.text());
}

void NoticeView::resizeEvent(QResizeEvent*)
{
    reshape();
}

void NoticeView::reshape()
{
    OverlayPanel::setShape(*this, Glass::capsule(capsule()));
}
