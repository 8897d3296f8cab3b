// Times media::join against the ffmpeg command line (concat demuxer, stream copy) on the same
// ten 30-second 1080p30 parts with one audio track. The parts are made once and kept in a
// cache folder (the first argument, else a folder in the temporary directory).

#include "fixtures/MovieFixture.h"
#include "fixtures/Tool.h"
#include "platform/media/MediaError.h"
#include "platform/media/MovieInfo.h"
#include "platform/media/MovieJoin.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace fs = std::filesystem;

namespace {

constexpr int kParts = 10;
constexpr double kPartSeconds = 30;
constexpr int kRuns = 3;

// Makes only the parts that are not in the folder yet. A part is recognised by its name alone:
// after a change to the spec or to kPartSeconds the folder must be emptied, or the old parts are
// measured.
std::vector<fs::path> cachedParts(const fs::path& folder)
{
    fs::create_directories(folder);
    std::vector<fs::path> parts;
    fixtures::MovieSpec spec;
    spec.size = QSize(1920, 1080);
    spec.seconds = kPartSeconds;
    spec.tones = {440};
    spec.busy = true;
    for (int i = 0; i < kParts; ++i) {
        const fs::path part = folder / ("part" + std::to_string(i) + ".mp4");
        parts.push_back(part);
        if (!fs::exists(part)) {
            std::printf("making %s\n", part.c_str());
            std::fflush(stdout);
            // Written under another name and renamed once complete: a run stopped halfway leaves a
            // .unfinished file, which the next run replaces, and not a cut-off part0.mp4 that the
            // check above would accept.
            const fs::path unfinished = part.string() + ".unfinished";
            fs::remove(unfinished);
            fixtures::writeMovie(unfinished, spec);
            fs::rename(unfinished, part);
        }
        // Advanced for cached parts too, so a part made later on its own still continues the
        // sequence: at 30 fps part 3 starts 2700 frames after part 0.
        spec.firstFrame += static_cast<int>(kPartSeconds * spec.fps);
    }
    return parts;
}

double secondsOf(const std::function<void()>& work)
{
    // A steady clock, so a change of the system time during the work cannot distort the result.
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void runFfmpeg(const QString& ffmpeg, const fs::path& list, const fs::path& output, bool faststart)
{
    // "-safe 0" lets the list name absolute paths, which the concat demuxer otherwise refuses;
    // "-y" overwrites the output of the previous run instead of asking.
    QStringList arguments {
        "-v", "error", "-y", "-f", "concat", "-safe", "0", "-i", QString::fromStdString(list), "-c", "copy"};
    if (faststart)
        arguments << "-movflags"
                  << "+faststart";
    arguments << QString::fromStdString(output);
    fixtures::runTool(ffmpeg, arguments, 600);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty()) {
        std::fprintf(stderr, "bench_join needs the ffmpeg command\n");
        return 1;
    }
    const fs::path cache
        = argc > 1 ? fs::path(argv[1]) : fs::path(QDir::tempPath().toStdString()) / "quillcast-bench-join";
    try {
        const std::vector<fs::path> parts = cachedParts(cache);
        const fs::path out = cache / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        const fs::path list = out / "parts.txt";
        {
            // The inner block closes the stream, and so flushes the list, before ffmpeg reads it.
            std::ofstream file(list);
            for (const fs::path& part : parts)
                file << "file '" << part.string() << "'\n";
        }
        std::uintmax_t bytes = 0;
        for (const fs::path& part : parts)
            bytes += fs::file_size(part);

        // Each keeps its fastest run, the one least disturbed by other load; 1e9 s gives way to
        // the first measurement.
        double ours = 1e9, plain = 1e9, faststart = 1e9;
        fs::path joined;
        for (int run = 0; run < kRuns; ++run) {
            // Outside the timed call, so that deleting the previous result does not count. In the
            // first run the path is still empty and nothing is removed.
            fs::remove(joined);
            ours = std::min(ours, secondsOf([&] { joined = media::join(parts, {out, "joined", "mp4"}); }));
            plain = std::min(plain, secondsOf([&] { runFfmpeg(ffmpeg, list, out / "ffmpeg.mp4", false); }));
            faststart = std::min(
                faststart, secondsOf([&] { runFfmpeg(ffmpeg, list, out / "ffmpeg-faststart.mp4", true); }));
        }
        const double expected = kParts * kPartSeconds;
        std::printf("parts: %d x %.0f s, 1920x1080 at 30 fps, H.264 + AAC, %.1f MB in %s\n", kParts,
            kPartSeconds, bytes / 1e6, cache.c_str());
        std::printf("lengths: media::join %.3f s, ffmpeg %.3f s (expected %.0f s)\n",
            media::probe(joined).duration, media::probe(out / "ffmpeg.mp4").duration, expected);
        std::printf("best of %d runs:\n", kRuns);
        std::printf("  media::join (faststart)               %7.3f s\n", ours);
        std::printf("  ffmpeg -f concat -c copy               %7.3f s\n", plain);
        std::printf("  ffmpeg -f concat -c copy +faststart    %7.3f s\n", faststart);
        // Below 1 media::join is the faster: 0.9 s against 1.2 s prints 0.75x.
        std::printf("ratio media::join / ffmpeg              %7.2fx (goal <= 1.0)\n", ours / plain);
        std::printf("ratio media::join / ffmpeg +faststart   %7.2fx\n", ours / faststart);
        // The parts stay for the next run. After an exception the outputs stay too, until the next
        // run clears them at its start.
        fs::remove_all(out);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_join: %s\n", error.what());
        return 1;
    }
    return 0;
}
