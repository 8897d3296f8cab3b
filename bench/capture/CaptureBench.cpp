// bench_capture [SECONDS] [REPEATS]: on one private 1920x1080 Xvfb showing a moving picture, records
// SECONDS (10) at 30 and at 60 fps, REPEATS (2) times each, the sides interleaved:
//   quillcast         our capture stream and movie writer, nothing left out
//   quillcast+panel   the same with a panel on screen that every frame leaves out, as in a recording
//   ffmpeg            `ffmpeg -f x11grab … -c:v libx264 -preset veryfast` at its own defaults
//   ffmpeg=ours       the same given our encoder settings
// and prints per run the file size, the CPU of the recording process and of the X server, the
// frames checked against the timecode the picture shows, the start latency (start call to the
// first frame's picture) and the stop latency (stop to the saved movie; ours also for 10 parts),
// then the medians over the steady runs (see steady()) and the ratios to ffmpeg. Last, the idle cost: the X
// server and the tray program (or a held redirection, as the program held from launch before) for 10 s of the
// same moving screen. `bench_capture --idle [REPEATS]` runs the idle part alone; QUILLCAST_PROGRAM may name
// several programs, separated by ':', which take turns in each repeat.
#include "BenchProcess.h"
#include "MovingPattern.h"

#include "app/recording/RecordingFiles.h"
#include "platform/capture/CaptureStream.h"
#include "platform/capture/MonotonicClock.h"
#include "platform/capture/RecordingOutput.h"
#include "platform/capture/Redirection.h"
#include "platform/capture/ShareableContent.h"
#include "platform/media/MovieInfo.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kCrf = 23; // media::MovieSettings' default, given to ffmpeg too
constexpr int kStopParts = 10;
// What media::VideoEncoder gives libx264 beyond preset and CRF, and how it converts the colours.
const std::vector<std::string> kOurX264 {"-bf", "0", "-g", "250", "-refs", "3", "-x264-params",
    "rc-lookahead=5:sync-lookahead=0", "-sws_flags", "bilinear+full_chroma_inp"};

struct Run {
    std::string side;
    int fps = 0;
    double seconds = 0; // of movie
    double bytes = 0;
    double ownCpu = 0; // seconds
    double serverCpu = 0;
    long frames = 0;
    long lost = 0; // frames the movie lacks against the pattern's clock, first frame to last
    long repeated = 0; // frames that show the same step as the one before (a late frame)
    long skipped = 0; // steps between frames beyond one frame's worth (an early or a lost frame)
    long unreadable = 0; // timecodes that go backwards or leap
    long keyFrames = 0;
    double startMs = 0;
    double stopMs = 0;
    double stop10Ms = -1;
};

int64_t patternStartNs;

double ms(int64_t ns)
{
    return double(ns) / 1e6;
}

// The timecode of every frame of a movie, read back by ffmpeg from the decoded pictures.
std::vector<long> timecodes(const fs::path& movie)
{
    const std::string command = "ffmpeg -v error -i '" + movie.string() + "' -vf crop="
        + std::to_string(kTimecodeBits * kTimecodeSquare) + ":" + std::to_string(kTimecodeSquare)
        + ":0:0,scale=" + std::to_string(kTimecodeBits) + ":1:flags=area -f rawvideo -pix_fmt gray -";
    std::vector<long> codes;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return codes;
    unsigned char bits[kTimecodeBits];
    while (std::fread(bits, 1, kTimecodeBits, pipe) == size_t(kTimecodeBits)) {
        long code = 0;
        for (unsigned char b : bits)
            code = code << 1 | (b > 128);
        codes.push_back(code);
    }
    pclose(pipe);
    return codes;
}

// How many of a movie's video packets are key frames, as ffprobe reads them.
long keyFrames(const fs::path& movie)
{
    const std::string command
        = "ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 '" + movie.string()
        + "'";
    long count = 0;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char line[64];
    while (std::fgets(line, sizeof line, pipe))
        count += line[0] == 'K';
    pclose(pipe);
    return count;
}

