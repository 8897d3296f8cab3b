/*
 * Tests the settings window and its pages against the shared objects behind them: the recorder's
 * options, Permissions, Updates and the login item. Pages are driven as a user would drive them,
 * by clicks and combo box signals, and then checked in two places, the object in memory and what
 * was stored. PageTest supports this with a marker in the store, which any save replaces. The
 * window cases follow the shared tab, which outlives the window, so they put it back at the end.
 */
#include "ShellTestSupport.h"

#include "app/recording/Permissions.h"
#include "app/recording/ScreenRecorder.h"
#include "app/settings/Store.h"
#include "app/shell/AudioSettings.h"
#include "app/shell/FitsContent.h"
#include "app/shell/GeneralSettings.h"
#include "app/shell/PermissionSettings.h"
#include "app/shell/SettingsView.h"
#include "app/shell/Updates.h"
#include "app/shell/VideoSettings.h"
#include "platform/capture/AudioDevices.h"
#include "platform/desktop/LoginItem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

ScreenRecorder& recorder()
{
    return ScreenRecorder::shared();
}

// What the store holds under "options".
QByteArray stored()
{
    return Store::defaults().value(QStringLiteral("options")).toByteArray();
}

// Each case starts from the default options, with the store marked so that a save shows.
class PageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The options are reset before the marker is written; in the other order, a save made by
        // the reset could replace the marker.
        recorder().setOptions(RecordingOptions());
        Store::defaults().setValue(QStringLiteral("options"), QByteArray("marker"));
    }

    // Runs `change` and tells whether the options were saved with exactly `expected`.
    template <typename Change> void expectWrites(Change change, const RecordingOptions& expected)
    {
        // The marker is written again right before the change, so a save from an earlier step
        // can't pass for this one.
        Store::defaults().setValue(QStringLiteral("options"), QByteArray("marker"));
        change();
        // The whole set of options is compared, in memory and as stored bytes, so a change that
        // also touched another field fails too.
        EXPECT_EQ(recorder().options(), expected);
        EXPECT_EQ(stored(), QByteArray::fromStdString(expected.encode()));
    }

    // Runs `change` and requires silence: no optionsChanged signal and an untouched marker. Saving
    // the same options again would fail as well, since it replaces the marker.
    template <typename Change> void expectNoWrite(Change change)
    {
        Store::defaults().setValue(QStringLiteral("options"), QByteArray("marker"));
        QSignalSpy notices(&recorder(), &ScreenRecorder::optionsChanged);
        change();
        EXPECT_EQ(notices.count(), 0);
        EXPECT_EQ(stored(), "marker");
    }
};

using VideoPage = PageTest;
using AudioPage = PageTest;

} // namespace

TEST(SettingsTab, FromRawValueIsExact)
{
    EXPECT_EQ(SettingsTab::fromRawValue("video"), SettingsTab::video);
    EXPECT_EQ(SettingsTab::fromRawValue("permissions"), SettingsTab::permissions);
    EXPECT_FALSE(SettingsTab::fromRawValue("Video"));
    EXPECT_FALSE(SettingsTab::fromRawValue(""));
    // The order matters beyond the titles: the tab bar uses the same positions, so video is 2 and
    // permissions is 4.
    QStringList titles;
    for (SettingsTab tab : SettingsTab::allCases)
        titles << tab.title();
    EXPECT_EQ(titles, QStringList({"General", "Shortcuts", "Video", "Audio", "Permissions"}));
}

