// Times the editor's engine on two movies, each made once and kept in a cache folder (the first
// argument, else a folder in the temporary directory): a 10-minute 1920x1080 30 fps screen-like
// recording written by our MovieWriter as the recorder writes it (H.264 without B-frames, a key
// frame every 250 frames, one AAC track) and a 2-minute
// 1080p30 movie with B-frames and a 250-frame GOP from the ffmpeg command line.
//
// For each: the time to the first frame after opening, frame-exact seeks to random times, the 48
// thumbnails of the clip strip (exact frames, goal <= 1.5 s for the recording, and key frames), and decoding
// the whole composition (every frame in YUV plus all its sound, mixed) against `ffmpeg -i movie -f null -`
// (which decodes every video and audio frame as well), interleaved and repeated.

#include "app/editor/EditRenderer.h"
#include "fixtures/MovieFixture.h"
#include "fixtures/Tool.h"
#include "platform/media/CompositionReader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <random>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int kSeeks = 60;
constexpr int kSteps = 20;
constexpr int kOpens = 5;
constexpr int kRuns = 3;

// An exception from the work passes straight through, so a failed run yields no time.
double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void run(const QString& program, const QStringList& arguments)
{
    fixtures::runTool(program, arguments);
}

// An existing movie is reused without looking inside, so a change to how it is made takes effect
// only once the cached file is deleted or renamed.
fs::path cached(const fs::path& movie, const std::function<void(const fs::path&)>& make)
{
    if (!fs::exists(movie)) {
        std::printf("making %s\n", movie.c_str());
        std::fflush(stdout);
        // Made under another name and renamed when complete, so an interrupted run leaves no
        // partial movie that the next would take for a finished one. The name still ends in .mp4,
        // from which ffmpeg picks the container.
        const fs::path unfinished = movie.string() + ".unfinished.mp4";
        fs::remove(unfinished);
        make(unfinished);
        fs::rename(unfinished, movie);
    }
    return movie;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // Needs at least one value. For an even count this is the upper of the two middle values: of
    // 60 seeks, the 31st smallest.
    return values[values.size() / 2];
}

