/*
 * Builds the single welcome window, a fixed-width column that ends in Get Started, and keeps its
 * screen-recording step in line with Permissions. The first show() creates the window and keeps it
 * in gWindow; closing only hides it, so later calls reuse it. A change of permission reaches
 * refresh(), which swaps the Allow button for the "Allowed" label. Only Get Started stores that
 * the user was welcomed; closing the window from its title bar does not.
 */
#include "app/shell/Welcome.h"

#include "app/panels/Screens.h"
#include "app/recording/Permissions.h"
#include "app/settings/Store.h"
#include "app/shell/App.h"
#include "app/shell/Launch.h"
#include "app/shell/Maker.h"
#include "app/shell/SettingsForm.h"
#include "app/shell/SettingsTab.h"
#include "app/shell/WindowHook.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

// Null until the first show(), then valid from there on, since closing does not delete the dialog.
WelcomeView* gWindow = nullptr;

QLabel* text(const QString& content, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// One step: a title in bold, the detail in the secondary colour, then its accessory.
QWidget* step(const QString& title, const QString& detail, QWidget* accessory, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel* heading = text(title, box);
    // The label's own font is copied and changed, so family and size stay those of the
    // application.
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    QLabel* body = text(detail, box);
    SettingsForm::setSecondary(body);
    column->addWidget(body);
    if (accessory) {
        // The accessory arrives without a parent and from here on belongs to the step. It may be
        // null for a step that only informs.
        accessory->setParent(box);
        column->addWidget(accessory, 0, Qt::AlignLeft);
    }
    return box;
}

} // namespace

// CustomizeWindowHint switches off the default title bar buttons, so only the title and the close
// button asked for here remain. The member widgets start without a parent and get one as they are
// placed in the layouts below.
WelcomeView::WelcomeView(Permissions& permissions, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_permissions(permissions)
    , m_allowed(new QLabel(QStringLiteral("✓ Allowed")))
    , m_allow(new QPushButton(QStringLiteral("Allow…")))
    , m_openSettings(new QPushButton(QStringLiteral("Open Settings…")))
    , m_getStarted(new QPushButton(QStringLiteral("Get Started")))
{
    setWindowTitle(QStringLiteral("Welcome to Quillcast"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    // The window follows its content's size and the user cannot resize it, so it adapts when
    // refresh() swaps the label and the button.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(20);

    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(96, 96));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    QLabel* title = text(QStringLiteral("Welcome to Quillcast"), this);
    QFont large = title->font();
    large.setPointSizeF(large.pointSizeF() * 2);
    large.setWeight(QFont::DemiBold);
    title->setFont(large);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    QLabel* subtitle
        = text(QStringLiteral("Record your screen, an area, or a window. Cut it, then share the MP4."), this);
    subtitle->setAlignment(Qt::AlignCenter);
    SettingsForm::setSecondary(subtitle);
    layout->addWidget(subtitle);

    QPalette green = m_allowed->palette();
    // A label draws its text in the WindowText role, so only that colour is replaced.
    green.setColor(QPalette::WindowText, QColor(0x28, 0xa7, 0x45));
    m_allowed->setPalette(green);
    auto* screenAccessory = new QWidget;
    auto* screenRow = new QHBoxLayout(screenAccessory);
    screenRow->setContentsMargins(0, 0, 0, 0);
    // Label and button share one row, of which refresh() shows exactly one.
    screenRow->addWidget(m_allowed);
    screenRow->addWidget(m_allow);
    // Buttons in a dialog are auto-default, so one with the focus would take the Enter key from
    // Get Started.
    m_allow->setAutoDefault(false);
    m_openSettings->setAutoDefault(false);

    auto* steps = new QVBoxLayout;
    steps->setSpacing(16);
    steps->addWidget(step(QStringLiteral("Quillcast lives in the menu bar"),
        QStringLiteral("Click the record icon in the system tray to start a recording, open the editor, or "
                       "change settings."),
        nullptr, this));
    steps->addWidget(step(QStringLiteral("Allow Screen Recording"),
        QStringLiteral(
            "Quillcast needs an X11 session to read the screen. It records only while you record, and "
            "keeps every movie on this computer."),
        screenAccessory, this));
    steps->addWidget(step(QStringLiteral("Set your shortcuts"),
        QStringLiteral("Record Screen, Area, Window, and Stop have no shortcuts until you pick them."),
        m_openSettings, this));
    auto* stepsBox = new QWidget(this);
    stepsBox->setLayout(steps);
    stepsBox->setObjectName(QStringLiteral("steps"));
    stepsBox->setFixedWidth(kStepsWidth);
    // The row takes the window's inner width, which sets the window's own.
    auto* stepsRow = new QWidget(this);
    // The window's 520 less the two margins of 32 gives 456. The steps take 440 of it at the left,
    // which leaves 16 free on the right.
    stepsRow->setFixedWidth(kWidth - 64);
    auto* rowLayout = new QHBoxLayout(stepsRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(stepsBox, 0, Qt::AlignLeft);
    layout->addWidget(stepsRow);

    m_getStarted->setDefault(true);
    layout->addWidget(m_getStarted, 0, Qt::AlignCenter);
    auto* link = new QLabel(
        QStringLiteral("<a href=\"%1\">A Brook &amp; Lantern product</a>").arg(Maker::homePage().toString()),
        this);
    // The only label here read as markup: it needs the link, and its text is fixed apart from the
    // address.
    link->setTextFormat(Qt::RichText);
    link->setOpenExternalLinks(true);
    link->setAlignment(Qt::AlignCenter);
    QFont caption = link->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    link->setFont(caption);
    layout->addWidget(link);
    setFixedWidth(kWidth);

    connect(m_allow, &QPushButton::clicked, this, [this] { m_permissions.requestScreen(); });
    connect(m_openSettings, &QPushButton::clicked, this, &WelcomeView::openSettings);
    connect(m_getStarted, &QPushButton::clicked, this, &Welcome::getStarted);
    connect(&m_permissions, &Permissions::grantedChanged, this, &WelcomeView::refresh);
    // Not kept in a variable: the hook makes itself a child of the window and goes with it.
    new WindowHook(this);
    // Sets the row before the window is first shown; otherwise label and button would both appear.
    refresh();
}

void WelcomeView::openSettings()
{
    // The tab is set before the window opens, so the settings come up on the shortcuts.
    SettingsTabs::shared().setTab(SettingsTab::shortcuts);
    App::activate();
    // The action may still be empty; then only the tab is chosen and the program activated.
    if (const Launch::OpenSettingsAction& open = Launch::openSettings())
        open();
}

void WelcomeView::refresh()
{
    const bool granted = m_permissions.isGranted(Permissions::Kind::screen);
    m_allowed->setVisible(granted);
    m_allow->setVisible(!granted);
}

namespace Welcome {

void show()
{
    if (!gWindow)
        gWindow = new WelcomeView(Permissions::shared());
    // Sized before centring, because the position depends on the final width and height.
    gWindow->adjustSize();
    Screens::centre(gWindow, gWindow->screen() ? gWindow->screen() : QGuiApplication::primaryScreen());
    App::activate();
    // show() does nothing for a window that is already visible, so raising and activating are
    // needed to bring it forward again.
    gWindow->show();
    gWindow->raise();
    gWindow->activateWindow();
}

WelcomeView* window()
{
    return gWindow;
}

void getStarted()
{
    // Stored first and without regard to the window, so the call also counts when none was ever
    // made.
    Store::defaults().setValue(QLatin1String(kShownKey), true);
    if (gWindow)
        gWindow->close();
}

} // namespace Welcome