TEST(SettingsWindow, FollowsTheSharedTabBothWaysAndTakesTheSizeOfThePageShown)
{
    SettingsTabs& tabs = SettingsTabs::shared();
    EXPECT_EQ(tabs.tab(), SettingsTab::general);
    QSignalSpy changes(&tabs, &SettingsTabs::tabChanged);
    tabs.setTab(SettingsTab::general);
    // Setting the tab that is already current sends no signal. The window both listens to the
    // shared tab and sets it, so this keeps one change from being reported twice.
    EXPECT_EQ(changes.count(), 0);

    SettingsView::open();
    SettingsView* window = SettingsView::current();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // The type bits must be exactly Window, so a dialog or a tool window would fail here.
    EXPECT_EQ(window->windowFlags() & Qt::WindowType_Mask, Qt::Window);
    EXPECT_EQ(window->tabBar()->currentIndex(), 0);

    tabs.setTab(SettingsTab::video);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(window->tabBar()->currentIndex(), 2);
    // The window takes its new size through the event loop, so the height is read only after the
    // events are served.
    QCoreApplication::processEvents();
    const int videoHeight = window->height();

    // Now the other direction: the bar moves the shared tab. The count goes from 1 to 2 and no
    // further, so the change isn't echoed back as a second signal.
    window->tabBar()->setCurrentIndex(4);
    EXPECT_EQ(tabs.tab(), SettingsTab::permissions);
    EXPECT_EQ(changes.count(), 2);
    QCoreApplication::processEvents();
    EXPECT_LT(window->height(), videoHeight);
    // Each page is as tall as its content, up to the limit, and 520 wide.
    for (SettingsTab tab : SettingsTab::allCases) {
        FitsContent* page = window->page(tab);
        EXPECT_EQ(page->max(), 640);
        // The height is optional, so it must be known to exist before it is read below.
        ASSERT_TRUE(page->height().has_value());
        EXPECT_EQ(*page->height(), page->widget()->sizeHint().height());
        EXPECT_EQ(page->sizeHint().width(), 520);
    }
    // The page shown sits with even margins in the window.
    const QWidget* shown = window->page(SettingsTab::permissions);
    const int left = shown->mapTo(window, QPoint(0, 0)).x();
    // What is left of the window's width to the right of the page must equal the left margin.
    // Positions are mapped to the window because the page is nested inside the tab widget.
    EXPECT_EQ(window->width() - left - shown->width(), left);

    // Closing keeps the tab; opening again shows it, on the same window, centred on the screen
    // with the pointer.
    window->close();
    // Moved to the corner so that opening has to centre the window again; otherwise the old
    // position could pass the check.
    window->move(0, 0);
    SettingsView::open();
    EXPECT_EQ(SettingsView::current(), window);
    EXPECT_EQ(window->tabBar()->currentIndex(), 4);
    const QRect screen = QGuiApplication::screenAt(QCursor::pos())->availableGeometry();
    // One pixel of distance is allowed because centres of even sizes are rounded. The frame is
    // measured, so window decorations count.
    EXPECT_LE((window->frameGeometry().center() - screen.center()).manhattanLength(), 1);
    window->close();
    // The shared tab lives as long as the process, so the first tab is put back for later cases.
    tabs.setTab(SettingsTab::general);
}

TEST_F(VideoPage, ShowsTheDefaultsAndWritesEachFieldOnlyWhenItChanges)
{
    VideoSettings page(recorder());
    EXPECT_EQ(page.frameRate()->currentText(), QStringLiteral("30 fps"));
    EXPECT_EQ(page.format()->currentText(), QStringLiteral("H.264"));
    EXPECT_EQ(page.format()->count(), 2);
    EXPECT_TRUE(page.showsPointer()->isChecked());
    EXPECT_FALSE(page.showsClicks()->isChecked());
    EXPECT_TRUE(page.countdown()->isChecked());
    EXPECT_FALSE(page.camera()->isChecked());
    EXPECT_EQ(page.bubbleSize()->currentText(), QStringLiteral("Medium"));
    // The bubble size can be chosen only while the camera is on.
    EXPECT_FALSE(page.bubbleSize()->isEnabled());
    EXPECT_EQ(page.folderName()->text(),
        QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)).dirName());

    // This object collects the changes: every step adds one field to those before it, so each
    // comparison also proves that earlier choices were kept.
    RecordingOptions expected;
    expected.fps = 60;
    // Emitting activated stands for a user's choice of that entry, but does not itself move the
    // box's current index. What the box shows afterwards must come from the options.
    expectWrites([&] { page.frameRate()->activated(2); }, expected);
    // Choosing the value already in force counts as no change: nothing is saved and nobody is
    // notified.
    expectNoWrite([&] { page.frameRate()->activated(2); });
    expected.codec = Codec::hevc;
    expectWrites([&] { page.format()->activated(1); }, expected);
    expected.showsPointer = false;
    expectWrites([&] { page.showsPointer()->click(); }, expected);
    expected.showsClicks = true;
    expectWrites([&] { page.showsClicks()->click(); }, expected);
    expected.countdown = false;
    expectWrites([&] { page.countdown()->click(); }, expected);
    expected.camera = true;
    expectWrites([&] { page.camera()->click(); }, expected);
    EXPECT_TRUE(page.bubbleSize()->isEnabled());
    expected.bubbleDiameter = 300;
    expectWrites([&] { page.bubbleSize()->activated(2); }, expected);
    expected.camera = false;
    expectWrites([&] { page.camera()->click(); }, expected);
    EXPECT_FALSE(page.bubbleSize()->isEnabled());
    // Turning the camera off disables the picker but keeps the diameter of 300, so it still reads
    // Large.
    EXPECT_EQ(page.bubbleSize()->currentText(), QStringLiteral("Large"));
}

