/*
 * Runs the built program as a child process in snapshot mode and checks what it prints, how it
 * exits and which pictures it leaves. A test makes a temporary folder, gets an environment from
 * environmentWith, may add variables to it, and hands it to runSnapshot, which returns the exit
 * code and the printed lines. Those lines are compared in order, so an extra picture or another
 * page order fails a test. The full run also opens the PNG files and checks their sizes,
 * transparent corners and brightness.
 */
#include "fixtures/MovieFixture.h"

#include <gtest/gtest.h>
#include <map>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

namespace {

struct Outcome {
    int exitCode = -1;
    QStringList lines;
};

Outcome runSnapshot(const QProcessEnvironment& environment)
{
    QProcess program;
    program.setProcessEnvironment(environment);
    // Standard error goes to the test's own output, so log messages there cannot disturb the exact
    // comparison of the lines read below.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(QUILLCAST_BINARY), {});
    EXPECT_TRUE(program.waitForStarted());
    // Up to three minutes, where QProcess would by default wait only 30 seconds. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(program.waitForFinished(180000));
    Outcome outcome;
    outcome.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    // Dropping empty pieces removes the one after the final newline, so the last element is the
    // last line printed.
    outcome.lines = QString::fromUtf8(program.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return outcome;
}

// Starts from the environment of the test process and takes out the snapshot variables, so that
// values set in a shell cannot choose the pages or the movie. An empty store removes APP_STORE
// altogether, which is the case the program has to refuse.
QProcessEnvironment environmentWith(const QString& store, const QString& out)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("APP_SNAPSHOT_PAGES"));
    environment.remove(QStringLiteral("APP_SNAPSHOT_MOVIE"));
    if (store.isEmpty())
        environment.remove(QStringLiteral("APP_STORE"));
    else
        environment.insert(QStringLiteral("APP_STORE"), store);
    environment.insert(QStringLiteral("APP_SNAPSHOT"), out);
    return environment;
}

} // namespace

TEST(SnapshotMode, WithoutTheTestStoreTheRunIsRefused)
{
    QTemporaryDir folder;
    const Outcome outcome = runSnapshot(environmentWith(QString(), folder.filePath("out")));
    EXPECT_EQ(outcome.lines, QStringList {"SNAPSHOT refused: set APP_STORE to a folder in /tmp"});
    EXPECT_EQ(outcome.exitCode, 1);
}

