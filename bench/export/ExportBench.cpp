// Times the editor's exports against the ffmpeg command line on the same 30-second 1280×720
// recording with two audio tracks, both sides interleaved and repeated in one run:
// - the re-encoded export (crop + speed 1.5 + gains) against the same filter graph with the
//   same encoder settings (libx264 preset fast crf 18, AAC 192 kb/s, 30 fps);
// - the cut-only export against that re-encode and against `ffmpeg -ss/-to -c copy`, and how
//   far the latter misses the cut;
// (The GIF export has a bench of its own, bench_export_gif, on a desktop recording.)
// The movies are made once and kept in a cache folder (the first argument, else a folder in
// the temporary directory).

#include "app/editor/EditRenderer.h"
#include "fixtures/MovieFixture.h"
#include "platform/media/FrameReader.h"
#include "platform/media/MovieInfo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 3;
constexpr double kSeconds = 30;

fs::path cached(const fs::path& folder, const std::string& name, bool busy)
{
    fs::create_directories(folder);
    const fs::path movie = folder / name;
    if (!fs::exists(movie)) {
        std::printf("making %s\n", movie.c_str());
        std::fflush(stdout);
        fixtures::MovieSpec spec;
        spec.size = QSize(1280, 720);
        spec.seconds = kSeconds;
        spec.tones = {440, 1000};
        spec.busy = busy;
        const fs::path unfinished = movie.string() + ".unfinished";
        fs::remove(unfinished);
        fixtures::writeMovie(unfinished, spec);
        fs::rename(unfinished, movie);
    }
    return movie;
}

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs ffmpeg; returns its standard error.
QString ffmpeg(const QStringList& arguments)
{
    static const QString program = QStandardPaths::findExecutable("ffmpeg");
    QProcess process;
    process.start(program, QStringList {"-hide_banner", "-y"} + arguments);
    if (!process.waitForFinished(1800000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        throw std::runtime_error("ffmpeg failed: " + process.readAllStandardError().toStdString());
    return QString::fromUtf8(process.readAllStandardError());
}

QString path(const fs::path& file)
{
    return QString::fromStdString(file.string());
}

int firstNumber(const fs::path& movie)
{
    return fixtures::readFrameNumber(media::frameAt(movie, 0).value_or(QImage())).value_or(-1);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) {
        std::fprintf(stderr, "bench_export needs the ffmpeg command\n");
        return 1;
    }
    const fs::path cache
        = argc > 1 ? fs::path(argv[1]) : fs::path(QDir::tempPath().toStdString()) / "quillcast-bench-export";
    try {
        const fs::path busy = cached(cache, "busy.mp4", true);
        const fs::path out = cache / "out";
        fs::remove_all(out);
        fs::create_directories(out);

        // Re-encode: crop (0.1, 0.1, 0.8, 0.8) = 1024×576 at (128, 72), speed 1.5, gains 0.5 and 0.8.
        EditDecision encoded(kSeconds);
        encoded.setCrop(Rect {0.1, 0.1, 0.8, 0.8});
        encoded.setSpeed(1.5);
        encoded.setVolume(0, 0.5);
        encoded.setVolume(1, 0.8);
        const QStringList graph {"-i", path(busy), "-filter_complex",
            "[0:v]crop=1024:576:128:72,setpts=PTS/1.5,fps=30[v];[0:a:0]volume=0.5[a0];[0:a:1]volume=0.8[a1];"
            "[a0][a1]amix=inputs=2:normalize=0,atempo=1.5[a]",
            "-map", "[v]", "-map", "[a]", "-c:v", "libx264", "-preset", "fast", "-crf", "18", "-pix_fmt",
            "yuv420p", "-c:a", "aac", "-b:a", "192k", "-ar", "48000", "-ac", "2",
            path(out / "ffmpeg-encoded.mp4")};

        // Cut-only: three spans not on key frames; ffmpeg copies one of them.
        EditDecision cut(kSeconds);
        for (const double at : {3.5, 9.5, 12.2, 18.7, 21.35, 27.9})
            cut.split(cut.outputTime(at).value());
        for (const size_t index : {6u, 4u, 2u, 0u})
            cut.deleteClip(cut.clips()[index].id);
        const QStringList copy {
            "-ss", "3.5", "-to", "9.5", "-i", path(busy), "-c", "copy", path(out / "ffmpeg-cut.mp4")};

        double ours = 1e9, theirs = 1e9, cutOurs = 1e9, cutTheirs = 1e9;
        fs::path encodedMovie, cutMovie;
        for (int run = 0; run < kRuns; ++run) {
            for (const fs::path& file : {encodedMovie, cutMovie})
                fs::remove(file);
            ours = std::min(ours, secondsOf([&] {
                encodedMovie
                    = EditRenderer::exportMovie(busy, encoded, Codec::h264, {out, "encoded", "mp4"}, {});
            }));
            theirs = std::min(theirs, secondsOf([&] { ffmpeg(graph); }));
            cutOurs = std::min(cutOurs, secondsOf([&] {
                cutMovie = EditRenderer::exportMovie(busy, cut, Codec::h264, {out, "cut", "mp4"}, {});
            }));
            cutTheirs = std::min(cutTheirs, secondsOf([&] { ffmpeg(copy); }));
        }
        std::printf(
            "source: %.0f s, 1280x720 at 30 fps, H.264 (key frame every second) + 2 AAC tracks, in %s\n",
            kSeconds, cache.c_str());
        std::printf("best of %d runs, interleaved:\n", kRuns);
        std::printf("re-encode (crop, speed 1.5, gains), libx264 fast crf 18 + AAC 192k:\n");
        std::printf("  exportMovie %7.3f s (%.2f s long)   ffmpeg filter graph %7.3f s (%.2f s long)   ratio "
                    "%.2fx (goal <= 1.0)\n",
            ours, media::probe(encodedMovie).duration, theirs,
            media::probe(out / "ffmpeg-encoded.mp4").duration, ours / theirs);
        const media::MovieInfo cutInfo = media::probe(cutMovie);
        const media::MovieInfo copyInfo = media::probe(out / "ffmpeg-cut.mp4");
        std::printf("cut-only, 3 spans (%.2f s expected, %.3f s written; first frame %d, expected 105):\n",
            cut.outputDuration(), cutInfo.duration, firstNumber(cutMovie));
        std::printf("  exportMovie %7.3f s   re-encode / cut %.0fx (goal >= 50)\n", cutOurs, ours / cutOurs);
        std::printf("  ffmpeg -ss 3.5 -to 9.5 -c copy (1 span) %7.3f s, ratio ours / ffmpeg %.2fx;"
                    " it starts at frame %d (wanted 105) and lasts %.3f s (wanted 6.000)\n",
            cutTheirs, cutOurs / cutTheirs, firstNumber(out / "ffmpeg-cut.mp4"), copyInfo.duration);
        fs::remove_all(out);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_export: %s\n", error.what());
        return 1;
    }
    return 0;
}