TEST_F(VideoPage, ACustomDiameterShowsAsCustomUntilAPresetIsChosen)
{
    VideoSettings page(recorder());
    // The change comes from outside the page, which has to follow it. As 233 matches no preset, a
    // fourth entry appears at index 3.
    recorder().updateOptions([](RecordingOptions& options) { options.bubbleDiameter = 233; });
    ASSERT_EQ(page.bubbleSize()->count(), 4);
    EXPECT_EQ(page.bubbleSize()->currentText(), QStringLiteral("Custom"));
    // Custom only describes the current diameter and has no value of its own, so choosing it must
    // not write anything.
    expectNoWrite([&] { page.bubbleSize()->activated(3); });
    // Starts from the current options, not the defaults, so that the one expected difference is
    // the diameter going from 233 to 140.
    RecordingOptions expected = recorder().options();
    expected.bubbleDiameter = 140;
    expectWrites([&] { page.bubbleSize()->activated(0); }, expected);
    EXPECT_EQ(page.bubbleSize()->count(), 3);
    EXPECT_EQ(page.bubbleSize()->currentText(), QStringLiteral("Small"));
}

TEST_F(VideoPage, TheFolderRowAndTheChooser)
{
    VideoSettings page(recorder());
    QTemporaryDir chosen;
    QString startedIn;
    std::optional<QString> answer;
    // Replaces the folder dialog, which would block the test. The lambda captures by reference, so
    // `answer` can be changed later and `startedIn` shows what the page proposed. An empty answer
    // means cancelled.
    page.setFolderChooser([&](const QString& start) {
        startedIn = start;
        return answer;
    });
    // Cancelled: nothing changes.
    expectNoWrite([&] { page.chooseFolder(); });
    // With no folder stored, the chooser starts at the desktop folder.
    EXPECT_EQ(startedIn, QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));

    answer = chosen.path();
    RecordingOptions expected;
    expected.folderPath = chosen.path().toStdString();
    expectWrites([&] { page.chooseFolder(); }, expected);
    EXPECT_EQ(page.folderName()->text(), QDir(chosen.path()).dirName());

    // A folder that has gone is still named and still the chooser's start.
    recorder().updateOptions([](RecordingOptions& options) { options.folderPath = "/no/such/Movies"; });
    // The name is taken from the last part of the path, so the folder doesn't have to exist.
    EXPECT_EQ(page.folderName()->text(), QStringLiteral("Movies"));
    // The answer is still the folder chosen before, so this call also stores that one again; only
    // the start folder matters here.
    page.chooseFolder();
    EXPECT_EQ(startedIn, QStringLiteral("/no/such/Movies"));

    // The test folder wins over the stored one.
    QTemporaryDir test;
    qputenv("APP_STORE", QFile::encodeName(test.path()));
    // Setting an environment variable notifies nobody, so an update that changes no field gives
    // the page a reason to look again.
    recorder().updateOptions([](RecordingOptions&) {});
    EXPECT_EQ(page.folderName()->text(), QDir(test.path()).dirName());
    EXPECT_EQ(page.currentFolder(), test.path());
    // Must be cleared, because the temporary folder goes away with this case while the environment
    // stays for the next ones.
    qunsetenv("APP_STORE");
}

