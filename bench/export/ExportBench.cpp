// Times the editor's exports against the ffmpeg command line on the same 30-second 1280×720
// recording with two audio tracks, both sides interleaved and repeated in one run (medians):
// - the re-encoded export (crop + speed 1.5 + gains) against the same filter graph with the
//   same encoder settings (libx264 preset fast crf 18 and the x264 options of our encoder:
//   no B-frames, 3 references, look-ahead 5; AAC 192 kb/s, 30 fps); once, at speed 1, that both
//   give the same picture (frames, and SSIM of one against the other);
// - the cut-only export against that re-encode and against `ffmpeg -ss/-to -c copy`, and how
//   far the latter misses the cut; both sides of that comparison run as processes (ours is this
//   program started again to export the cut);
// - on a 10-minute 1920×1080 recording made with the recorder's settings (libx264 veryfast
//   crf 23, a key frame every 250 frames, no B-frames, two AAC tracks): the cut-only export of
//   three spans and of a trim of the start, each against re-encoding the same edit (the same
//   clips with a gain on a track the movie lacks, which is not passthrough), medians of
//   interleaved runs. The cut copies the samples and encodes only the frames before each span's
//   first key frame; the re-encode decodes and encodes all of them.
// (The GIF export has a bench of its own, bench_export_gif, on a desktop recording.)
// The movies are made once and kept in a cache folder (the first argument, else a folder in
// the temporary directory); the second argument is the number of runs (5).

#include "app/editor/EditRenderer.h"
#include "fixtures/Keeping.h"
#include "fixtures/MovieFixture.h"
#include "fixtures/Tool.h"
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

constexpr int kRuns = 5;
// What media::VideoEncoder gives libx264 beyond preset and CRF.
const QStringList kOurX264 {
    "-bf", "0", "-g", "250", "-refs", "3", "-x264-params", "rc-lookahead=5:sync-lookahead=0"};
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
    return QString::fromUtf8(
        fixtures::runTool("ffmpeg", QStringList {"-hide_banner", "-y"} + arguments, 1800).standardError);
}

QString path(const fs::path& file)
{
    return QString::fromStdString(file.string());
}

int firstNumber(const fs::path& movie)
{
    return fixtures::readFrameNumber(media::frameAt(movie, 0).value_or(QImage())).value_or(-1);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// SSIM of one movie against another, frame by frame.
double ssimBetween(const fs::path& a, const fs::path& b)
{
    const QString log = ffmpeg({"-i", path(a), "-i", path(b), "-lavfi", "[0:v][1:v]ssim", "-f", "null", "-"});
    const QRegularExpressionMatch match = QRegularExpression("All:([0-9.]+)").match(log);
    return match.hasMatch() ? match.captured(1).toDouble() : 0;
}

// Crop (0.1, 0.1, 0.8, 0.8) = 1024×576 at (128, 72), gains 0.5 and 0.8, at `speed`.
EditDecision encodedEdit(double speed)
{
    EditDecision edit(kSeconds);
    edit.setCrop(Rect {0.1, 0.1, 0.8, 0.8});
    edit.setSpeed(speed);
    edit.setVolume(0, 0.5);
    edit.setVolume(1, 0.8);
    return edit;
}

// The same as a filter graph, with our encoder's settings.
QStringList encodedGraph(const fs::path& source, double speed, const fs::path& movie)
{
    const QString tempo = speed == 1 ? QString() : QString(",atempo=%1").arg(speed);
    return QStringList {"-i", path(source), "-filter_complex",
               QString("[0:v]crop=1024:576:128:72,setpts=PTS/%1,fps=30[v];[0:a:0]volume=0.5[a0];"
                       "[0:a:1]volume=0.8[a1];[a0][a1]amix=inputs=2:normalize=0%2[a]")
                   .arg(speed)
                   .arg(tempo),
               "-map", "[v]", "-map", "[a]", "-c:v", "libx264", "-preset", "fast", "-crf", "18"}
    + kOurX264
        + QStringList {
            "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k", "-ar", "48000", "-ac", "2", path(movie)};
}

// Three spans not on key frames; ffmpeg copies one of them.
EditDecision cutEdit()
{
    EditDecision cut(kSeconds);
    for (const double at : {3.5, 9.5, 12.2, 18.7, 21.35, 27.9})
        cut.split(cut.outputTime(at).value());
    for (const size_t index : {6u, 4u, 2u, 0u})
        cut.deleteClip(cut.clips()[index].id);
    return cut;
}

fs::path exportCut(const fs::path& source, const fs::path& folder)
{
    return EditRenderer::exportMovie(source, cutEdit(), Codec::h264, {folder, "cut", "mp4"}, {});
}

// Our cut-only export in a process of its own, as ffmpeg's runs.
void exportCutInProcess(const fs::path& source, const fs::path& folder)
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), {"--cut", path(source), path(folder)});
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        throw std::runtime_error("the cut export failed: " + process.readAllStandardError().toStdString());
}

