/*
 * Builds the share panel, places it by its anchor and takes it down again. open() hosts a
 * SharePicker in a new OverlayPanel and gives the panel a Dismissal, which watches the program's
 * events. A click on an item runs its action and then done(); that and the Dismissal both end in
 * close(), which hides the panel and defers its deletion.
 */
#include "app/panels/SharePicker.h"

#include "app/panels/Glass.h"
#include "app/panels/Notice.h"
#include "app/panels/OverlayPanel.h"
#include "app/panels/PanelButton.h"
#include "app/panels/Screens.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/ShareActions.h"

#include <algorithm>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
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

// Closes its picker at Esc, at a press anywhere else in the program and when the program loses
// the focus. The picker takes no focus, so the program's event stream is where these show.
class Dismissal : public QObject {
public:
    explicit Dismissal(OverlayPanel* picker)
        : QObject(picker)
        , m_picker(picker)
    {
        // As the picker's child, the filter is deleted, and so removed from the application,
        // together with the picker.
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Deletion is deferred, so the filter can outlive the closing; a hidden picker must not
        // swallow Esc.
        if (!m_picker->isVisible())
            return QObject::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                SharePicker::close(m_picker);
                // Esc is consumed here, so the focused widget does not act on it as well.
                return true;
            }
            break;
        case QEvent::MouseButtonPress:
            // The press is passed on after closing, so it still does its usual work where it
            // lands.
            if (!m_picker->geometry().contains(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()))
                SharePicker::close(m_picker);
            break;
        case QEvent::ApplicationStateChange:
            if (QGuiApplication::applicationState() != Qt::ApplicationActive)
                SharePicker::close(m_picker);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    OverlayPanel* m_picker;
};

// Says in a notice why a share did not happen: "Couldn’t open “name”. The reason."
desktop::ShareActions::Failed noticeOf(const QString& what, const QString& path)
{
    // The callback owns its text and needs nothing of the picker, which is gone soon after the
    // click. The two-argument arg() replaces in one pass, so a "%1" in a file name stays as it is.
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
    close(qobject_cast<OverlayPanel*>(window()));
}

OverlayPanel* SharePicker::open(const QString& path, const Rect& anchor, Edge edge)
{
    auto* panel = new OverlayPanel(Rect(), OverlayPanel::kStatusBar, false);
    // Hosting comes first because the placement below needs the resulting size.
    const Rect::Size size = panel->host(new SharePicker(path), true);
    const Rect screen = Screens::visibleFrame(Screens::containing(anchor));
    const double x = anchor.midX() - size.width / 2;
    const double y = edge == Edge::above ? anchor.maxY() - 1 : anchor.minY() - size.height;
    // The inner max keeps the upper bound from falling under the lower, which std::clamp requires;
    // a picker wider than the screen starts at its left edge. On a screen from 0 to 1000, a 200
    // wide picker wanted at 850 lands at 800.
    panel->setFrameOrigin({std::clamp(x, screen.minX(), std::max(screen.minX(), screen.maxX() - size.width)),
        std::clamp(y, screen.minY(), std::max(screen.minY(), screen.maxY() - size.height))});
    new Dismissal(panel);
    panel->orderFrontRegardless();
    return panel;
}

void SharePicker::close(OverlayPanel* picker)
{
    if (!picker)
        return;
    // close() can run inside a button's click or the panel's own event filter, so deleting at once
    // would destroy objects still in use.
    picker->orderOut();
    picker->deleteLater();
}