TEST_F(AudioPage, WritesEachFieldAndListsTheServersInputs)
{
    AudioSettings page(recorder());
    EXPECT_TRUE(page.systemAudio()->isChecked());
    EXPECT_FALSE(page.microphone()->isChecked());
    EXPECT_FALSE(page.microphonePicker()->isEnabled());
    EXPECT_EQ(page.microphonePicker()->currentText(), QStringLiteral("System Default"));

    RecordingOptions expected;
    expected.systemAudio = false;
    expectWrites([&] { page.systemAudio()->click(); }, expected);
    expected.microphone = true;
    expectWrites([&] { page.microphone()->click(); }, expected);
    EXPECT_TRUE(page.microphonePicker()->isEnabled());

    // The spy is attached before the page is shown, so a signal sent early can't be missed.
    QSignalSpy found(&page, &AudioSettings::microphonesFound);
    page.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return found.count() > 0; }, 5000));
    // The case asks the audio server itself and compares the answers. With no server the expected
    // list is empty, but microphonesFound must still have come.
    const std::optional<capture::AudioServer> server = capture::queryAudioServer();
    const std::vector<capture::AudioDevice> inputs
        = server ? server->microphones() : std::vector<capture::AudioDevice> {};
    ASSERT_EQ(page.microphones().size(), inputs.size());
    // One entry more than there are inputs: System Default holds index 0, so input i stands at i +
    // 1.
    ASSERT_EQ(page.microphonePicker()->count(), static_cast<int>(inputs.size()) + 1);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // Monitor sources carry the sound of an output, so they must not be offered as
        // microphones.
        EXPECT_FALSE(page.microphones()[i].monitor);
        EXPECT_EQ(page.microphonePicker()->itemText(static_cast<int>(i) + 1), inputs[i].description);
    }
    if (!inputs.empty()) {
        // The list shows the description, but the options store the device name.
        expected.microphoneID = inputs[0].name.toStdString();
        expectWrites([&] { page.microphonePicker()->activated(1); }, expected);
        // An empty ID stands for the system default, so choosing entry 0 removes the stored name.
        expected.microphoneID.reset();
        expectWrites([&] { page.microphonePicker()->activated(0); }, expected);
    }

    // A stored microphone that is not connected selects nothing and stays stored.
    recorder().updateOptions([](RecordingOptions& options) { options.microphoneID = "unplugged"; });
    EXPECT_EQ(page.microphonePicker()->currentIndex(), -1);
    EXPECT_EQ(recorder().options().microphoneID, std::optional<std::string>("unplugged"));
}

TEST(PermissionsPage, ShowsEachKindAsPermissionsHasIt)
{
    Permissions& permissions = Permissions::shared();
    PermissionSettings page(permissions);
    page.show();
    for (Permissions::Kind kind : Permissions::allKinds) {
        const QString text = page.state(kind)->text();
        // The expected word comes from Permissions itself, so the case holds whatever the machine
        // running it grants.
        EXPECT_TRUE(text.endsWith(permissions.isGranted(kind) ? QStringLiteral("On") : QStringLiteral("Off")))
            << text.toStdString();
    }
    EXPECT_EQ(PermissionSettings::title(Permissions::Kind::screen), QStringLiteral("Screen Recording"));
}

TEST(PermissionsPage, EachRowShowsItsTitleAndBelowItTheWholeDescription)
{
    PermissionSettings page(Permissions::shared());
    page.show();
    QCoreApplication::processEvents();
    // Finds a label by its exact text and gives null when there is none, which the assertion below
    // catches before the pointers are used.
    const auto labelWithText = [&](const QString& text) -> QLabel* {
        for (QLabel* label : page.findChildren<QLabel*>()) {
            if (label->text() == text)
                return label;
        }
        return nullptr;
    };
    // Gives a widget's rectangle in the page's coordinates, so labels with different parents can
    // be compared.
    const auto frame
        = [&](const QWidget* widget) { return QRect(widget->mapTo(&page, QPoint(0, 0)), widget->size()); };
    for (Permissions::Kind kind : Permissions::allKinds) {
        SCOPED_TRACE(PermissionSettings::title(kind).toStdString());
        const QLabel* title = labelWithText(PermissionSettings::title(kind));
        const QLabel* description = labelWithText(PermissionSettings::description(kind));
        ASSERT_TRUE(title && description);
        EXPECT_GE(frame(description).top(), frame(title).bottom()) << "below the title, never over it";
        EXPECT_EQ(frame(description).left(), frame(title).left());
        // A wrapped text needs more height the narrower it is, so the need is worked out for the
        // width the label really got.
        EXPECT_GE(description->height(), description->heightForWidth(description->width())) << "not clipped";
        EXPECT_LT(frame(description).right(), frame(page.state(kind)).left()) << "beside the state";
    }
}

