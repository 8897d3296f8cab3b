// bench_export_gif [CACHE] [REPEATS]: the editor's GIF export against other GIF makers on a real
// desktop recording. Run it in the desktop session of scripts/test-env.sh (1440x900, openbox).
//
// The recording (made once, kept in CACHE, else a folder in the temporary directory): an xterm
// scrolling a man page (a licence text where man pages are missing), a second xterm showing a
// clock that is dragged about the screen, and a pointer on its own path, recorded for 30 s
// through our capture stream and movie writer at the recorder's settings (the whole screen,
// 30 fps, H.264, pointer shown).
//
// Each side turns the first 30 s into a 10-fps GIF of 640x400, REPEATS (3) times, interleaved:
//   quillcast        EditRenderer::exportGIF, the whole pipeline (decode, scale, quantise, write)
//   ffmpeg           fps=10:round=up + lanczos + palettegen + paletteuse at their defaults
//   ffmpeg screen    the same with stats_mode=diff, diff_mode=rectangle, dither=sierra2_4a
//   gifski           gifski from npm, quality 90, on PNG frames of the same sampling and scale;
//                    making the PNG frames is not timed (skipped when npm cannot install it)
// Printed: bytes, the median time, and SSIM: the mean over the planned times 0, 0.1, 0.2 … s of
// each GIF frame against the source frame at that time (fps=10:round=up) scaled with lanczos;
// then the ratios to gifski.

#include "app/editor/EditRenderer.h"
#include "app/recording/RecordingFiles.h"
#include "fixtures/Tool.h"
#include "platform/capture/CaptureFilter.h"
#include "platform/capture/CaptureStream.h"
#include "platform/capture/RecordingOutput.h"
#include "platform/capture/ShareableContent.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr QSize kScreen(1440, 900);
constexpr QSize kGif(640, 400);
constexpr double kRecordSeconds = 30.5; // a little more than the GIF's 30 s
constexpr int kFrames = 300;

// Starts the scene and answers "ready" on standard output once its windows are up; then drags
// the clock and moves the pointer for `seconds` and ends everything it started.
const char* const kScene = R"scene(
seconds=$1
xterm -geometry 110x48+10+10 -fa 'DejaVu Sans Mono' -fs 10 -T manual -e sh -c \
  '{ MANWIDTH=108 man -P cat bash 2>/dev/null || cat /usr/share/common-licenses/GPL-3; } |
   while IFS= read -r line; do printf "%s\n" "$line"; sleep 0.05; done; sleep 60' &
xterm -geometry 10x1+900+120 -fa 'DejaVu Sans Mono' -fs 26 -T clock -e sh -c \
  'while :; do printf "\r%s" "$(date +%H:%M:%S)"; sleep 0.2; done' &
trap 'kill $(jobs -p) 2>/dev/null' EXIT
clock=$(xdotool search --sync --name '^clock$' | head -n 1)
xdotool search --sync --name '^manual$' >/dev/null
sleep 1
echo ready
# The clock goes round an ellipse every 12 s, the pointer along a diagonal and back every 8 s.
for i in $(seq 0 $((seconds * 30))); do
  set -- $(awk -v i="$i" 'BEGIN { a = i / 360 * 6.2832; b = (i % 240) / 120; if (b > 1) b = 2 - b;
    printf "%d %d %d %d", 900 + 300 * cos(a), 400 + 250 * sin(a), 100 + 1200 * b, 80 + 700 * b }')
  xdotool windowmove "$clock" "$1" "$2" mousemove "$3" "$4"
  sleep 0.033
done
)scene";

QString path(const fs::path& file)
{
    return QString::fromStdString(file.string());
}

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs a program to its end; returns its standard error.
QString run(const QString& program, const QStringList& arguments)
{
    return QString::fromUtf8(fixtures::runTool(program, arguments, 1800).standardError);
}

QString ffmpeg(const QStringList& arguments)
{
    return run("ffmpeg", QStringList {"-hide_banner", "-nostdin", "-y"} + arguments);
}

// The planned times 0, 0.1 … 29.9 s of the source, scaled to the GIF's size with lanczos.
QString sampledSource()
{
    return QString("fps=10:round=up,trim=end_frame=%1,scale=%2:%3:flags=lanczos")
        .arg(kFrames)
        .arg(kGif.width())
        .arg(kGif.height());
}

