#include "EndToEnd.h"
#include "fixtures/Tool.h"
#include "Reference.h"

#include "app/editor/EditorModel.h"
#include "app/editor/EditorView.h"
#include "app/editor/Player.h"
#include "app/editor/PlayerItem.h"
#include "app/editor/PlayerView.h"
#include "platform/capture/CaptureStream.h"
#include "platform/capture/RecordingOutput.h"
#include "platform/capture/ShareableContent.h"
#include "platform/media/AudioReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <QCoreApplication>
#include <QFuture>
#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

namespace fs = std::filesystem;

namespace endToEnd {

namespace {

// Flashes come on the movie's 30-fps frames: at 50 fps they fall at varying points between grabs, so
// the grabs' own steps average out over a run.
constexpr int kRecordFps = 50;
constexpr int kSampleRate = 48000;
// The sound server sends a new recording's first samples a second or so after it opens.
constexpr int kSoundSettleMs = 2500;
// A beep or flash starts after at least this long without one.
constexpr double kQuiet = 0.15;
// Between the reference's flashes and the player's.
constexpr int kBetweenMs = 1000;

QString run(const QString& program, const QStringList& arguments)
{
    return QString::fromUtf8(fixtures::runTool(program, arguments, 300).standardOutput);
}

void await(QFuture<void> future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 30000))
        throw std::runtime_error("the recorder did not answer");
    future.waitForFinished(); // throws what the recorder threw
}

// The centre half of the picture in the view, in root pixels, even-sized.
QRect pictureArea(EditorView& view)
{
    PlayerView* player = view.playerView();
    const QRect picture = PlayerView::fit(player->rect(), view.model().videoSize()).toAlignedRect();
    QRect area(0, 0, picture.width() / 2 & ~1, picture.height() / 2 & ~1);
    area.moveCenter(picture.center());
    return QRect(player->mapToGlobal(area.topLeft()), area.size());
}

// Picture onsets: halfway between the last dark frame and the first bright one, in movie seconds.
std::vector<double> flashOnsets(const fs::path& movie)
{
    const QString frames = run("ffprobe",
        {"-v", "error", "-f", "lavfi", "-i",
            "movie='" + QString::fromStdString(movie.string()) + "',signalstats", "-show_entries",
            "frame=pts_time:frame_tags=lavfi.signalstats.YAVG", "-of", "csv=p=0"});
    std::vector<std::pair<double, double>> luma; // time, mean luma
    for (const QString& line : frames.split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(',');
        if (fields.size() == 2)
            luma.emplace_back(fields[0].toDouble(), fields[1].toDouble());
    }
    std::vector<double> onsets;
    if (luma.empty())
        return onsets;
    const auto [low, high] = std::minmax_element(
        luma.begin(), luma.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    const double threshold = (low->second + high->second) / 2;
    double lastBright = -1e9;
    for (size_t i = 1; i < luma.size(); ++i) {
        if (luma[i].second < threshold)
            continue;
        if (luma[i - 1].second < threshold && luma[i].first - lastBright > kQuiet)
            onsets.push_back((luma[i - 1].first + luma[i].first) / 2);
        lastBright = luma[i].first;
    }
    return onsets;
}

// Sound onsets: the first sample above a third of the loudest, in movie seconds.
std::vector<double> beepOnsets(const fs::path& movie)
{
    const std::vector<float> sound = media::readAudio(movie, 0, kSampleRate);
    float peak = 0;
    for (const float s : sound)
        peak = std::max(peak, std::abs(s));
    std::vector<double> onsets;
    if (peak < 0.01f)
        return onsets;
    const long quiet = long(kQuiet * kSampleRate);
    long lastLoud = -quiet - 1;
    for (size_t i = 0; i < sound.size(); ++i) {
        if (std::abs(sound[i]) < peak / 3)
            continue;
        if (long(i) - lastLoud > quiet)
            onsets.push_back(double(i) / kSampleRate);
        lastLoud = long(i);
    }
    return onsets;
}

// In a process of its own, as another program would show it.
void showReference(const QRect& area)
{
    run(QCoreApplication::applicationFilePath(),
        {"--reference", QString::number(area.x()), QString::number(area.y()), QString::number(area.width()),
            QString::number(area.height())});
}

void setSpeed(EditorModel& model, double speed)
{
    if (model.edit().speed() == speed)
        return;
    const PlayerItem* before = model.player().currentItem().get();
    model.change([speed](EditDecision& edit) { edit.setSpeed(speed); });
    if (!QTest::qWaitFor([&] { return model.player().currentItem().get() != before; }, 30000))
        throw std::runtime_error("the preview of the new speed did not come");
}

void seekToStart(EditorModel& model)
{
    QSignalSpy shown(&model.player(), &Player::seekShown);
    model.seek(0);
    if (!QTest::qWaitFor([&] { return !shown.isEmpty() && shown.last().at(0).toDouble() == 0; }, 10000))
        throw std::runtime_error("the seek to the start did not show");
}

} // namespace