TEST(SnapshotMode, AFullRunPhotographsEveryPageInBothAppearances)
{
    QTemporaryDir folder;
    const QString out = folder.filePath("out");
    const QString movie = folder.filePath("Quillcast Recording sample.mp4");
    fixtures::writeMovie(
        movie.toStdString(), {.size = {1280, 720}, .seconds = 4, .tones = {440}, .busy = true});
    QProcessEnvironment environment = environmentWith(folder.filePath("store"), out);
    environment.insert("APP_SNAPSHOT_MOVIE", movie);
    const Outcome outcome = runSnapshot(environment);
    const QString all = outcome.lines.join('\n');
    ASSERT_FALSE(outcome.lines.isEmpty());
    EXPECT_EQ(outcome.lines.last(), "SNAPSHOT done " + out) << all.toStdString();
    EXPECT_FALSE(all.contains("failed") || all.contains("skipped") || all.contains("refused"))
        << all.toStdString();
    EXPECT_EQ(outcome.exitCode, 0);

    // The order is part of the expectation: nine panels in light and then in dark, followed by the
    // editor, welcome and settings groups, each again light before dark. That makes 18 + 4 + 2 +
    // 10 = 34 pictures.
    QStringList expected;
    for (const char* appearance : {"light", "dark"}) {
        for (const char* stem : {"menu", "menu-recording", "control", "control-paused", "countdown",
                 "picker-area", "picker-window", "area-outline", "card"})
            expected << out + "/" + stem + "-" + appearance + ".png";
    }
    for (const char* appearance : {"light", "dark"})
        expected << out + "/editor-" + appearance + ".png" << out + "/editor-crop-" + appearance + ".png";
    for (const char* appearance : {"light", "dark"})
        expected << out + "/welcome-" + appearance + ".png";
    for (const char* appearance : {"light", "dark"}) {
        for (const char* tab : {"general", "shortcuts", "video", "audio", "permissions"})
            expected << out + "/settings-" + tab + "-" + appearance + ".png";
    }
    QStringList captured;
    for (const QString& line : outcome.lines) {
        if (line.startsWith("SNAPSHOT ") && !line.startsWith("SNAPSHOT done "))
            captured << line.mid(9);
    }
    EXPECT_EQ(captured, expected);

    // Every picture decodes; the panels of a fixed size are photographed at exactly that size.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // Sizes by page name without the appearance. The pickers cover the screen as this process sees
    // it, so the program and the test must run on the same display.
    const std::map<QString, QSize> fixed {
        {"countdown", QSize(200, 200)},
        {"picker-area", screen},
        {"picker-window", screen},
        {"area-outline", QSize(408, 248)},
    };
    for (const QString& path : expected) {
        const QImage picture(path);
        ASSERT_FALSE(picture.isNull()) << path.toStdString();
        EXPECT_GT(picture.width(), 100);
        EXPECT_GT(picture.height(), 30);
        // Drops the piece after the last dash: picker-area-light.png gives picker-area, and
        // settings-video-dark.png gives settings-video.
        const QString stem = QFileInfo(path).completeBaseName().section('-', 0, -2);
        if (auto size = fixed.find(stem); size != fixed.end()) {
            EXPECT_EQ(picture.size(), size->second) << path.toStdString();
        }
        if (stem.startsWith("menu")) {
            EXPECT_EQ(picture.width(), 280) << path.toStdString();
        }
        // The shaped panels keep what lies around their shape transparent, as the screen shows it.
        if (QStringList {"control", "control-paused", "countdown", "card", "area-outline"}.contains(stem)) {
            EXPECT_TRUE(picture.hasAlphaChannel()) << path.toStdString();
            EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << path.toStdString();
        }
    }

    // The picker's dim lies over a picture: the area's hole shows it undimmed, and the picture
    // follows the appearance.
    const auto pixel = [&out](const QString& name, QPoint offset) {
        const QImage picture(out + "/" + name + ".png");
        return picture.pixelColor(picture.rect().center() + offset);
    };
    const auto centre = [&pixel](const QString& name) { return pixel(name, {}); };
    for (const char* appearance : {"light", "dark"}) {
        const QString suffix = QString::fromLatin1("-") + appearance;
        // The centre lies in the hole of the area picker, while the window picker dims it, so the
        // first must be lighter.
        EXPECT_GT(centre("picker-area" + suffix).lightness(), centre("picker-window" + suffix).lightness())
            << appearance;
        // Above the area both pickers dim the same picture once: the window picker's still holds
        // nothing of the area picker before it.
        const QPoint aboveTheArea(0, -230);
        const QColor area = pixel("picker-area" + suffix, aboveTheArea);
        const QColor window = pixel("picker-window" + suffix, aboveTheArea);
        // Dimming twice would make the second picture darker here; a difference of 2 in a
        // lightness of 0 to 255 is let through.
        EXPECT_LE(std::abs(area.lightness() - window.lightness()), 2)
            << appearance << " " << area.name().toStdString() << " " << window.name().toStdString();
    }
    EXPECT_NE(centre("picker-area-light"), centre("picker-area-dark"));
}

TEST(SnapshotMode, WithoutASampleMovieTheEditorPagesSaySkipped)
{
    QTemporaryDir folder;
    const QString out = folder.filePath("out");
    QProcessEnvironment environment = environmentWith(folder.filePath("store"), out);
    environment.insert("APP_SNAPSHOT_PAGES", "editor");
    environment.insert("APP_SNAPSHOT_MOVIE", folder.filePath("missing.mp4"));
    const Outcome outcome = runSnapshot(environment);
    EXPECT_EQ(outcome.lines,
        QStringList({"SNAPSHOT skipped " + out + "/editor-light.png",
            "SNAPSHOT skipped " + out + "/editor-crop-light.png",
            "SNAPSHOT skipped " + out + "/editor-dark.png",
            "SNAPSHOT skipped " + out + "/editor-crop-dark.png", "SNAPSHOT done " + out}));
    // A skipped picture is reported, and is no failure.
    EXPECT_EQ(outcome.exitCode, 0);
}

TEST(SnapshotMode, OnlyTheSelectedPagesRunInTheirOwnOrder)
{
    QTemporaryDir folder;
    const QString out = folder.filePath("out");
    QProcessEnvironment environment = environmentWith(folder.filePath("store"), out);
    // The piece " menu" keeps its space and so matches no page, which is why no menu picture is
    // expected. The order of the list has no effect either: countdown comes before card, and light
    // is finished before dark starts.
    environment.insert("APP_SNAPSHOT_PAGES", "card,countdown, menu");
    const Outcome outcome = runSnapshot(environment);
    EXPECT_EQ(outcome.lines,
        QStringList({"SNAPSHOT " + out + "/countdown-light.png", "SNAPSHOT " + out + "/card-light.png",
            "SNAPSHOT " + out + "/countdown-dark.png", "SNAPSHOT " + out + "/card-dark.png",
            "SNAPSHOT done " + out}));
    EXPECT_EQ(outcome.exitCode, 0);
}