// Records the scene for kRecordSeconds into `movie`.
void record(const fs::path& movie)
{
    std::printf("recording the desktop scene into %s\n", movie.c_str());
    std::fflush(stdout);
    QProcess scene;
    scene.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    scene.start("bash", {"-c", kScene, "scene", QString::number(static_cast<int>(kRecordSeconds) + 3)});
    while (!scene.canReadLine())
        if (!scene.waitForReadyRead(30000))
            throw std::runtime_error("the desktop scene did not start (are xterm and xdotool installed?)");
    const fs::path parts = movie.parent_path() / "parts";
    fs::remove_all(parts);
    fs::create_directories(parts);
    const auto content = capture::ShareableContent::query();
    const auto filter
        = capture::CaptureFilter::forDisplay(content, content.primaryDisplay()->id, std::nullopt);
    capture::StreamConfiguration config; // as ScreenRecorder sets it up with the default options
    config.size = kScreen;
    config.fps = 30;
    config.showsCursor = true;
    capture::CaptureStream stream(filter.value(), config);
    const fs::path part = parts / "part0.mp4";
    capture::RecordingOutput output(part, Codec::h264);
    stream.addRecordingOutput(output);
    stream.startCapture().waitForFinished();
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(kRecordSeconds * 1000)));
    stream.stopCapture().waitForFinished();
    if (!output.waitUntilWritten(std::chrono::minutes(2)))
        throw std::runtime_error("the recording was not written");
    const fs::path saved = RecordingFiles::save({part}, parts, std::chrono::system_clock::now()).url;
    fs::rename(saved, movie);
    fs::remove_all(parts);
    scene.waitForFinished(60000);
}

// gifski from npm in a folder of its own; none when it does not install.
std::optional<QString> installGifski(const fs::path& folder)
{
    const fs::path program = folder / "node_modules/gifski/bin/debian/gifski";
    if (!fs::exists(program)) {
        fs::create_directories(folder);
        QProcess npm;
        npm.setWorkingDirectory(path(folder));
        npm.start("npm", {"install", "--no-save", "--no-package-lock", "--no-audit", "--no-fund", "gifski"});
        if (!npm.waitForFinished(300000) || npm.exitCode() != 0 || !fs::exists(program)) {
            std::printf("gifski: skipped, npm could not install it\n");
            return std::nullopt;
        }
    }
    QProcess probe;
    probe.start(path(program), {"--version"});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0) {
        std::printf("gifski: skipped, it does not run here\n");
        return std::nullopt;
    }
    return path(program);
}

struct Side {
    Side(std::string name, fs::path gif, std::function<void()> make)
        : name(std::move(name))
        , gif(std::move(gif))
        , make(std::move(make))
    {
    }
    std::string name;
    fs::path gif;
    std::function<void()> make;
    std::vector<double> seconds;
    double bytes = 0;
    double ssim = 0;
    int compared = 0;
};

