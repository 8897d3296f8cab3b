/*
 * Checks how recording options are kept in the settings store, what a damaged or partial record
 * loads as, and how APP_STORE redirects the store. The test process prepares and inspects the ini
 * files with its own QSettings, while the calls to Store run in child processes. Environment
 * variables are set before a child starts, because the store is chosen once in each process and
 * the child inherits them. Two children in a row stand for two runs of the program, with only the
 * files in common.
 */
#include "app/settings/Store.h"
#include "kit/RecordingOptions.h"
#include "support/IsolatedSettings.h"

#include <cmath>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSettings>

namespace {

// The store is chosen once per process, so every case runs its use of the
// store in a child process of its own.
class StoreTest : public IsolatedSettingsTest {
protected:
    // The file that takes the options while APP_STORE is set, in the same folder as the standard
    // one.
    QString suiteFile() const
    {
        return m_home.filePath(QStringLiteral("quillcast/de.brookandlantern.quillcast.test.ini"));
    }

    static QVariant storedValue(const QString& file, const QString& key)
    {
        // A missing key gives an invalid QVariant, which the callers use to show that nothing was
        // written under it.
        return QSettings(file, QSettings::IniFormat).value(key);
    }

    static void store(const QString& file, const QString& key, const QVariant& value)
    {
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(key, value);
        // Written out at once, as the file is read back as raw bytes or by another process right
        // after this.
        settings.sync();
    }

    // Builds the same value on each call, so separate processes can compare against it without
    // passing anything between them. Being static, it can be called from lambdas that capture
    // nothing.
    static RecordingOptions changedOptions()
    {
        RecordingOptions options;
        options.fps = 60;
        options.codec = Codec::hevc;
        options.microphone = true;
        options.microphoneID = "alsa_input.usb-mic";
        options.bubbleFrame = Rect(10, 20, 200, 200);
        options.folderPath = "/home/someone/Movies";
        return options;
    }
};

} // namespace

TEST_F(StoreTest, SavedOptionsLoadAgainInALaterProcess)
{
    runInChildProcess([] {
        Store::save(changedOptions());
        EXPECT_EQ(Store::loadOptions(), changedOptions());
    });
    // Stored as data in the standard store, where the next run finds it.
    EXPECT_EQ(storedValue(standardFile(), QStringLiteral("options")).typeId(), QMetaType::QByteArray);
    // A new process has nothing in memory from the first one, so the options can only come from
    // the file.
    runInChildProcess([] { EXPECT_EQ(Store::loadOptions(), changedOptions()); });
}

