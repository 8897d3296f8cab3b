// bench_player [ROUNDS]: the editor's preview player.
//
// Seeks, on a 20-s 1920x1080 30 fps screen-like movie with one tone written by our MovieWriter: the
// same random targets, interleaved, through the player (model.seek until the player reports the
// picture of that seek handed to the GUI thread, timed when that report arrives) and through a bare
// CompositionReader::image() on a reader of the same build (the decoding alone); the ratio is the
// player's overhead (the hop to its thread and back, the GUI event loop). Both sides start each
// seek from the previous target, so both decode the same group-of-pictures spans.
//
// A/V offset, end to end (see EndToEnd.h): an editor window plays a movie of flashes and beeps at
// speeds 1 and 2, ROUNDS (3) times each, interleaved, while our recorder takes the picture and what
// the sound server plays; per run and per speed the median, p95 and extremes of the sound onset
// minus the picture onset, less the recorder's own offset in that recording. Run it in the desktop
// session of scripts/test-env.sh (an X server, a window manager and PulseAudio with a null sink).

#include "EndToEnd.h"
#include "Reference.h"

#include "app/editor/EditorModel.h"
#include "app/editor/EditorView.h"
#include "app/editor/EditRenderer.h"
#include "app/editor/Player.h"
#include "fixtures/MovieFixture.h"
#include "platform/media/CompositionReader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <random>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSeeks = 40;
constexpr int kSeekRounds = 3;
// How far the recorder's own offset may move between the reference flashes before and after.
constexpr double kSteadyReference = 0.010;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

struct Stats {
    double median;
    double p95;
    double min;
    double max;
};

Stats stats(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values[std::min(n - 1, size_t(std::ceil(0.95 * double(n))) - 1)], values.front(),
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

// From the call to the arrival of the player's report that this seek's picture is shown.
double playerSeek(EditorModel& model, double t)
{
    QEventLoop loop;
    Clock::time_point shown;
    QObject::connect(&model.player(), &Player::seekShown, &loop, [&](double target) {
        if (target == model.time()) {
            shown = Clock::now();
            loop.quit();
        }
    });
    QTimer::singleShot(10000, &loop, [&] { loop.exit(1); });
    const auto start = Clock::now();
    model.seek(t);
    if (loop.exec() != 0)
        throw std::runtime_error("a seek did not show");
    return seconds(shown - start);
}

void benchSeeks(const fs::path& folder)
{
    const fs::path movie = folder / "Bench.mp4";
    fixtures::MovieSpec spec;
    spec.size = {1920, 1080};
    spec.seconds = 20;
    spec.busy = true;
    spec.tones = {440};
    std::printf("writing a 20-s 1920x1080 movie…\n");
    std::fflush(stdout);
    fixtures::writeMovie(movie, spec);

    const std::shared_ptr<EditorModel> model = load(movie);
    const EditRenderer::Built built = EditRenderer::build(movie, model->edit());
    media::CompositionReader reader(built.composition, built.videoComposition, built.audioMix);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> anywhere(0, model->edit().outputDuration());
    std::vector<double> viaPlayer;
    std::vector<double> viaReader;
    for (int i = 0; i < kSeeks * kSeekRounds; ++i) {
        const double t = anywhere(random);
        viaPlayer.push_back(playerSeek(*model, t));
        const auto start = Clock::now();
        reader.image(t);
        viaReader.push_back(seconds(Clock::now() - start));
    }
    const Stats p = stats(viaPlayer);
    const Stats r = stats(viaReader);
    std::printf("seek to picture, %d random targets (ms)   median   p95    max\n", kSeeks * kSeekRounds);
    std::printf("  player (model.seek → picture shown)   %6.1f %6.1f %6.1f\n", p.median * 1e3, p.p95 * 1e3,
        p.max * 1e3);
    std::printf("  bare reader.image(t)                  %6.1f %6.1f %6.1f\n", r.median * 1e3, r.p95 * 1e3,
        r.max * 1e3);
    std::printf("  ratio player / reader (median)        %6.2f\n\n", p.median / r.median);
    std::fflush(stdout);
}

void printOffsets(const char* label, const std::vector<double>& offsets)
{
    std::vector<double> sizes;
    for (const double o : offsets)
        sizes.push_back(std::abs(o));
    const Stats o = stats(offsets);
    const Stats size = stats(sizes);
    std::printf("%-12s %5zu %8.1f %8.1f %8.1f %8.1f %10.1f", label, offsets.size(), o.median * 1e3,
        o.p95 * 1e3, o.min * 1e3, o.max * 1e3, size.p95 * 1e3);
}

int benchSync(const fs::path& folder, int rounds)
{
    const fs::path movie = folder / "Flashes.mp4";
    endToEnd::writeFlashMovie(movie);
    const std::shared_ptr<EditorModel> model = load(movie);
    if (!model->player().hasSound()) {
        std::printf("no sound device: the A/V offset is not measured\n");
        return 0;
    }
    EditorView view(model);
    view.resize(1120, 720);
    view.move(40, 40);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        throw std::runtime_error("the editor window did not show");
    QTest::qWait(500); // placed by the window manager

    std::printf(
        "A/V offset end to end: %d flashes with beeps a run; offset = sound onset − picture onset in "
        "our recording (ms; > 0: the sound comes late), less the recorder's own offset (ref): what the "
        "same recording shows for %d reference flashes and beeps before and %d after the player's; a run "
        "whose two differ by more than %.0f ms is left out\n",
        endToEnd::kFlashes, kReferenceFlashes, kReferenceFlashes, kSteadyReference * 1e3);
    std::printf("%-12s %5s %8s %8s %8s %8s %10s  %s\n", "run", "pairs", "median", "p95", "min", "max",
        "p95 |off|", "ref before/after, pictures shown");
    std::map<double, std::vector<double>> all;
    for (int round = 0; round < rounds; ++round) {
        // The speeds take turns in each round, the order turning from round to round.
        for (const double speed : round % 2 ? std::vector<double> {2, 1} : std::vector<double> {1, 2}) {
            const endToEnd::Run run = endToEnd::measure(view, speed, folder);
            const std::string label = "speed " + std::to_string(int(speed));
            if (run.offsets.empty()) {
                std::printf("%-12s %d flashes and %d beeps seen of %d: left out\n", label.c_str(),
                    run.flashes, run.beeps, 2 * kReferenceFlashes + endToEnd::kFlashes);
                continue;
            }
            const double before = stats(run.reference).median;
            const double after = stats(run.referenceAfter).median;
            std::vector<double> offsets;
            for (const double o : run.offsets)
                offsets.push_back(o - (before + after) / 2);
            printOffsets(label.c_str(), offsets);
            const bool steady = std::abs(before - after) <= kSteadyReference;
            std::printf("  %.1f/%.1f%s, %ld of %d\n", before * 1e3, after * 1e3, steady ? "" : " left out",
                run.pictures, int(std::lround(model->edit().outputDuration() * 30)));
            std::fflush(stdout);
            if (steady)
                all[speed].insert(all[speed].end(), offsets.begin(), offsets.end());
        }
    }
    std::printf("\nall steady runs (goal: median and p95 of |offset| within 40 ms)\n");
    for (const auto& [speed, offsets] : all) {
        printOffsets(("speed " + std::to_string(int(speed))).c_str(), offsets);
        std::printf("\n");
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 6 && std::string(argv[1]) == "--reference")
        return runReference(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    try {
        benchSeeks(folder);
        return benchSync(folder, rounds);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_player: %s\n", error.what());
        return 1;
    }
}