// The mean SSIM of the GIF's frames at 0, 0.1 … s against the source at the same times.
void measure(Side& side, const fs::path& source, const fs::path& stats)
{
    side.bytes = static_cast<double>(fs::file_size(side.gif));
    ffmpeg({"-i", path(side.gif), "-i", path(source), "-lavfi",
        QString("[0:v]fps=10,format=rgb24,setpts=N/10/TB[g];[1:v]%1,format=rgb24,setpts=N/10/TB[r];"
                "[g][r]ssim=stats_file=%2:shortest=1")
            .arg(sampledSource(), path(stats)),
        "-f", "null", "-"});
    QFile lines(path(stats));
    if (!lines.open(QIODevice::ReadOnly))
        throw std::runtime_error("ffmpeg wrote no SSIM figures");
    double sum = 0;
    side.compared = 0;
    static const QRegularExpression all("All:([0-9.]+)");
    while (!lines.atEnd()) {
        const QRegularExpressionMatch match = all.match(QString::fromUtf8(lines.readLine()));
        if (!match.hasMatch())
            continue;
        sum += match.captured(1).toDouble();
        ++side.compared;
    }
    side.ssim = side.compared ? sum / side.compared : 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable("ffmpeg").isEmpty()
        || QStandardPaths::findExecutable("xterm").isEmpty()) {
        std::fprintf(stderr, "bench_export_gif needs ffmpeg, xterm and xdotool in scripts/test-env.sh\n");
        return 1;
    }
    const fs::path cache = argc > 1 ? fs::path(argv[1])
                                    : fs::path(QDir::tempPath().toStdString()) / "quillcast-bench-export-gif";
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    try {
        fs::create_directories(cache);
        const fs::path source = cache / "desktop.mp4";
        if (!fs::exists(source))
            record(source);
        const fs::path out = cache / "out";
        fs::remove_all(out);
        fs::create_directories(out);

        const QString sampled = sampledSource();
        std::vector<Side> sides;
        sides.emplace_back("quillcast", out / "quillcast.gif", [&] {
            const fs::path made
                = EditRenderer::exportGIF(source, EditDecision(30), {out, "quillcast-made", "gif"}, {});
            fs::rename(made, out / "quillcast.gif");
        });
        sides.emplace_back("ffmpeg", out / "ffmpeg.gif", [&] {
            ffmpeg({"-i", path(source), "-vf", sampled + ",split[a][b];[a]palettegen[p];[b][p]paletteuse",
                "-loop", "0", path(out / "ffmpeg.gif")});
        });
        sides.emplace_back("ffmpeg screen", out / "ffmpeg-screen.gif", [&] {
            ffmpeg({"-i", path(source), "-vf",
                sampled
                    + ",split[a][b];[a]palettegen=stats_mode=diff[p];"
                      "[b][p]paletteuse=dither=sierra2_4a:diff_mode=rectangle",
                "-loop", "0", path(out / "ffmpeg-screen.gif")});
        });
        if (const std::optional<QString> gifski = installGifski(cache / "gifski")) {
            const fs::path frames = out / "frames";
            fs::create_directories(frames);
            const double making = secondsOf([&] {
                ffmpeg({"-i", path(source), "-vf", sampled, path(frames / "%03d.png")});
            });
            std::printf("gifski's PNG frames took %.2f s to make (not in its time)\n", making);
            QStringList arguments {
                "--quiet", "--fps", "10", "--quality", "90", "--output", path(out / "gifski.gif")};
            for (int i = 1; i <= kFrames; ++i)
                arguments << path(frames / QString::asprintf("%03d.png", i).toStdString());
            sides.emplace_back(
                "gifski", out / "gifski.gif", [program = *gifski, arguments] { run(program, arguments); });
        }

        for (int repeat = 0; repeat < repeats; ++repeat)
            for (Side& side : sides) {
                fs::remove(side.gif);
                side.seconds.push_back(secondsOf(side.make));
            }
        for (Side& side : sides)
            measure(side, source, out / "ssim.log");

        std::printf("source: %s, %dx%d at 30 fps recorded by our capture stream; GIFs of %dx%d at 10 fps\n",
            source.c_str(), kScreen.width(), kScreen.height(), kGif.width(), kGif.height());
        std::printf("medians of %d interleaved runs; SSIM over the frames at the planned times\n", repeats);
        std::printf("| GIF | bytes | time | SSIM | frames compared |\n|---|---|---|---|---|\n");
        for (const Side& side : sides)
            std::printf("| %s | %.0f | %.2f s | %.4f | %d |\n", side.name.c_str(), side.bytes,
                median(side.seconds), side.ssim, side.compared);
        const auto gifski
            = std::find_if(sides.begin(), sides.end(), [](const Side& s) { return s.name == "gifski"; });
        if (gifski != sides.end()) {
            const Side& ours = sides.front();
            std::printf("quillcast / gifski: bytes %.2fx (goal <= 0.85), time %.2fx (goal <= 0.5), "
                        "SSIM %+.4f (goal >= 0)\n",
                ours.bytes / gifski->bytes, median(ours.seconds) / median(gifski->seconds),
                ours.ssim - gifski->ssim);
        }
        fs::remove_all(out);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_export_gif: %s\n", error.what());
        return 1;
    }
    return 0;
}