TEST_F(StoreTest, MissingOrInvalidRecordLoadsAsDefaultsAndStaysUntouched)
{
    struct Case {
        const char* name;
        QVariant value;
    };
    // Each value is rejected as a whole. The record with fps 60 and a number for showsPointer
    // loads with the default fps, not with 60 and one repaired field.
    const Case cases[] = {
        {"text instead of data", QStringLiteral("{\"fps\":60}")},
        {"a number", 60},
        {"data that is not JSON", QByteArray("not json at all")},
        {"JSON that is not an object", QByteArray("[60]")},
        {"one value of the wrong type", QByteArray("{\"fps\":60,\"showsPointer\":1}")},
        {"an unknown codec", QByteArray("{\"fps\":60,\"codec\":\"vp9\"}")},
        {"empty data", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from an empty store, so nothing of the previous value is left in the
        // file.
        QFile::remove(standardFile());
        store(standardFile(), QStringLiteral("options"), c.value);
        QFile file(standardFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The raw bytes are kept, so that even a rewrite with equal meaning would be noticed.
        const QByteArray before = file.readAll();
        file.close();

        runInChildProcess([] { EXPECT_EQ(Store::loadOptions(), RecordingOptions()); });

        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
    }
    // With no file at all, loading gives the defaults too, and it must not create the file.
    QFile::remove(standardFile());
    runInChildProcess([] { EXPECT_EQ(Store::loadOptions(), RecordingOptions()); });
    EXPECT_FALSE(QFile::exists(standardFile()));
}

TEST_F(StoreTest, RecordMissingSomeKeysKeepsTheStoredOnes)
{
    // Unlike a value of the wrong type, an absent key does not spoil the record: fps 24 and the
    // camera are kept and the rest are defaults.
    store(standardFile(), QStringLiteral("options"), QByteArray("{\"fps\":24,\"camera\":true}"));
    runInChildProcess([] {
        RecordingOptions expected;
        expected.fps = 24;
        expected.camera = true;
        EXPECT_EQ(Store::loadOptions(), expected);
    });
}

TEST_F(StoreTest, WithoutAppStoreEverythingLivesInTheStandardStore)
{
    // nullptr stands for a variable that is not set. It has to come first, because the loop sets
    // the variable but never removes it.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(value ? "empty" : "unset");
        if (value)
            qputenv("APP_STORE", value);
        runInChildProcess([] {
            EXPECT_EQ(Store::testFolder(), std::nullopt);
            EXPECT_FALSE(Store::isOverridden());
            // Compares addresses: without an override both names give one and the same store
            // object.
            EXPECT_EQ(&Store::defaults(), &Store::standard());
            EXPECT_EQ(Store::defaults().fileName(),
                QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
                    .filePath(QStringLiteral("quillcast/quillcast.ini")));
        });
    }
}

TEST_F(StoreTest, AppStoreMovesSettingsToTheTestSuiteButNotTheBetaChoice)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    qputenv("APP_STORE", "runs/one/two");
    // The current directory is changed inside the child only, so the test process stays where it
    // was.
    runInChildProcess([&] {
        // A relative folder is taken from the current directory.
        QDir::setCurrent(work.path());
        const std::filesystem::path expected = (work.path() + QStringLiteral("/runs/one/two")).toStdString();
        EXPECT_EQ(Store::testFolder(), expected);
        EXPECT_TRUE(Store::isOverridden());

        Store::save(changedOptions());
        // Written to the standard store directly, which stays reachable while the options go to
        // the test suite's file.
        Store::standard().setValue(QStringLiteral("updates.beta"), true);

        // Naming the folder makes nothing there (a save makes the folder it saves to), so a mode
        // that refuses the folder leaves no trace of it.
        EXPECT_FALSE(std::filesystem::exists(work.filePath(QStringLiteral("runs")).toStdString()));
    });
    // The options must be in the suite file only and the beta choice in the standard file only, so
    // each key is looked up in both.
    EXPECT_EQ(storedValue(suiteFile(), QStringLiteral("options")).typeId(), QMetaType::QByteArray);
    EXPECT_FALSE(storedValue(suiteFile(), QStringLiteral("updates.beta")).isValid());
    EXPECT_FALSE(storedValue(standardFile(), QStringLiteral("options")).isValid());
    EXPECT_TRUE(storedValue(standardFile(), QStringLiteral("updates.beta")).toBool());
    // This child does not change its directory, so the relative folder now means another place.
    // The options load all the same, as the suite file does not lie in that folder.
    runInChildProcess([] { EXPECT_EQ(Store::loadOptions(), changedOptions()); });
}

TEST_F(StoreTest, AppStoreThatCannotBeCreatedIsStillTheTestFolder)
{
    // No folder can be made below a regular file, so creating this path is sure to fail.
    const QString plainFile = m_home.filePath(QStringLiteral("plain"));
    QFile file(plainFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString below = plainFile + QStringLiteral("/runs");
    qputenv("APP_STORE", QFile::encodeName(below));
    runInChildProcess([&] {
        EXPECT_EQ(Store::testFolder(), std::filesystem::path(below.toStdString()));
        EXPECT_TRUE(Store::isOverridden());
        // The settings still go to the suite file. Falling back to the standard store would mix
        // test values with the user's own.
        EXPECT_EQ(Store::defaults().fileName(),
            QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
                .filePath(QStringLiteral("quillcast/de.brookandlantern.quillcast.test.ini")));
    });
}

TEST_F(StoreTest, RecordThatCannotBeEncodedLeavesTheStoredOneAsItWas)
{
    runInChildProcess([] {
        Store::save(changedOptions());
        RecordingOptions broken = changedOptions();
        // JSON has no way to write NaN, so this record cannot be encoded.
        broken.bubbleDiameter = std::nan("");
        Store::save(broken);
        // The failed save must neither clear the record nor write part of the new one, so the
        // options from the first save are expected.
        EXPECT_EQ(Store::loadOptions(), changedOptions());
    });
}
