/*
 * Checks that text stays readable and symbols are present in the welcome window, the settings
 * window and the menu, by reading the palettes and geometry of real widgets. Two helpers walk a
 * window's child widgets: one gathers the labels with too little contrast, the other the symbol
 * names. The appearance, the current settings tab and the recorder are shared by the whole
 * process, so a test sets what it needs before it measures, and the recorder goes back to idle
 * afterwards.
 */
#include "ShellTestSupport.h"

#include "app/panels/PanelButtonStyle.h"
#include "app/panels/SymbolView.h"
#include "app/panels/Tint.h"
#include "app/recording/Hotkeys.h"
#include "app/recording/Permissions.h"
#include "app/recording/ScreenRecorder.h"
#include "app/shell/App.h"
#include "app/shell/MenuView.h"
#include "app/shell/PermissionSettings.h"
#include "app/shell/SettingsTab.h"
#include "app/shell/SettingsView.h"
#include "app/shell/Updates.h"
#include "app/shell/Welcome.h"

#include <QApplication>
#include <QLabel>
#include <QTabBar>

namespace {

// Exactly 4.5 passes: the label walk reports only ratios below it, and the direct checks use
// EXPECT_GE.
constexpr double kLeast = 4.5;

// Every label the window shows whose text reads below 4.5 : 1 against the window colour it
// stands on, as "text (foreground on background)".
QStringList hardToRead(const QWidget& window)
{
    QStringList faults;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        // isVisibleTo asks whether the label would show if the window did, so labels under a
        // hidden child are skipped and a caller has to bring up each page it wants measured.
        // Disabled labels are not held to the ratio.
        if (!label->isVisibleTo(&window) || label->text().isEmpty() || !label->isEnabled())
            continue;
        const QPalette& palette = label->palette();
        // QLabel draws anchors in the palette's Link colour, not in its foreground role, so a
        // label with rich text is judged by the link colour as a whole. The search for an anchor
        // catches labels that leave the text format to be detected.
        const bool link = label->textFormat() == Qt::RichText || label->text().contains(QLatin1String("<a "));
        const QColor ink = palette.color(link ? QPalette::Link : label->foregroundRole());
        const QColor ground = palette.color(QPalette::Window);
        if (Tint::contrast(ink, ground) < kLeast)
            faults << QStringLiteral("%1 (%2 on %3)").arg(label->text(), ink.name(), ground.name());
    }
    return faults;
}

// Keeps the order findChildren yields, which the welcome test relies on when it compares the list
// with a fixed sequence.
QStringList symbolsIn(const QWidget& window)
{
    QStringList symbols;
    for (const SymbolView* view : window.findChildren<SymbolView*>())
        symbols << view->symbol();
    return symbols;
}

} // namespace

// Made while dark is in force, then switched both ways while open: every text keeps reading.
TEST(Look, WelcomeAndSettingsTextReadsInBothAppearancesAfterASwitchWhileOpen)
{
    App::setAppearance(App::Appearance::dark);
    Welcome::show();
    SettingsView::open();
    SettingsView* settings = SettingsView::current();
    ASSERT_TRUE(settings && Welcome::window());
    for (const App::Appearance appearance : {App::Appearance::light, App::Appearance::dark}) {
        App::setAppearance(appearance);
        // Lets queued events from the switch reach the widgets before their colours are read.
        QCoreApplication::processEvents();
        SCOPED_TRACE(appearance == App::Appearance::light ? "light" : "dark");
        // Joined into one string so that a failure prints the offending texts with their colours,
        // not just a count.
        EXPECT_EQ(hardToRead(*Welcome::window()).join("; ").toStdString(), "");
        for (SettingsTab tab : SettingsTab::allCases) {
            SettingsTabs::shared().setTab(tab);
            QCoreApplication::processEvents();
            EXPECT_EQ(hardToRead(*settings).join("; ").toStdString(), "") << tab.rawValue().toStdString();
        }
        // Both states of a permission, whichever the machine has.
        PermissionSettings* page = settings->permissions();
        for (Permissions::Kind kind : Permissions::allKinds) {
            // Measured without asking whether the label is visible, so the page need not be the
            // current one.
            const QLabel* state = page->state(kind);
            EXPECT_GE(Tint::contrast(state->palette().color(state->foregroundRole()),
                          state->palette().color(QPalette::Window)),
                kLeast)
                << state->text().toStdString();
        }
    }
    Welcome::window()->close();
    settings->close();
}

