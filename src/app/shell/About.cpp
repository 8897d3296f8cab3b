/*
 * Builds the About panel on the first showAbout() and keeps it in gPanel for later calls, so
 * aboutPanel() gives null until then. Each call sets the credits again and brings the panel to the
 * front. The box has no parent and is not deleted here.
 */
#include "app/shell/About.h"

#include "app/shell/App.h"
#include "app/shell/Maker.h"
#include "app/shell/Updates.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>

namespace {

QMessageBox* gPanel = nullptr;

QString credits()
{
    return QStringLiteral("<p align=\"center\"><b>%1</b><br>%2 %3</p>"
                          "<p align=\"center\">Made by Brook &amp; Lantern<br><a href=\"%4\">%5</a></p>")
        .arg(QApplication::applicationName().toHtmlEscaped(), QObject::tr("Version"),
            Updates::currentVersion().toHtmlEscaped(), Maker::homePage().toString(QUrl::FullyEncoded),
            Maker::domain());
}

} // namespace

QMessageBox* aboutPanel()
{
    return gPanel;
}

void showAbout()
{
    if (!gPanel) {
        gPanel = new QMessageBox(
            QMessageBox::NoIcon, QObject::tr("About Quillcast"), QString(), QMessageBox::Ok);
        gPanel->setWindowModality(Qt::NonModal);
        gPanel->setTextFormat(Qt::RichText);
        gPanel->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
        // The text label is found by the object name Qt gives it. If the lookup fails, the panel
        // still shows, without this link handling.
        if (auto* label = gPanel->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            label->setOpenExternalLinks(true);
            label->setTextInteractionFlags(Qt::TextBrowserInteraction);
        }
    }
    gPanel->setText(credits());
    App::activate();
    gPanel->show();
    gPanel->raise();
    gPanel->activateWindow();
}