void writeFlashMovie(const fs::path& movie)
{
    // Half a second after the last flash: no part of a further one.
    const double seconds = kFirstFlash + (kFlashes - 1) * kFlashPeriod + 0.5;
    const int firstFrame = int(std::lround(kFirstFlash * 30));
    const int period = int(std::lround(kFlashPeriod * 30));
    const int length = int(std::lround(kFlashLength * 30));
    const QString video = QString("color=c=black:s=640x360:r=30:d=%1,drawbox=c=white:t=fill:"
                                  "enable='gte(n,%2)*lt(mod(n-%2,%3),%4)'")
                              .arg(seconds)
                              .arg(firstFrame)
                              .arg(period)
                              .arg(length);
    const QString sound
        = QString("aevalsrc='0.5*sin(2*PI*1000*t)*gte(t,%1)*lt(mod(t-%1,%2),%3)':s=48000:d=%4")
              .arg(kFirstFlash)
              .arg(kFlashPeriod)
              .arg(kFlashLength)
              .arg(seconds);
    run("ffmpeg",
        {"-v", "error", "-y", "-f", "lavfi", "-i", video, "-f", "lavfi", "-i", sound, "-c:v", "libx264",
            "-preset", "ultrafast", "-g", "30", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k",
            QString::fromStdString(movie.string())});
}

Run measure(EditorView& view, double speed, const fs::path& folder)
{
    EditorModel& model = view.model();
    setSpeed(model, speed);
    seekToStart(model);

    const QRect area = pictureArea(view);
    const capture::ShareableContent content = capture::ShareableContent::query();
    const auto filter
        = capture::CaptureFilter::forDisplay(content, content.primaryDisplay()->id, std::nullopt);
    capture::StreamConfiguration config;
    config.sourceRect = area;
    config.size = area.size();
    config.fps = kRecordFps;
    config.showsCursor = false;
    config.capturesAudio = true;
    capture::CaptureStream stream(filter.value(), config);
    const fs::path movie = folder / ("speed " + std::to_string(speed) + ".mp4");
    fs::remove(movie);
    capture::RecordingOutput output(movie, Codec::h264);
    QSignalSpy finished(&output, &capture::RecordingOutput::finished);
    stream.addRecordingOutput(output);
    await(stream.startCapture());
    QTest::qWait(kSoundSettleMs);
    showReference(area);
    QTest::qWait(kBetweenMs);

    Run result;
    result.speed = speed;
    QSignalSpy pictures(&model.player(), &Player::pictureChanged);
    model.togglePlay();
    const int playMs = int(1000 * model.edit().outputDuration()) + 10000;
    if (!QTest::qWaitFor([&] { return !model.isPlaying(); }, playMs))
        throw std::runtime_error("the playback did not end");
    result.pictures = pictures.count();
    QTest::qWait(kBetweenMs);
    showReference(area);
    await(stream.stopCapture());
    if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, 30000))
        throw std::runtime_error("the recording did not finish");
    if (const QString error = finished.first().at(1).toString(); !error.isEmpty())
        throw std::runtime_error("the recording failed: " + error.toStdString());

    const std::vector<double> flashes = flashOnsets(movie);
    const std::vector<double> beeps = beepOnsets(movie);
    result.flashes = int(flashes.size());
    result.beeps = int(beeps.size());
    // The recorder's own offset may be far more than a flash period (it fixes its sound's place on
    // the clock by the server's first latency report): flashes and beeps pair by their order.
    if (flashes.size() != beeps.size() || flashes.size() != size_t(2 * kReferenceFlashes + kFlashes))
        return result;
    for (size_t i = 0; i < flashes.size(); ++i) {
        const double offset = beeps[i] - flashes[i];
        if (i < size_t(kReferenceFlashes))
            result.reference.push_back(offset);
        else if (i < size_t(kReferenceFlashes + kFlashes))
            result.offsets.push_back(offset);
        else
            result.referenceAfter.push_back(offset);
    }
    return result;
}

} // namespace endToEnd
