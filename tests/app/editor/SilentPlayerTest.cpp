/*
 * Loads a generated one-second movie into the editor model, starts playback and waits for it to
 * stop by itself, with PULSE_SERVER set beforehand to a socket path under /nonexistent.
 */
#include "app/editor/EditorModel.h"
#include "app/editor/Player.h"
#include "AwaitTask.h"
#include "fixtures/MovieFixture.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace fs = std::filesystem;

// With no sound server to answer, the editor plays without sound and its clock still runs.
TEST(SilentPlayer, PlaysToTheEndWithoutASoundServer)
{
    ::setenv("PULSE_SERVER", "unix:/nonexistent/pulse/native", 1);
    QTemporaryDir dir;
    const fs::path movie = fs::path(dir.path().toStdString()) / "Tone.mp4";
    fixtures::MovieSpec spec;
    spec.seconds = 1;
    // The tone gives the movie something to hear, so a false hasSound() comes from the missing
    // server.
    spec.tones = {440};
    fixtures::writeMovie(movie, spec);
    const std::shared_ptr<EditorModel> model = awaitTask(EditorModel::load(movie));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->player().currentItem() != nullptr; }));
    EXPECT_FALSE(model->player().hasSound());
    model->togglePlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isPlaying(); }, 10000));
    EXPECT_NEAR(model->time(), model->edit().outputDuration(), 1.0 / 600);
}
