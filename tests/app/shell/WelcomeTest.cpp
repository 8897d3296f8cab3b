/*
 * Drives the welcome window through its static entry points and its buttons, checking layout,
 * reuse, the screen permission step, the way into settings and the stored flag. The tests act on
 * state shared across the process: the window, the selected settings tab, the launch state and the
 * defaults store. Several therefore assert their starting point first.
 */
#include "ShellTestSupport.h"

#include "app/recording/Permissions.h"
#include "app/settings/Store.h"
#include "app/shell/Launch.h"
#include "app/shell/SettingsTab.h"
#include "app/shell/Welcome.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace {

bool shownFlag()
{
    return Store::defaults().value(QLatin1String(Welcome::kShownKey), false).toBool();
}

} // namespace

TEST(Welcome, OneWindowReusedAndCentred)
{
    Welcome::show();
    WelcomeView* window = Welcome::window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Welcome to Quillcast"));
    EXPECT_EQ(window->width(), WelcomeView::kWidth);
    const QWidget* steps = window->findChild<QWidget*>(QStringLiteral("steps"));
    ASSERT_NE(steps, nullptr);
    EXPECT_EQ(steps->width(), 440);
    EXPECT_EQ(steps->mapTo(window, QPoint(0, 0)).x(), 32) << "on the leading edge";
    window->close();
    EXPECT_FALSE(window->isVisible());
    // Merely closing the window does not count as having finished with it, so the flag stays
    // unset.
    EXPECT_FALSE(shownFlag());
    // Moved off centre so that the next show() has to centre it again. The same widget must come
    // back, as close() only hides it.
    window->move(0, 0);
    Welcome::show();
    EXPECT_EQ(Welcome::window(), window);
    EXPECT_TRUE(window->isVisible());
    const QRect screen = window->screen()->availableGeometry();
    // Integer centres can be off by one when sizes differ in parity, so one pixel in total is
    // tolerated.
    EXPECT_LE((window->frameGeometry().center() - screen.center()).manhattanLength(), 1);
    window->close();
}

TEST(Welcome, ScreenStepFollowsThePermission)
{
    Welcome::show();
    WelcomeView* window = Welcome::window();
    // Brings the permission state up to date, so the window and the expected value rest on the
    // same answer.
    Permissions::shared().refresh();
    const bool granted = Permissions::shared().isGranted(Permissions::Kind::screen);
    EXPECT_EQ(window->allowed()->isVisible(), granted);
    EXPECT_EQ(window->allowButton()->isVisible(), !granted);
    window->close();
}

TEST(Welcome, OpenSettingsSelectsShortcutsAndOpensOnlyOnceTheActionIsKnown)
{
    Welcome::show();
    SettingsTabs::shared().setTab(SettingsTab::video);
    // Before Launch::run() the click can only select the tab; the window stays open.
    ASSERT_FALSE(Launch::done());
    Welcome::window()->openSettingsButton()->click();
    EXPECT_EQ(SettingsTabs::shared().tab(), SettingsTab::shortcuts);
    EXPECT_TRUE(Welcome::window()->isVisible());

    int opened = 0;
    Launch::run([&] { ++opened; });
    // Reset, so that the shortcuts tab seen below must come from the second click.
    SettingsTabs::shared().setTab(SettingsTab::video);
    Welcome::window()->openSettingsButton()->click();
    // Exactly one: the click made before the action was known is not replayed.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(SettingsTabs::shared().tab(), SettingsTab::shortcuts);
    EXPECT_TRUE(Welcome::window()->isVisible());
    Welcome::window()->close();
}

TEST(Welcome, ReturnMeansGetStartedAndTheFlagKeepsItAway)
{
    Welcome::show();
    WelcomeView* window = Welcome::window();
    ASSERT_FALSE(shownFlag());
    // The key goes to the window itself, not to a button, and both effects must be complete when
    // keyClick returns.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(shownFlag());
    EXPECT_FALSE(window->isVisible());
}
