/*
 * Shows a welcome window with three steps and remembers when the user has pressed Get Started.
 * Welcome::show() makes the single window on first use, then sizes, centres and raises it on each
 * call. The window asks Permissions for screen access and follows grantedChanged to swap the Allow
 * button for an "Allowed" mark. Its settings button goes through SettingsTabs and the action held
 * by Launch. Get Started ends in Welcome::getStarted(), which writes the stored flag and closes
 * the window.
 */
#include "app/shell/Welcome.h"

#include "app/panels/Screens.h"
#include "app/panels/SymbolView.h"
#include "app/panels/Tint.h"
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

// Set by the first Welcome::show() and not reset in this code, so the window must outlive its
// closing. QDialog allows that: by default, close() only hides it.
WelcomeView* gWindow = nullptr;

// A wrapping label whose content is taken literally, never as rich text.
QLabel* text(const QString& content, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

constexpr int kStepSymbol = 22;
constexpr int kStepSymbolColumn = 32;
constexpr int kStepSpacing = 12;

// One step: its symbol in the accent colour, then a title in bold, the detail in the secondary
// colour and its accessory.
QWidget* step(const WelcomeView::Step& content, QWidget* accessory, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kStepSpacing);
    auto* symbol = new SymbolView(QString::fromLatin1(content.symbol), kStepSymbol, std::nullopt, box);
    // All symbols get the same column, so the titles line up however wide each symbol is.
    symbol->setFixedWidth(kStepSymbolColumn);
    row->addWidget(symbol, 0, Qt::AlignTop);
    // A fixed width, so that the wrapped detail is as tall as its lines at that width.
    auto* texts = new QWidget(box);
    // What the symbol column and the gap leave of the step's width: kStepsWidth - 32 - 12, that is
    // kStepsWidth - 44.
    texts->setFixedWidth(WelcomeView::kStepsWidth - kStepSymbolColumn - kStepSpacing);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    row->addWidget(texts);
    QLabel* heading = text(QString::fromUtf8(content.title), texts);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    QLabel* body = text(QString::fromUtf8(content.detail), texts);
    SettingsForm::setSecondary(body);
    column->addWidget(body);
    // The accessory is optional. One that is given now belongs to the text column and is deleted
    // with it, so the caller must not keep it elsewhere.
    if (accessory) {
        accessory->setParent(texts);
        column->addWidget(accessory, 0, Qt::AlignLeft);
    }
    return box;
}

} // namespace

// Lays out the whole window once; later only refresh() changes it. The window flags ask for a
// title and a close button, but no minimise or maximise buttons.
WelcomeView::WelcomeView(Permissions& permissions, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_permissions(permissions)
    , m_allowed(new QWidget)
    , m_allow(new QPushButton(QStringLiteral("Allow…")))
    , m_openSettings(new QPushButton(QStringLiteral("Open Settings…")))
    , m_getStarted(new QPushButton(QStringLiteral("Get Started")))
{
    setWindowTitle(QStringLiteral("Welcome to Quillcast"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    // Ties the window to the layout's size hint, so the user can't resize it and it adapts when
    // refresh() shows or hides a widget.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(20);

    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(96, 96));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    QLabel* title = text(QStringLiteral("Welcome to Quillcast"), this);
    QFont large = title->font();
    // Twice the default size, so the title scales with the desktop font: 10 points become 20.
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

    auto* allowedRow = new QHBoxLayout(m_allowed);
    allowedRow->setContentsMargins(0, 0, 0, 0);
    allowedRow->setSpacing(4);
    allowedRow->addWidget(
        new SymbolView(QString::fromLatin1(kAllowedSymbol), 14, Tint::Role::green, m_allowed));
    auto* allowedText = new QLabel(QStringLiteral("Allowed"), m_allowed);
    Tint::apply(allowedText, Tint::Role::green);
    allowedRow->addWidget(allowedText);
    // Holds both the "Allowed" mark and the Allow button, as a step takes just one accessory;
    // refresh() shows one of the two.
    auto* screenAccessory = new QWidget;
    auto* screenRow = new QHBoxLayout(screenAccessory);
    screenRow->setContentsMargins(0, 0, 0, 0);
    screenRow->addWidget(m_allowed);
    screenRow->addWidget(m_allow);
    // Push buttons in a QDialog are auto-default: with the focus on one of these, Return would
    // press it instead of Get Started.
    m_allow->setAutoDefault(false);
    m_openSettings->setAutoDefault(false);

    auto* steps = new QVBoxLayout;
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(16);
    steps->addWidget(step(kSteps[0], nullptr, this));
    steps->addWidget(step(kSteps[1], screenAccessory, this));
    steps->addWidget(step(kSteps[2], m_openSettings, this));
    auto* stepsBox = new QWidget(this);
    stepsBox->setLayout(steps);
    stepsBox->setObjectName(QStringLiteral("steps"));
    stepsBox->setFixedWidth(kStepsWidth);
    // The row takes the window's inner width, which sets the window's own.
    auto* stepsRow = new QWidget(this);
    // 64 is the layout's left and right margins of 32 each; change them together.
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
    // The text relies on this format: it has a link tag and writes the ampersand as an entity.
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
    new WindowHook(this);
    refresh();
}

// Selects the tab before the window opens, so that it comes up on Shortcuts. If Launch holds no
// action, the tab is still changed and the program activated, but nothing is opened.
void WelcomeView::openSettings()
{
    SettingsTabs::shared().setTab(SettingsTab::shortcuts);
    App::activate();
    if (const Launch::OpenSettingsAction& open = Launch::openSettings())
        open();
}

// Reads the grant anew each time instead of keeping it, so the constructor and grantedChanged can
// share this function.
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
    // The size must be settled before centring, which depends on it, and both come before show(),
    // so that the window doesn't appear in one place and then jump.
    gWindow->adjustSize();
    Screens::centre(gWindow, gWindow->screen() ? gWindow->screen() : QGuiApplication::primaryScreen());
    App::activate();
    gWindow->show();
    // show() does nothing for a window that is already visible; these two calls bring it to the
    // front and give it the focus.
    gWindow->raise();
    gWindow->activateWindow();
}

// Null until the first show(); after that it returns the window even when it is closed.
WelcomeView* window()
{
    return gWindow;
}

// Works without a window too: the flag is written first and in any case, and only the closing is
// skipped.
void getStarted()
{
    Store::defaults().setValue(QLatin1String(kShownKey), true);
    if (gWindow)
        gWindow->close();
}

} // namespace Welcome
