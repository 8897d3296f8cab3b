// Times the editor's exports against the ffmpeg command line on the same 30-second 1280×720
// recording with two audio tracks, both sides interleaved and repeated in one run:
// - the re-encoded export (crop + speed 1.5 + gains) against the same filter graph with the
//   same encoder settings (libx264 preset fast crf 18, AAC 192 kb/s, 30 fps);
// - the cut-only export against that re-encode and against `ffmpeg -ss/-to -c copy`, and how
//   far the latter misses the cut;
// - the GIF against palettegen + paletteuse at the same size and rate: bytes, time and SSIM
//   (ffmpeg's ssim filter against the source at that size, at two samplings of its frames).
// - on a 10-minute 1920×1080 recording made with the recorder's settings (libx264 veryfast
//   crf 23, a key frame every 250 frames, no B-frames, two AAC tracks): the cut-only export of
//   three spans and of a trim of the start, each against re-encoding the same edit (the same
//   clips with a gain on a track the movie lacks, which is not passthrough), medians of
//   interleaved runs. The cut copies the samples and encodes only the frames before each span's
//   first key frame; the re-encode decodes and encodes all of them.
// The movies are made once and kept in a cache folder (the first argument, else a folder in
// the temporary directory).

#include "app/editor/EditRenderer.h"
#include "fixtures/Keeping.h"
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
#include <QRegularExpression>
#include <QStandardPaths>

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 3;
constexpr double kSeconds = 30;

constexpr double kLongSeconds = 600;

fixtures::MovieSpec shortSpec(bool busy)
{
    fixtures::MovieSpec spec;
    spec.size = QSize(1280, 720);
    spec.seconds = kSeconds;
    spec.tones = {440, 1000};
    spec.busy = busy;
    return spec;
}

