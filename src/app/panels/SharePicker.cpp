#include "app/panels/SharePicker.h"

#include "app/panels/Glass.h"
#include "app/panels/Notice.h"
#include "app/panels/OverlayPanel.h"
#include "app/panels/PanelButton.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/ShareActions.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

namespace {

class PickerBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Glass::paint(painter, Glass::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10), *this);
    }
};

// Says in a notice why a share did not happen: "Couldn’t open “name”. The reason."
desktop::ShareActions::Failed noticeOf(const QString& what, const QString& path)
{
    return [text = QStringLiteral("Couldn’t %1 “%2”. ").arg(what, QFileInfo(path).fileName())](
               const QString& reason) { Notice::shared().show(text + reason); };
}

} // namespace

SharePicker::SharePicker(const QString& path)
    : m_path(path)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* background = new PickerBackground;
    layout->addWidget(background);
    auto* items = new QVBoxLayout(background);
    items->setContentsMargins(8, 8, 8, 8);
    items->setSpacing(6);
    const auto add = [&](const QString& title, const QString& symbol, std::function<void()> action) {
        auto* button
            = new PanelButton(title, symbol, PanelButtonStyle {}, PanelButton::Display::titleAndIcon);
        items->addWidget(button);
        connect(button, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
            action();
            done();
        });
    };
    add("Open", "film", [this] {
        desktop::ShareActions::openWithDefaultApplication(m_path, noticeOf(QStringLiteral("open"), m_path));
    });
    add("Copy Path", "doc.on.doc", [this] {
        desktop::Pasteboard& board = desktop::Pasteboard::general();
        board.clearContents();
        board.writeFiles({QUrl::fromLocalFile(m_path)});
    });
    add("Email", "square.and.arrow.up",
        [this] { desktop::ShareActions::emailAttachment(m_path, noticeOf(QStringLiteral("mail"), m_path)); });
}

void SharePicker::done()
{
    if (auto* panel = qobject_cast<OverlayPanel*>(window()))
        panel->orderOut();
}

OverlayPanel* SharePicker::open(const QString& path, const Rect& anchor)
{
    auto* panel = new OverlayPanel(Rect(), OverlayPanel::kStatusBar, false);
    const Rect::Size size = panel->host(new SharePicker(path), true);
    panel->setFrameOrigin({anchor.midX() - size.width / 2, anchor.maxY() - 1});
    panel->orderFrontRegardless();
    return panel;
}