// Checks the frames against the pattern's steps and the start against the first frame's picture.
void measureMovie(const fs::path& path, int64_t startCallNs, Run& run)
{
    const auto info = media::probe(path);
    run.seconds = info.duration;
    run.bytes = double(fs::file_size(path));
    run.keyFrames = keyFrames(path);
    const std::vector<long> codes = timecodes(path);
    run.frames = long(codes.size());
    const long step = kPatternFps / run.fps;
    // A late frame shows a step twice and the next one skips a step: the timeline holds. A frame lost
    // puts every later one a frame further ahead.
    long good = 0;
    for (size_t i = 1; i < codes.size(); ++i) {
        const long d = codes[i] - codes[i - 1];
        if (d < 0 || d > 64 * step) {
            ++run.unreadable;
            continue;
        }
        ++good;
        if (d == 0)
            ++run.repeated;
        else if (d > step)
            run.skipped += (d + step / 2) / step - 1;
    }
    if (!run.unreadable && codes.size() > 1)
        run.lost = std::lround(double(codes.back() - codes.front()) / double(step)) - good;
    if (!codes.empty())
        run.startMs = ms(patternStartNs + codes.front() * 1'000'000'000LL / kPatternFps - startCallNs);
}

// One of our parts: the stream runs `seconds`; when `parts` > 1 the output is replaced that often
// on the way, as pausing and resuming does. The stop ends with the saved movie.
Run recordOurs(const std::string& side, const fs::path& folder, int fps, int seconds, int parts, pid_t server)
{
    Run run {side, fps};
    const double cpu = ownCpuSeconds();
    const double serverCpu = processCpuSeconds(server);
    const int64_t startCall = capture::monotonicNs();
    const auto content = capture::ShareableContent::query();
    const auto filter
        = capture::CaptureFilter::forDisplay(content, content.primaryDisplay()->id, std::nullopt);
    capture::StreamConfiguration config;
    config.size = QSize(kWidth, kHeight);
    config.fps = fps;
    config.showsCursor = true;
    capture::CaptureStream stream(filter.value(), config);
    std::vector<std::unique_ptr<capture::RecordingOutput>> outputs;
    std::vector<fs::path> paths;
    int finished = 0;
    QEventLoop loop;
    const auto attach = [&] {
        paths.push_back(folder / ("part" + std::to_string(paths.size()) + ".mp4"));
        outputs.push_back(std::make_unique<capture::RecordingOutput>(paths.back(), Codec::h264));
        QObject::connect(
            outputs.back().get(), &capture::RecordingOutput::finished, [&](quint64, const QString& e) {
                if (!e.isEmpty())
                    std::fprintf(stderr, "our recording failed: %s\n", qPrintable(e));
                ++finished;
                loop.quit();
            });
        stream.addRecordingOutput(*outputs.back());
    };
    attach();
    stream.startCapture().waitForFinished();
    for (int part = 1; part < parts; ++part) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 * seconds / parts));
        stream.removeRecordingOutput(*outputs.back());
        attach();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000 * seconds / parts));
    const int64_t stopCall = capture::monotonicNs();
    stream.stopCapture().waitForFinished();
    while (finished < int(outputs.size()))
        loop.exec();
    const fs::path saved = RecordingFiles::save(paths, folder, std::chrono::system_clock::now()).url;
    const int64_t done = capture::monotonicNs();
    run.ownCpu = ownCpuSeconds() - cpu;
    run.serverCpu = processCpuSeconds(server) - serverCpu;
    run.stopMs = ms(done - stopCall);
    measureMovie(saved, startCall, run);
    fs::remove_all(folder);
    return run;
}