TEST(Look, MenuAndButtonTextReadsInBothAppearances)
{
    for (const App::Appearance appearance : {App::Appearance::light, App::Appearance::dark}) {
        App::setAppearance(appearance);
        const QPalette palette = QApplication::palette();
        const QColor window = palette.color(QPalette::Window);
        // The arguments are hovered and enabled. Only a row that is both has a background, so the
        // dereference below holds for this look alone; the plain row is measured against the
        // window colour instead.
        const MenuModel::RowLook hovered = MenuModel::rowLook(true, true, palette);
        EXPECT_GE(Tint::contrast(hovered.foreground, *hovered.background), kLeast) << "a highlighted row";
        EXPECT_GE(Tint::contrast(MenuModel::rowLook(false, true, palette).foreground, window), kLeast);
        EXPECT_GE(Tint::contrast(Tint::color(Tint::Role::secondary, palette), window), kLeast) << "shortcuts";
        EXPECT_GE(Tint::contrast(palette.color(QPalette::PlaceholderText), window), kLeast);
        for (const PanelButtonStyle& filled : {PanelButtonStyle::red(), PanelButtonStyle::accented()}) {
            EXPECT_GE(Tint::contrast(filled.foreground(palette), filled.background(palette)), kLeast)
                << "Stop, Delete Clip, Export…";
        }

        // The header exists only while recording or paused, so the phase is set before its text is
        // read. 12 is the elapsed time in seconds.
        ScreenRecorder::shared().preview(ScreenRecorder::Phase::recording, 12);
        MenuView menu(ScreenRecorder::shared(), HotkeyCenter::shared(), Updates::shared());
        QLabel* header = menu.headerText();
        EXPECT_TRUE(header->text().startsWith(QStringLiteral("Recording ")));
        EXPECT_GE(Tint::contrast(header->palette().color(header->foregroundRole()), window), kLeast);
        // The recorder outlives this menu; left in the recording phase it would change what later
        // tests find.
        ScreenRecorder::shared().preview(ScreenRecorder::Phase::idle, 0);
    }
}

TEST(Look, TheWelcomeStepsAndTheSettingsTabsShowTheirSymbols)
{
    Welcome::show();
    WelcomeView* welcome = Welcome::window();
    // Each step's symbol before its texts; "Allowed" with its check mark inside the second step.
    EXPECT_EQ(symbolsIn(*welcome),
        QStringList({"record.circle", "rectangle.dashed.badge.record", "checkmark.circle.fill", "command"}));
    // The same check mark is the third entry above, because findChildren also looks inside the
    // steps.
    EXPECT_EQ(symbolsIn(*welcome->allowed()), QStringList {"checkmark.circle.fill"});
    EXPECT_EQ(QString::fromLatin1(WelcomeView::kSteps[0].title),
        QStringLiteral("Quillcast lives in the system tray"));
    welcome->close();

    SettingsView::open();
    QTabBar* tabs = SettingsView::current()->tabBar();
    for (SettingsTab tab : SettingsTab::allCases) {
        EXPECT_FALSE(tabs->tabIcon(tab.index()).isNull()) << tab.rawValue().toStdString();
        // An icon can be non-null and still draw nothing, so a picture is asked for too.
        EXPECT_FALSE(tabs->tabIcon(tab.index()).pixmap(16, 16).toImage().isNull());
    }
    SettingsView::current()->close();
}

TEST(Look, EveryWelcomeTextLiesWithinTheWindowWhole)
{
    Welcome::show();
    WelcomeView* welcome = Welcome::window();
    QCoreApplication::processEvents();
    for (const QLabel* label : welcome->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(welcome) || label->text().isEmpty())
            continue;
        SCOPED_TRACE(label->text().toStdString());
        // In the welcome window's coordinates, then cut down by each parent below the window. A
        // label 200 wide in a parent with room for 150 ends up 150 wide here and fails the size
        // comparison.
        QRect shown(label->mapTo(welcome, QPoint(0, 0)), label->size());
        // What the parents leave visible of the label.
        for (const QWidget* parent = label->parentWidget(); parent != welcome;
             parent = parent->parentWidget())
            shown &= QRect(parent->mapTo(welcome, QPoint(0, 0)), parent->size());
        EXPECT_EQ(shown.size(), label->size()) << "cut by a parent";
        EXPECT_LE(shown.right(), welcome->width() - 32);
        // A wrapped label can lie inside its parents and still lose its last line if the layout
        // gave it too little height; heightForWidth tells what the text needs at the width it got.
        if (label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        }
    }
    welcome->close();
}