fs::path cached(const fs::path& folder, const std::string& name, const fixtures::MovieSpec& spec)
{
    fs::create_directories(folder);
    const fs::path movie = folder / name;
    if (!fs::exists(movie)) {
        std::printf("making %s\n", movie.c_str());
        std::fflush(stdout);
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

// SSIM of a GIF against the source at its size, the source sampled by `sampling`.
double ssim(const fs::path& gif, const fs::path& source, QSize size, const QString& sampling)
{
    const QString scale
        = QString(",scale=%1:%2:flags=lanczos,format=rgb24").arg(size.width()).arg(size.height());
    const QString log = ffmpeg({"-i", path(gif), "-i", path(source), "-lavfi",
        "[1:v]" + sampling + scale + "[ref];[0:v]setpts=N/10/TB,format=rgb24[g];[g][ref]ssim", "-f", "null",
        "-"});
    const QRegularExpressionMatch match = QRegularExpression("All:([0-9.]+)").match(log);
    return match.hasMatch() ? match.captured(1).toDouble() : 0;
}

int firstNumber(const fs::path& movie)
{
    return fixtures::readFrameNumber(media::frameAt(movie, 0).value_or(QImage())).value_or(-1);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The cut-only exports of the long recording against re-encoding the same edits.
void longRecording(const fs::path& cache, const fs::path& out)
{
    fixtures::MovieSpec spec;
    spec.size = QSize(1920, 1080);
    spec.seconds = kLongSeconds;
    spec.tones = {440, 1000};
    spec.busy = true;
    spec.preset = ""; // the recorder's: veryfast
    const fs::path recording = cached(cache, "recording-10min-1080p.mp4", spec);
    struct Edit {
        const char* name;
        EditDecision edit;
    };
    // Spans starting between key frames (every 8.33 s), so each needs a bridge.
    const Edit edits[] {
        {"3 spans", fixtures::keeping(kLongSeconds, {{31.2, 140.5}, {201.7, 330.0}, {412.9, 560.3}})},
        {"trim of the start", fixtures::keeping(kLongSeconds, {{12.3, kLongSeconds}})},
    };
    std::printf("10-min 1920x1080 30 fps recording (recorder's settings, 2 AAC tracks), %d runs interleaved, "
                "medians:\n",
        kRuns);
    for (const Edit& edit : edits) {
        EditDecision encoded = edit.edit;
        encoded.setVolume(7, 0.5); // no such track: the same output, re-encoded
        if (!EditRenderer::copies(recording, edit.edit) || encoded.isPassthrough())
            throw std::runtime_error(std::string(edit.name) + ": the sides are not a copy and a re-encode");
        std::vector<double> cuts, encodes;
        fs::path cutMovie, encodedMovie;
        for (int run = 0; run < kRuns; ++run) {
            for (const fs::path& file : {cutMovie, encodedMovie})
                fs::remove(file);
            cuts.push_back(secondsOf([&] {
                cutMovie = EditRenderer::exportMovie(
                    recording, edit.edit, Codec::h264, {out, "long-cut", "mp4"}, {});
            }));
            encodes.push_back(secondsOf([&] {
                encodedMovie = EditRenderer::exportMovie(
                    recording, encoded, Codec::h264, {out, "long-encoded", "mp4"}, {});
            }));
        }
        std::printf(
            "  %s (%.1f s kept, %.3f s written): cut %.2f s, re-encode %.2f s, ratio %.1fx (goal >= %d)\n",
            edit.name, edit.edit.outputDuration(), media::probe(cutMovie).duration, median(cuts),
            median(encodes), median(encodes) / median(cuts), edit.edit.clips().size() == 1 ? 50 : 10);
        std::fflush(stdout);
    }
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
        const fs::path busy = cached(cache, "busy.mp4", shortSpec(true));
        const fs::path screen = cached(cache, "screen.mp4", shortSpec(false));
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

        double ours = 1e9, theirs = 1e9, cutOurs = 1e9, cutTheirs = 1e9, gifOurs = 1e9, gifTheirs = 1e9;
        fs::path encodedMovie, cutMovie, gif;
        const fs::path theirGif = out / "ffmpeg.gif";
        const QSize gifSize(640, 360);
        for (int run = 0; run < kRuns; ++run) {
            for (const fs::path& file : {encodedMovie, cutMovie, gif})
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
            gifOurs = std::min(gifOurs, secondsOf([&] {
                gif = EditRenderer::exportGIF(screen, EditDecision(kSeconds), {out, "screen", "gif"}, {});
            }));
            gifTheirs = std::min(gifTheirs, secondsOf([&] {
                ffmpeg({"-i", path(screen), "-vf",
                    QString("fps=10,scale=%1:%2:flags=lanczos,split[a][b];[a]palettegen[p];[b][p]paletteuse")
                        .arg(gifSize.width())
                        .arg(gifSize.height()),
                    "-loop", "0", path(theirGif)});
            }));
        }
        std::printf("source: %.0f s, 1280x720 at 30 fps, H.264 (a key frame every 250 frames) + 2 AAC "
                    "tracks, in %s\n",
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
        // Most frames of these short clips come before their first key frame and are encoded: the
        // speed goals are on the long recording below.
        std::printf("  exportMovie %7.3f s   re-encode / cut %.1fx\n", cutOurs, ours / cutOurs);
        std::printf("  ffmpeg -ss 3.5 -to 9.5 -c copy (1 span) %7.3f s, ratio ours / ffmpeg %.2fx;"
                    " it starts at frame %d (wanted 105) and lasts %.3f s (wanted 6.000)\n",
            cutTheirs, cutOurs / cutTheirs, firstNumber(out / "ffmpeg-cut.mp4"), copyInfo.duration);
        const auto ourBytes = static_cast<double>(fs::file_size(gif));
        const auto theirBytes = static_cast<double>(fs::file_size(theirGif));
        std::printf("GIF of the 30-s screen-like movie at 640x360, 10 fps (300 frames):\n");
        std::printf("  exportGIF %7.3f s %9.0f bytes   ffmpeg palettegen+paletteuse %7.3f s %9.0f bytes\n",
            gifOurs, ourBytes, gifTheirs, theirBytes);
        std::printf("  ratios: bytes %.2fx (goal <= 0.6), time %.2fx (goal <= 1.5)\n", ourBytes / theirBytes,
            gifOurs / gifTheirs);
        // ffmpeg's fps filter is what palettegen+paletteuse were given; every third frame is the
        // frames at the planned times 0, 0.1, 0.2 … s, which exportGIF shows.
        const std::pair<const char*, QString> samplings[] {{"ffmpeg's fps=10", "fps=10,setpts=N/10/TB"},
            {"the planned times", "select='not(mod(n\\,3))',setpts=N/10/TB"}};
        for (const auto& [name, sampling] : samplings) {
            const double ours = ssim(gif, screen, gifSize, sampling);
            const double theirs = ssim(theirGif, screen, gifSize, sampling);
            std::printf(
                "  SSIM against the source at %s: ours %.4f, ffmpeg %.4f, difference %+.4f (goal >= 0)\n",
                name, ours, theirs, ours - theirs);
        }
        longRecording(cache, out);
        fs::remove_all(out);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_export: %s\n", error.what());
        return 1;
    }
    return 0;
}