void bench(const QString& ffmpeg, const char* label, const fs::path& movie)
{
    const EditDecision edit(media::probe(movie, media::Container::movie, false).duration);
    std::printf("\n%s: %s, %.1f s\n", label, movie.filename().c_str(), edit.sourceDuration());

    std::vector<double> opens;
    for (int i = 0; i < kOpens; ++i) {
        opens.push_back(secondsOf([&] {
            const EditRenderer::Built built = EditRenderer::build(movie, edit);
            media::CompositionReader reader(built.composition, built.videoComposition, built.audioMix);
            if (!reader.image(0))
                throw std::runtime_error("no first frame");
        }));
    }
    std::printf(
        "  first frame after opening (build + open + decode + RGB), median of %d: %6.1f ms (goal <= 300)\n",
        kOpens, median(opens) * 1000);

    const EditRenderer::Built built = EditRenderer::build(movie, edit);
    for (const bool threads : {false, true}) {
        media::CompositionReader reader(built.composition, built.videoComposition, built.audioMix,
            {.audio = false, .throughput = threads});
        reader.image(0);
        std::mt19937 random(11);
        std::uniform_real_distribution<double> anywhere(0, reader.duration());
        std::vector<double> seeks;
        for (int i = 0; i < kSeeks; ++i) {
            const double t = anywhere(random);
            seeks.push_back(secondsOf([&] {
                if (!reader.image(t))
                    throw std::runtime_error("no frame");
            }));
        }
        std::printf("  frame-exact seeks to %d random times (RGB, %s): median %6.1f ms (goal <= 60), worst "
                    "%6.1f ms\n",
            kSeeks, threads ? "frame threads" : "default threads", median(seeks) * 1000,
            *std::max_element(seeks.begin(), seeks.end()) * 1000);
        // Frame steps as the arrow keys make them, from a place inside a group of pictures.
        for (const int direction : {1, -1}) {
            std::vector<double> steps;
            const double frame = 1.0 / reader.frameRate();
            double t = reader.duration() / 2;
            reader.image(t);
            for (int i = 0; i < kSteps; ++i) {
                t += direction * frame;
                steps.push_back(secondsOf([&] {
                    if (!reader.image(t))
                        throw std::runtime_error("no frame");
                }));
            }
            std::printf("  %d frame steps %s (%s): median %6.1f ms, worst %6.1f ms\n", kSteps,
                direction > 0 ? "forward" : "back", threads ? "frame threads" : "default threads",
                median(steps) * 1000, *std::max_element(steps.begin(), steps.end()) * 1000);
        }
    }

    // The clip strip's thumbnails: the exact frames it shows against the key frames before them
    // that it shows first, interleaved; the same movie, times and size.
    std::vector<double> exact, keys;
    size_t exactCount = 0, keyCount = 0;
    for (int i = 0; i < kRuns; ++i) {
        exact.push_back(secondsOf(
            [&] { exactCount = EditRenderer::thumbnails(movie, 48, EditRenderer::Pictures::exact).size(); }));
        keys.push_back(secondsOf([&] {
            keyCount = EditRenderer::thumbnails(movie, 48, EditRenderer::Pictures::keyFrames).size();
        }));
    }
    std::printf(
        "  48 thumbnails for the clip strip, median of %d on %u cores: exact frames %zu in %6.1f ms (goal "
        "<= 1500), key frames %zu in %6.1f ms, exact / key %5.2fx\n",
        kRuns, std::thread::hardware_concurrency(), exactCount, median(exact) * 1000, keyCount,
        median(keys) * 1000, median(exact) / median(keys));

    double ours = 1e9, theirs = 1e9;
    for (int i = 0; i < kRuns; ++i) {
        ours = std::min(ours, secondsOf([&] {
            media::CompositionReader whole(
                built.composition, built.videoComposition, built.audioMix, {.throughput = true});
            for (const double t : whole.frameTimes()) {
                if (!whole.frame(t))
                    throw std::runtime_error("a frame is missing");
            }
            std::vector<float> block(2 * 4096);
            while (whole.readAudio(block) > 0) { }
        }));
        theirs = std::min(theirs, secondsOf([&] {
            run(ffmpeg,
                {"-v", "error", "-nostdin", "-i", QString::fromStdString(movie.string()), "-f", "null", "-"});
        }));
    }
    std::printf(
        "  decoding the whole composition, best of %d: ours %7.2f s, ffmpeg -f null %7.2f s, ratio %5.2fx "
        "(goal <= 1.1)\n",
        kRuns, ours, theirs, ours / theirs);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty()) {
        std::fprintf(stderr, "bench_editor needs the ffmpeg command\n");
        return 1;
    }
    const fs::path cache
        = argc > 1 ? fs::path(argv[1]) : fs::path(QDir::tempPath().toStdString()) / "quillcast-bench-editor";
    try {
        fs::create_directories(cache);
        // The recorder's own encoder settings: a key frame every 250 frames, its preset and quality.
        const fs::path screen = cached(cache / "screen-10min-recorder.mp4", [](const fs::path& path) {
            fixtures::MovieSpec spec;
            spec.size = QSize(1920, 1080);
            spec.seconds = 600;
            spec.tones = {440};
            spec.busy = true;
            spec.preset.clear();
            fixtures::writeMovie(path, spec);
        });
        const fs::path bframes = cached(cache / "bframes-2min.mp4", [&](const fs::path& path) {
            run(ffmpeg,
                {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-f", "lavfi",
                    "-i", "sine=frequency=440", "-t", "120", "-c:v", "libx264", "-preset", "veryfast", "-bf",
                    "3", "-g", "250", "-c:a", "aac", "-shortest", QString::fromStdString(path.string())});
        });
        bench(ffmpeg, "screen recording (ours, 1080p30, GOP 250, no B-frames)", screen);
        bench(ffmpeg, "ffmpeg CLI movie (1080p30, B-frames, GOP 250)", bframes);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_editor: %s\n", error.what());
        return 1;
    }
    return 0;
}