// One timed piece of work of a comparison; every run of the bench times each once.
struct Timed {
    explicit Timed(std::function<void()> work)
        : work(std::move(work))
    {
    }
    std::function<void()> work;
    std::vector<double> seconds;
    double median() const { return ::median(seconds); }
};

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
    if (argc == 4 && std::string(argv[1]) == "--cut") {
        try {
            exportCut(argv[2], argv[3]);
            return 0;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
    }
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) {
        std::fprintf(stderr, "bench_export needs the ffmpeg command\n");
        return 1;
    }
    const fs::path cache
        = argc > 1 ? fs::path(argv[1]) : fs::path(QDir::tempPath().toStdString()) / "quillcast-bench-export";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : kRuns;
    try {
        const fs::path busy = cached(cache, "busy.mp4", shortSpec(true));
        const fs::path out = cache / "out";
        fs::remove_all(out);
        fs::create_directories(out);

        // The two sides at speed 1 must give the same picture, or the timings compare different work.
        const fs::path ourSame
            = EditRenderer::exportMovie(busy, encodedEdit(1), Codec::h264, {out, "same", "mp4"}, {});
        ffmpeg(encodedGraph(busy, 1, out / "ffmpeg-same.mp4"));
        const media::MovieInfo ourSameInfo = media::probe(ourSame);
        const media::MovieInfo theirSameInfo = media::probe(out / "ffmpeg-same.mp4");

        const EditDecision encoded = encodedEdit(1.5);
        const EditDecision cut = cutEdit();
        const QStringList copy {
            "-ss", "3.5", "-to", "9.5", "-i", path(busy), "-c", "copy", path(out / "ffmpeg-cut.mp4")};
        const fs::path encodedMovie = out / "encoded.mp4";
        const fs::path cutMovie = out / "cut.mp4";
        Timed ours {[&] {
            fs::remove(encodedMovie);
            EditRenderer::exportMovie(busy, encoded, Codec::h264, {out, "encoded", "mp4"}, {});
        }};
        Timed theirs {[&] { ffmpeg(encodedGraph(busy, 1.5, out / "ffmpeg-encoded.mp4")); }};
        Timed cutOurs {[&] {
            fs::remove(cutMovie);
            exportCut(busy, out);
        }};
        Timed cutOurProcess {[&] {
            fs::remove(cutMovie);
            exportCutInProcess(busy, out);
        }};
        Timed cutTheirs {[&] { ffmpeg(copy); }};
        std::vector<Timed*> sides {&ours, &theirs, &cutOurs, &cutOurProcess, &cutTheirs};
        for (int run = 0; run < runs; ++run) {
            // The order turns from run to run, so that no side always follows the same one.
            for (size_t i = 0; i < sides.size(); ++i) {
                Timed& side = *sides[(i + size_t(run)) % sides.size()];
                side.seconds.push_back(secondsOf(side.work));
            }
        }
        std::printf("source: %.0f s, 1280x720 at 30 fps, H.264 (a key frame every 250 frames) + 2 AAC "
                    "tracks, in %s\n",
            kSeconds, cache.c_str());
        std::printf("medians of %d runs, interleaved; ffmpeg's encodes get our x264 options:", runs);
        for (const QString& option : kOurX264)
            std::printf(" %s", qPrintable(option));
        std::printf(
            "\nat speed 1 (crop, gains): ours %lld frames %.3f s, ffmpeg %lld frames %.3f s, SSIM of ours "
            "against ffmpeg's %.4f\n",
            (long long)ourSameInfo.track(media::MediaType::video)->frameCount, ourSameInfo.duration,
            (long long)theirSameInfo.track(media::MediaType::video)->frameCount, theirSameInfo.duration,
            ssimBetween(ourSame, out / "ffmpeg-same.mp4"));
        std::printf("re-encode (crop, speed 1.5, gains), libx264 fast crf 18 + AAC 192k:\n");
        std::printf("  exportMovie %7.3f s (%.2f s long)   ffmpeg filter graph %7.3f s (%.2f s long)   ratio "
                    "%.2fx (goal <= 1.0)\n",
            ours.median(), media::probe(encodedMovie).duration, theirs.median(),
            media::probe(out / "ffmpeg-encoded.mp4").duration, ours.median() / theirs.median());
        const media::MovieInfo cutInfo = media::probe(cutMovie);
        const media::MovieInfo copyInfo = media::probe(out / "ffmpeg-cut.mp4");
        std::printf("cut-only, 3 spans (%.2f s expected, %.3f s written; first frame %d, expected 105):\n",
            cut.outputDuration(), cutInfo.duration, firstNumber(cutMovie));
        std::printf("  exportMovie in this process %7.3f s   re-encode / cut %.0fx (goal >= 50)\n",
            cutOurs.median(), ours.median() / cutOurs.median());
        std::printf(
            "  as a process of its own %7.3f s; ffmpeg -ss 3.5 -to 9.5 -c copy (1 span) %7.3f s, ratio "
            "ours / ffmpeg %.2fx (both processes);\n    ffmpeg starts at frame %d (wanted 105) and lasts "
            "%.3f s (wanted 6.000)\n",
            cutOurProcess.median(), cutTheirs.median(), cutOurProcess.median() / cutTheirs.median(),
            firstNumber(out / "ffmpeg-cut.mp4"), copyInfo.duration);
        longRecording(cache, out);
        fs::remove_all(out);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_export: %s\n", error.what());
        return 1;
    }
    return 0;
}
