// Times the editor's preview player on a 20-s 1920x1080 30 fps screen-like movie with one tone,
// written by our MovieWriter into a temporary folder.
//
// Seeks: the same random targets, interleaved, through the player (model.seek until the picture
// of that seek is handed to the GUI thread) and through a bare CompositionReader::image() on a
// reader of the same build (the decoding alone); the ratio is the player's overhead (the hop to
// its thread and back, the GUI event loop). Both sides start each seek from the previous
// target, so both decode the same group-of-pictures spans.
//
// A/V offset: playing 8 s with sound, every 50 ms the picture clock minus the sound being heard
// (what was queued, less what still waits in our buffer and in the device's buffer), and how
// many pictures reached the GUI thread. Run it in
// the desktop session of scripts/test-env.sh, whose PulseAudio has a null sink.

#include "app/editor/EditorModel.h"
#include "app/editor/EditRenderer.h"
#include "app/editor/Player.h"
#include "fixtures/MovieFixture.h"
#include "platform/media/CompositionReader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <random>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSeeks = 40;
constexpr int kRounds = 3;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Stats {
    double median;
    double p95;
    double max;
};

Stats stats(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values[std::min(values.size() - 1, values.size() * 95 / 100)],
        values.back()};
}

std::shared_ptr<EditorModel> load(const fs::path& movie)
{
    std::shared_ptr<EditorModel> model;
    [](fs::path movie, std::shared_ptr<EditorModel>& out) -> QCoro::Task<> {
        out = co_await EditorModel::load(movie);
    }(movie, model);
    if (!QTest::qWaitFor([&] { return model && model->player().currentItem(); }, 60000))
        throw std::runtime_error("the movie did not load");
    return model;
}

double playerSeek(EditorModel& model, double t)
{
    QSignalSpy shown(&model.player(), &Player::seekShown);
    const auto start = Clock::now();
    model.seek(t);
    if (!QTest::qWaitFor(
            [&] { return !shown.isEmpty() && shown.last().at(0).toDouble() == model.time(); }, 10000))
        throw std::runtime_error("a seek did not show");
    return since(start);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const fs::path movie = fs::path(dir.path().toStdString()) / "Bench.mp4";
    fixtures::MovieSpec spec;
    spec.size = {1920, 1080};
    spec.seconds = 20;
    spec.busy = true;
    spec.tones = {440};
    std::printf("writing a 20-s 1920x1080 movie…\n");
    fixtures::writeMovie(movie, spec);

    const std::shared_ptr<EditorModel> model = load(movie);
    const EditRenderer::Built built = EditRenderer::build(movie, model->edit());
    media::CompositionReader reader(built.composition, built.videoComposition, built.audioMix);

    std::mt19937 random(7);
    std::uniform_real_distribution<double> anywhere(0, model->edit().outputDuration());
    std::vector<double> viaPlayer;
    std::vector<double> viaReader;
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kSeeks; ++i) {
            const double t = anywhere(random);
            viaPlayer.push_back(playerSeek(*model, t));
            const auto start = Clock::now();
            reader.image(t);
            viaReader.push_back(since(start));
        }
    }
    const Stats p = stats(viaPlayer);
    const Stats r = stats(viaReader);
    std::printf("seek to picture, %d random targets (ms)   median   p95    max\n", kSeeks * kRounds);
    std::printf("  player (model.seek → picture shown)   %6.1f %6.1f %6.1f\n", p.median * 1e3, p.p95 * 1e3,
        p.max * 1e3);
    std::printf("  bare reader.image(t)                  %6.1f %6.1f %6.1f\n", r.median * 1e3, r.p95 * 1e3,
        r.max * 1e3);
    std::printf("  ratio player / reader (median)        %6.2f\n", p.median / r.median);

    if (!model->player().hasSound()) {
        std::printf("no sound device: the A/V offset is not measured\n");
        return 0;
    }
    model->seek(2);
    QSignalSpy pictures(&model->player(), &Player::pictureChanged);
    model->togglePlay();
    std::vector<double> offsets;
    const auto start = Clock::now();
    while (since(start) < 8) {
        QTest::qWait(50);
        if (since(start) > 0.5) { // past the start-up, while the device fills
            if (const std::optional<double> offset = model->player().soundOffset())
                offsets.push_back(*offset);
        }
    }
    model->togglePlay();
    std::printf("pictures shown in 8 s of playback: %lld (the movie has %d)\n", (long long)pictures.count(),
        8 * spec.fps);
    if (offsets.empty()) {
        std::printf("no A/V offset could be read\n");
        return 0;
    }
    const Stats o = stats(offsets);
    const double low = *std::min_element(offsets.begin(), offsets.end());
    std::printf("A/V offset while playing, %zu samples (ms; picture ahead of sound > 0)\n", offsets.size());
    std::printf("  median %6.1f  p95 %6.1f  min %6.1f  max %6.1f\n", o.median * 1e3, o.p95 * 1e3, low * 1e3,
        o.max * 1e3);
    return 0;
}