TEST(GeneralPage, LoginItemFollowsTheToggleAndAFailureStaysInView)
{
    const QString entry = desktop::LoginItem::file();
    // Checked before the first click, because the clicks below create and delete this entry and
    // must not reach the user's own autostart folder.
    ASSERT_TRUE(entry.startsWith(TemporaryConfig::path()));
    GeneralSettings page(Updates::shared());
    // The path contains a space, so registering has to cope with one.
    page.setExecutable(QStringLiteral("/opt/Quill cast/bin/quillcast"));
    EXPECT_FALSE(page.launchAtLogin());

    page.launchAtLoginToggle()->click();
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_EQ(desktop::LoginItem::status(), desktop::LoginItem::Status::enabled);
    EXPECT_FALSE(page.loginError());

    page.launchAtLoginToggle()->click();
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(page.launchAtLogin());

    // A file where the autostart folder belongs: registering fails.
    const QString folder = QFileInfo(entry).absolutePath();
    // The folder is replaced by a plain file of the same name, so no entry can be created below
    // it.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    page.launchAtLoginToggle()->click();
    ASSERT_TRUE(page.loginError());
    EXPECT_FALSE(page.loginError()->isEmpty());
    EXPECT_FALSE(page.loginErrorLabel()->isHidden());
    // The toggle shows the real state, and setting it back is no new attempt that clears the error.
    EXPECT_FALSE(page.launchAtLogin());
    EXPECT_TRUE(page.loginError());

    // Another tab and back keeps the error; closing and opening the window forgets it.
    QTabWidget window;
    // Adding the page makes the tab widget its parent, although the page is a local object. It has
    // to be taken out again before the case ends.
    window.addTab(&page, "General");
    window.addTab(new QWidget, "Other");
    window.show();
    window.setCurrentIndex(1);
    window.setCurrentIndex(0);
    EXPECT_TRUE(page.loginError());
    window.hide();
    window.show();
    // The page is hidden both when the tab changes and when the window closes; only the second may
    // clear the error.
    EXPECT_FALSE(page.loginError());
    EXPECT_TRUE(page.loginErrorLabel()->isHidden());
    window.hide();
    window.removeTab(0);
    // The tab widget is destroyed before the page and deletes its children. removeTab alone
    // doesn't settle the parent, so it is cleared here to keep the page from being deleted twice.
    page.setParent(nullptr);
    // The blocker is still in place, so this brings the error back for the last part.
    page.launchAtLoginToggle()->click();
    ASSERT_TRUE(page.loginError());

    // The next successful change removes the text.
    ASSERT_TRUE(QFile::remove(folder));
    // With the blocker gone, registering has to create the autostart folder itself, because it was
    // removed above.
    page.launchAtLoginToggle()->click();
    EXPECT_FALSE(page.loginError());
    EXPECT_TRUE(page.loginErrorLabel()->isHidden());
    EXPECT_TRUE(page.launchAtLogin());
    // Removes the entry, so later cases find the login item off again.
    desktop::LoginItem::unregister();
}

TEST(GeneralPage, UpdateControlsStayInertWithoutAnUpdater)
{
    // The case depends on there being no checker in this process. The launch cases do create one,
    // but in child processes.
    ASSERT_EQ(Updates::shared().checker(), nullptr);
    GeneralSettings page(Updates::shared());
    EXPECT_FALSE(page.checkNowButton()->isEnabled());
    page.automaticToggle()->click();
    // The click flips the box, and without a checker the page has to set it back to the real
    // state.
    EXPECT_FALSE(page.automaticToggle()->isChecked());
    EXPECT_FALSE(Updates::shared().automaticallyChecks());
    EXPECT_EQ(page.versionLabel()->text(), QStringLiteral("Version ") + Updates::currentVersion());

    page.betaToggle()->click();
    // The beta choice doesn't need a checker. The second click puts it back, because Updates is
    // shared.
    EXPECT_TRUE(Updates::shared().beta());
    page.betaToggle()->click();
    EXPECT_FALSE(Updates::shared().beta());
}