Run recordFfmpeg(const std::string& side, const fs::path& folder, const std::string& display, int fps,
    int seconds, bool ourSettings, pid_t server)
{
    Run run {side, fps};
    fs::create_directories(folder);
    const fs::path path = folder / "ffmpeg.mp4";
    std::vector<std::string> argv {"ffmpeg", "-hide_banner", "-nostdin", "-f", "x11grab", "-framerate",
        std::to_string(fps), "-video_size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
        "-draw_mouse", "1", "-i", display, "-c:v", "libx264", "-preset", "veryfast", "-crf",
        std::to_string(kCrf), "-pix_fmt", "yuv420p"};
    if (ourSettings) {
        argv.insert(argv.end(), kOurX264.begin(), kOurX264.end());
        argv.insert(argv.end(), {"-threads", fps > 30 ? "4" : "2"}); // as CaptureStream picks for 1080p
    }
    argv.insert(argv.end(), {"-y", path.string()});
    const double serverCpu = processCpuSeconds(server);
    const int64_t startCall = capture::monotonicNs();
    BenchProcess ffmpeg(argv, (folder / "log").string());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const int64_t stopCall = capture::monotonicNs();
    kill(ffmpeg.pid(), SIGINT); // as q does: it finishes the file
    ffmpeg.wait(&run.ownCpu);
    run.stopMs = ms(capture::monotonicNs() - stopCall);
    run.serverCpu = processCpuSeconds(server) - serverCpu;
    measureMovie(path, startCall, run);
    fs::remove_all(folder);
    return run;
}

double percentOfCore(double cpu, double seconds)
{
    return seconds > 0 ? 100 * cpu / seconds : 0;
}

