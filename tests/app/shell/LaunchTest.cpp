/*
 * Checks what a launch does: how the self-test switch and APP_SNAPSHOT are read, which objects the
 * launch work creates, and how App keeps its appearance and activation policy. Cases that touch
 * launch state hand their body to inChild, which runs it in a death-test child and reports failed
 * expectations to the parent through the exit code. The two App cases run in the test process
 * itself, so what they set stays set for the cases after them.
 */
#include "ShellTestSupport.h"

#include "app/recording/Permissions.h"
#include "app/settings/Store.h"
#include "app/shell/App.h"
#include "app/shell/Launch.h"
#include "app/shell/Updates.h"
#include "app/shell/Welcome.h"

#include <QApplication>
#include <QPalette>
#include <QSettings>
#include <QStyle>

namespace {

// Launch state is made once per process: each case runs in a child of its own.
template <typename Body> void inChild(Body body)
{
    // Expectations that fail in the child are recorded only there, so they leave it as exit status
    // 1. The explicit exit is needed because a death-test statement that simply returns counts as
    // a failure. The empty pattern accepts any output on stderr.
    EXPECT_EXIT(
        {
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

TEST(Launch, SelfTestSwitchIsAnExactArgumentAnywhere)
{
    EXPECT_TRUE(Launch::selfTestRequested({"quillcast", "--selftest"}));
    EXPECT_TRUE(Launch::selfTestRequested({"quillcast", "-v", "--selftest", "x"}));
    EXPECT_FALSE(Launch::selfTestRequested({"quillcast", "--selftest=1"}));
    EXPECT_FALSE(Launch::selfTestRequested({"quillcast", "--SELFTEST"}));
    EXPECT_FALSE(Launch::selfTestRequested({}));
}

TEST(Launch, FirstRunKeepsTheActionAndStartsTheSnapshot)
{
    inChild([] {
        qputenv("APP_SNAPSHOT", "/tmp/snapshots");
        int snapshots = 0;
        int opened = 0;
        // The hook must be in place before run. It gets the action passed to run, so calling it
        // raises `opened` to 1 inside that call.
        Launch::developerModes().runSnapshot = [&](Launch::OpenSettingsAction open) {
            ++snapshots;
            open();
        };
        EXPECT_FALSE(Launch::done());
        Launch::run([&] { ++opened; });
        EXPECT_TRUE(Launch::done());
        EXPECT_EQ(snapshots, 1);
        EXPECT_EQ(opened, 1);
        // A second showing of the icon starts nothing and keeps the first action.
        Launch::run([] { std::abort(); });
        EXPECT_EQ(snapshots, 1);
        // The kept action is still the first lambda, so `opened` goes from 1 to 2. Had the second
        // one replaced it, abort would end the child and fail the case.
        Launch::openSettings()();
        EXPECT_EQ(opened, 2);
    });
}

TEST(Launch, AnEmptySnapshotVariableMeansNormalMode)
{
    inChild([] {
        qputenv("APP_SNAPSHOT", "");
        bool snapshot = false;
        Launch::developerModes().runSnapshot = [&](Launch::OpenSettingsAction) { snapshot = true; };
        Launch::run([] {});
        EXPECT_FALSE(snapshot);
        // The settings action is kept in normal mode as well, not just handed to the snapshot
        // hook.
        EXPECT_TRUE(Launch::openSettings() != nullptr);
    });
}

TEST(Launch, NormalLaunchWorkStartsEverythingAndWelcomesUntilGetStarted)
{
    inChild([] {
        AppDelegate::applicationDidFinishLaunching();
        // The timer and the checker stand as evidence that each service was started; both stay
        // null in snapshot mode.
        EXPECT_NE(Permissions::shared().timer(), nullptr);
        EXPECT_NE(Updates::shared().checker(), nullptr);
        ASSERT_NE(Welcome::window(), nullptr);
        EXPECT_TRUE(Welcome::window()->isVisible());
        // The exit code is passed through: 3 goes in and 3 comes out.
        EXPECT_EQ(AppDelegate::applicationWillTerminate(3), 3);
    });
    inChild([] {
        // The welcome depends on a stored flag, which has to be set before the launch work reads
        // it.
        Store::defaults().setValue(QLatin1String(Welcome::kShownKey), true);
        Store::defaults().sync();
        AppDelegate::applicationDidFinishLaunching();
        EXPECT_EQ(Welcome::window(), nullptr);
    });
}

TEST(Launch, SnapshotModeDoesNoLaunchWork)
{
    inChild([] {
        qputenv("APP_SNAPSHOT", "/tmp/snapshots");
        AppDelegate::applicationDidFinishLaunching();
        EXPECT_EQ(Permissions::shared().timer(), nullptr);
        EXPECT_EQ(Updates::shared().checker(), nullptr);
        EXPECT_EQ(Welcome::window(), nullptr);
    });
}

TEST(App, SwitchesBetweenALightAndADarkAppearance)
{
    App::setAppearance(App::Appearance::dark);
    EXPECT_EQ(App::appearance(), App::Appearance::dark);
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    const QPalette dark = QApplication::palette();
    // Lightness runs from 0 to 255. The bounds allow for other shades but still keep text and
    // window more than 100 apart.
    EXPECT_LT(dark.color(QPalette::Window).lightness(), 80);
    EXPECT_GT(dark.color(QPalette::WindowText).lightness(), 180);

    App::setAppearance(App::Appearance::light);
    const QPalette light = QApplication::palette();
    EXPECT_GT(light.color(QPalette::Window).lightness(), 180);
    EXPECT_LT(light.color(QPalette::WindowText).lightness(), 80);
}

TEST(App, TheActivationPolicyIsKeptAsAValue)
{
    EXPECT_EQ(App::activationPolicy(), App::ActivationPolicy::accessory);
    App::setActivationPolicy(App::ActivationPolicy::regular);
    EXPECT_EQ(App::activationPolicy(), App::ActivationPolicy::regular);
    // Puts back the value this case expects at its start, since the policy is shared by the whole
    // process.
    App::setActivationPolicy(App::ActivationPolicy::accessory);
}
