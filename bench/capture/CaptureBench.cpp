// bench_capture [SECONDS]: records a moving 1920x1080 screen at 60 fps for SECONDS (30) with our
// capture stream, then with `ffmpeg -f x11grab … -c:v libx264` at the same preset, on one private
// Xvfb, and compares frames and CPU (the recorder's process plus the X server's) per frame.
#include "BenchProcess.h"
#include "MovingPattern.h"

#include "platform/capture/CaptureStream.h"
#include "platform/capture/RecordingOutput.h"
#include "platform/media/MovieInfo.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <regex>
#include <thread>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 60;
constexpr const char* kPreset = "veryfast"; // what media::MovieWriter uses for H.264

struct Run {
    const char* name;
    double seconds = 0; // of movie
    long long frames = 0;
    long long expected = 0;
    long long dropped = 0;
    long long duplicated = 0;
    double ownCpu = 0;
    double serverCpu = 0;

    double perFrameMs(double cpu) const { return frames ? 1000 * cpu / frames : 0; }
};

void measureMovie(const std::filesystem::path& path, Run& run)
{
    const auto info = media::probe(path);
    const auto* video = info.track(media::MediaType::video);
    run.seconds = info.duration;
    run.frames = video ? video->frameCount : 0;
}

Run recordOurs(const std::filesystem::path& path, int seconds, pid_t server)
{
    Run run {"quillcast"};
    const auto content = capture::ShareableContent::query();
    const auto filter
        = capture::CaptureFilter::forDisplay(content, content.primaryDisplay()->id, std::nullopt);
    capture::StreamConfiguration config;
    config.size = QSize(kWidth, kHeight);
    config.fps = kFps;
    config.showsCursor = true;
    capture::CaptureStream stream(filter.value(), config);
    capture::RecordingOutput output(path, Codec::h264);
    QString error = QStringLiteral("no report");
    QEventLoop finished;
    QObject::connect(&output, &capture::RecordingOutput::finished, [&](quint64, const QString& e) {
        error = e;
        finished.quit();
    });

    const double cpu = ownCpuSeconds();
    const double serverCpu = processCpuSeconds(server);
    stream.addRecordingOutput(output);
    stream.startCapture().waitForFinished();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stream.stopCapture().waitForFinished();
    finished.exec();
    run.ownCpu = ownCpuSeconds() - cpu;
    run.serverCpu = processCpuSeconds(server) - serverCpu;
    if (!error.isEmpty())
        std::fprintf(stderr, "our recording failed: %s\n", qPrintable(error));
    const auto stats = stream.statistics();
    run.dropped = stats.dropped;
    run.duplicated = stats.repeated;
    measureMovie(path, run);
    run.expected = std::llround(run.seconds * kFps);
    return run;
}

Run recordFfmpeg(const std::filesystem::path& path, const std::string& display, int seconds, pid_t server)
{
    Run run {"ffmpeg"};
    const std::string log = path.string() + ".log";
    const double serverCpu = processCpuSeconds(server);
    BenchProcess ffmpeg(
        {"ffmpeg", "-hide_banner", "-nostdin", "-f", "x11grab", "-framerate", std::to_string(kFps),
            "-video_size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "-draw_mouse", "1", "-i",
            display, "-t", std::to_string(seconds), "-c:v", "libx264", "-preset", kPreset, "-pix_fmt",
            "yuv420p", "-y", path.string()},
        log);
    ffmpeg.wait(&run.ownCpu);
    run.serverCpu = processCpuSeconds(server) - serverCpu;
    // Its last progress line says what it duplicated and dropped to keep the rate.
    std::ifstream file(log);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::regex progress(R"(dup=(\d+) drop=(\d+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), progress); it != std::sregex_iterator();
         ++it) {
        run.duplicated = std::stoll((*it)[1]);
        run.dropped = std::stoll((*it)[2]);
    }
    measureMovie(path, run);
    run.expected = std::llround(double(seconds) * kFps);
    return run;
}

void print(const Run& r)
{
    std::printf(
        "%-10s %7.2f s %6lld/%-6lld frames  dropped %-4lld duplicated %-4lld  CPU/frame: process %6.2f ms, "
        "X server %5.2f ms, total %6.2f ms\n",
        r.name, r.seconds, r.frames, r.expected, r.dropped, r.duplicated, r.perFrameMs(r.ownCpu),
        r.perFrameMs(r.serverCpu), r.perFrameMs(r.ownCpu + r.serverCpu));
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && std::string(argv[1]) == "--pattern")
        return runMovingPattern(argc > 2 && std::string(argv[2]) == "panel");
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    std::unique_ptr<BenchProcess> server;
    const std::string display = startXvfb(kWidth, kHeight, server);
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    auto pattern = std::make_unique<BenchProcess>(std::vector<std::string> {"/proc/self/exe", "--pattern"});
    std::this_thread::sleep_for(std::chrono::seconds(2)); // the texture is sent to the server first

    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const std::filesystem::path base = folder.path().toStdString();
    std::printf("%dx%d at %d fps for %d s, preset %s, on Xvfb %s\n", kWidth, kHeight, kFps, seconds, kPreset,
        display.c_str());
    const Run ours = recordOurs(base / "ours.mp4", seconds, server->pid());
    print(ours);
    const Run theirs = recordFfmpeg(base / "ffmpeg.mp4", display, seconds, server->pid());
    print(theirs);
    const double total
        = ours.perFrameMs(ours.ownCpu + ours.serverCpu) / theirs.perFrameMs(theirs.ownCpu + theirs.serverCpu);
    std::printf("ratio quillcast/ffmpeg: CPU per frame %.2f (process only %.2f), frames %.3f\n", total,
        ours.perFrameMs(ours.ownCpu) / theirs.perFrameMs(theirs.ownCpu),
        double(ours.frames) / double(theirs.frames));

    // As in a real recording: the control panel is on screen and left out of every frame.
    pattern
        = std::make_unique<BenchProcess>(std::vector<std::string> {"/proc/self/exe", "--pattern", "panel"});
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Run withPanel = recordOurs(base / "panel.mp4", seconds, server->pid());
    withPanel.name = "+panel";
    print(withPanel);
    return 0;
}