void print(const Run& r)
{
    std::printf(
        "%-16s %2d fps %6.2f s %7.2f MB  CPU %% core: process %5.1f, X %5.1f, total %5.1f  "
        "frames %4ld (key %ld) lost %ld (late %ld, early %ld, unreadable %ld)  start %6.1f ms  stop %6.1f ms",
        r.side.c_str(), r.fps, r.seconds, r.bytes / 1e6, percentOfCore(r.ownCpu, r.seconds),
        percentOfCore(r.serverCpu, r.seconds), percentOfCore(r.ownCpu + r.serverCpu, r.seconds), r.frames,
        r.keyFrames, r.lost, r.repeated, r.skipped, r.unreadable, r.startMs, r.stopMs);
    if (r.stop10Ms >= 0)
        std::printf(" (%d parts: %6.1f ms)", kStopParts, r.stop10Ms);
    std::printf("\n");
    std::fflush(stdout);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A run whose grabs fell into pairs (one frame repeating the last picture, the next skipping one)
// recorded fewer different pictures, and a repeat costs its encoder almost nothing: it did not record
// the same content as the others. ffmpeg now and then does this for a whole run at 60 fps (over 90 %
// of its frames repeats), as does any grabber whose clock ticks just on the picture's steps.
bool steady(const Run& r)
{
    return r.frames > 0 && r.repeated * 4 <= r.frames;
}

// Medians per side and frame rate over the steady runs (over all, when none was): bytes and CPU per
// second of movie, latencies.
struct Summary {
    double bytesPerSecond, cpuOwn, cpuServer, startMs, stopMs, stop10Ms, keyFrames;
    long lost, unreadable;
    int steadyRuns, runs;
};

Summary summarize(const std::vector<Run>& runs, const std::string& side, int fps)
{
    std::vector<double> bytes, own, server, start, stop, stop10, keys;
    Summary s {};
    for (const Run& r : runs) {
        if (r.side == side && r.fps == fps) {
            ++s.runs;
            s.steadyRuns += steady(r);
        }
    }
    for (const Run& r : runs) {
        if (r.side != side || r.fps != fps || (s.steadyRuns > 0 && !steady(r)))
            continue;
        bytes.push_back(r.bytes / r.seconds);
        keys.push_back(double(r.keyFrames));
        own.push_back(percentOfCore(r.ownCpu, r.seconds));
        server.push_back(percentOfCore(r.serverCpu, r.seconds));
        start.push_back(r.startMs);
        stop.push_back(r.stopMs);
        if (r.stop10Ms >= 0)
            stop10.push_back(r.stop10Ms);
        s.lost += r.lost;
        s.unreadable += r.unreadable;
    }
    s.bytesPerSecond = median(bytes);
    s.keyFrames = median(keys);
    s.cpuOwn = median(own);
    s.cpuServer = median(server);
    s.startMs = median(start);
    s.stopMs = median(stop);
    s.stop10Ms = stop10.empty() ? -1 : median(stop10);
    return s;
}

// CPU (% of a core) of the X server and of `program` over `seconds`.
std::pair<double, double> idleCost(pid_t server, pid_t program, int seconds)
{
    const double x = processCpuSeconds(server);
    const double p = program > 0 ? processCpuSeconds(program) : ownCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double xUsed = processCpuSeconds(server) - x;
    const double pUsed = (program > 0 ? processCpuSeconds(program) : ownCpuSeconds()) - p;
    return {percentOfCore(xUsed, seconds), program > 0 ? percentOfCore(pUsed, seconds) : 0};
}

void printSummary(const std::vector<Run>& runs)
{
    std::printf("\nmedians per second of movie over the steady runs (at most 25 %% of frames repeating the "
                "last; * none was: all runs), key frames per run; ratios to ffmpeg at its defaults\n");
    std::printf("%-16s %3s %5s %9s %6s %5s %8s %6s %7s %6s %9s %9s %9s %5s %5s\n", "side", "fps", "runs",
        "MB/min", "size×", "keys", "process%", "X%", "total%", "CPU×", "start ms", "stop ms", "stop10 ms",
        "lost", "bad");
    for (int fps : {30, 60}) {
        const Summary ff = summarize(runs, "ffmpeg", fps);
        for (const char* side : {"quillcast", "quillcast+panel", "ffmpeg", "ffmpeg=ours"}) {
            const Summary s = summarize(runs, side, fps);
            const std::string used
                = std::to_string(s.steadyRuns) + "/" + std::to_string(s.runs) + (s.steadyRuns ? "" : "*");
            std::printf(
                "%-16s %3d %5s %9.2f %6.2f %5.0f %8.1f %6.1f %7.1f %6.2f %9.1f %9.1f %9.1f %5ld %5ld\n", side,
                fps, used.c_str(), s.bytesPerSecond * 60 / 1e6, s.bytesPerSecond / ff.bytesPerSecond,
                s.keyFrames, s.cpuOwn, s.cpuServer, s.cpuOwn + s.cpuServer,
                (s.cpuOwn + s.cpuServer) / (ff.cpuOwn + ff.cpuServer), s.startMs, s.stopMs, s.stop10Ms,
                s.lost, s.unreadable);
        }
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 2 && std::string(argv[1]) == "--pattern")
        return runMovingPattern(argv[2]);
    if (argc > 1 && std::string(argv[1]) == "--panel")
        return runPanel();
    const bool idleOnly = argc > 1 && std::string(argv[1]) == "--idle";
    const int seconds = argc > 1 && !idleOnly ? std::max(2, std::atoi(argv[1])) : 10;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;

    std::unique_ptr<BenchProcess> server;
    const std::string display = startXvfb(kWidth, kHeight, server);
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    QTemporaryDir folder;
    const fs::path base = folder.path().toStdString();
    const fs::path clock = base / "clock";
    BenchProcess pattern({"/proc/self/exe", "--pattern", clock.string()});
    while (!fs::exists(clock) || fs::file_size(clock) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the texture is sent first
    std::ifstream(clock) >> patternStartNs;

    QCoreApplication app(argc, argv);
    std::printf("%dx%d, %d s a run, %d runs a side, CRF %d, preset veryfast, on Xvfb %s; ffmpeg=ours adds",
        kWidth, kHeight, seconds, repeats, kCrf, display.c_str());
    for (const std::string& a : kOurX264)
        std::printf(" %s", a.c_str());
    std::printf("\n");
    std::vector<Run> runs;
    int n = 0;
    for (int repeat = 0; repeat < (idleOnly ? 0 : repeats); ++repeat) {
        for (int fps : {30, 60}) {
            // The order turns from repeat to repeat, so that no side always follows the same one.
            std::vector<std::string> sides {"quillcast", "ffmpeg", "quillcast+panel", "ffmpeg=ours"};
            std::rotate(sides.begin(), sides.begin() + repeat % sides.size(), sides.end());
            for (const std::string& side : sides) {
                const fs::path runFolder = base / std::to_string(n++);
                Run run;
                if (side == "ffmpeg" || side == "ffmpeg=ours") {
                    run = recordFfmpeg(
                        side, runFolder, display, fps, seconds, side == "ffmpeg=ours", server->pid());
                } else {
                    std::unique_ptr<BenchProcess> panel;
                    if (side == "quillcast+panel") {
                        panel = std::make_unique<BenchProcess>(
                            std::vector<std::string> {"/proc/self/exe", "--panel"});
                        std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    }
                    fs::create_directories(runFolder);
                    run = recordOurs(side, runFolder, fps, seconds, 1, server->pid());
                    if (side == "quillcast") {
                        fs::create_directories(runFolder);
                        const Run parted
                            = recordOurs(side, runFolder, fps, seconds, kStopParts, server->pid());
                        run.stop10Ms = parted.stopMs;
                    }
                }
                print(run);
                runs.push_back(run);
            }
        }
    }

    if (!idleOnly)
        printSummary(runs);
    // Idle: the moving screen alone, with the tray program waiting, and with a redirection held.
    constexpr int kIdleSeconds = 10;
    std::vector<std::string> programs;
    {
        std::istringstream list(
            std::getenv("QUILLCAST_PROGRAM") ? std::getenv("QUILLCAST_PROGRAM") : QUILLCAST_PROGRAM);
        for (std::string program; std::getline(list, program, ':');)
            if (!program.empty())
                programs.push_back(program);
    }
    setenv("APP_STORE", (base / "store").c_str(), 1); // the program's settings, fresh
    std::printf("\nidle, %d s each, X server and program CPU in %% of a core; the screen alone before and "
                "after each, the extra against their mean\n",
        kIdleSeconds);
    std::fflush(stdout);
    const auto screenAlone = [&] {
        const double x = idleCost(server->pid(), 0, kIdleSeconds).first;
        std::printf("screen alone          X %5.2f\n", x);
        std::fflush(stdout);
        return x;
    };
    std::map<std::string, std::vector<double>> ownShare, extraShare;
    double before = screenAlone();
    for (int repeat = 0; repeat < repeats; ++repeat) {
        for (const std::string& program : programs) {
            std::pair<double, double> idle;
            {
                BenchProcess tray({program}, (base / "tray.log").string());
                std::this_thread::sleep_for(std::chrono::seconds(3)); // launched and settled
                idle = idleCost(server->pid(), tray.pid(), kIdleSeconds);
                kill(tray.pid(), SIGKILL); // what it does on the way out is not measured here
            }
            std::printf("tray program idle     X %5.2f  program %5.2f  %s\n", idle.first, idle.second,
                program.c_str());
            std::fflush(stdout);
            const double after = screenAlone();
            const double extra = idle.first - (before + after) / 2 + idle.second;
            std::printf("  extra %5.2f\n", extra);
            std::fflush(stdout);
            ownShare[program].push_back(idle.second);
            extraShare[program].push_back(extra);
            before = after;
        }
        {
            const capture::RedirectionHold hold;
            const double held = idleCost(server->pid(), 0, kIdleSeconds).first;
            std::printf("redirection held      X %5.2f\n", held);
            std::fflush(stdout);
            const double after = screenAlone();
            std::printf("  extra %5.2f\n", held - (before + after) / 2);
            std::fflush(stdout);
            extraShare["redirection held"].push_back(held - (before + after) / 2);
        }
        // The server stays busier for a while after the redirection ends: a fresh baseline.
        before = screenAlone();
    }
    std::printf("\nidle medians             program   extra (program + X server)\n");
    for (const auto& [name, extras] : extraShare)
        std::printf("  %-22s %7.2f %7.2f  %s\n", "", ownShare.count(name) ? median(ownShare[name]) : 0.0,
            median(extras), name.c_str());
    return 0;
}
