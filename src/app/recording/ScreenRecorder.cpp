#include "app/recording/ScreenRecorder.h"

#include "app/panels/Notice.h"
#include "app/panels/OverlayPanel.h"
#include "app/panels/Screens.h"
#include "app/recording/AreaOutline.h"
#include "app/recording/CameraBubble.h"
#include "app/recording/CancelToken.h"
#include "app/recording/DoneSound.h"
#include "app/recording/Hotkeys.h"
#include "app/recording/Permissions.h"
#include "app/recording/RecAction.h"
#include "app/recording/RecError.h"
#include "app/recording/RecordingCard.h"
#include "app/recording/RecordingControl.h"
#include "app/recording/RecordingCountdown.h"
#include "app/recording/RecordingFiles.h"
#include "app/recording/SelectionOverlay.h"
#include "app/settings/Store.h"
#include "kit/OutputSize.h"
#include "kit/ScreenGeometry.h"
#include "platform/capture/CameraFeed.h"
#include "platform/capture/CaptureStream.h"
#include "platform/capture/RecordingOutput.h"
#include "platform/capture/Redirection.h"
#include "platform/capture/ShareableContent.h"

#include <coroutine>
#include <qcoro/qcorofuture.h>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QtConcurrent>
#include <QTimer>
#include <QUuid>
#include <variant>

using namespace std::chrono_literals;

namespace {

constexpr auto kOutputWait = 5s;
// How long the application's end may wait for the last recording to be saved.
constexpr auto kQuitWait = 30s;
constexpr auto kPartWait = 30s; // a stuck writer does not hold the save
constexpr int kQueueDepth = 6;
constexpr int kDefaultFps = 30;
constexpr std::int64_t kMaxFps = 240;

// The display of the content that shows the screen: the monitor of the same name, or else the one
// that covers the same pixels.
const capture::Display* displayOf(const capture::ShareableContent& content, const QScreen& screen)
{
    for (const capture::Display& display : content.displays) {
        if (!screen.name().isEmpty() && display.name == screen.name())
            return &display;
    }
    const QRect pixels = Screens::toPixels(screen.geometry(), screen.devicePixelRatio());
    for (const capture::Display& display : content.displays) {
        if (display.frame == pixels)
            return &display;
    }
    return nullptr;
}

// The camera bubble's window while it is on screen: it stays in the picture.
std::optional<quint32> bubbleWindow()
{
    const OverlayPanel* panel = CameraBubble::shared().panel();
    if (!panel || !panel->isVisible())
        return std::nullopt;
    return panel->windowNumber();
}

} // namespace

// Suspends until outputDidFinish() reports the output or the time is up, whichever comes first;
// the other one then finds no waiter and does nothing.
struct ScreenRecorder::OutputWait {
    ScreenRecorder& recorder;
    OutputId id;

    bool await_ready() const { return false; }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        ScreenRecorder* const owner = &recorder;
        // Resumed from the event loop: the report that ends the wait comes from the output, which
        // the waiting finish may let go as soon as it runs on.
        recorder.m_waiters[id] = [owner, waiting] {
            QMetaObject::invokeMethod(
                owner, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        };
        QTimer::singleShot(
            kOutputWait, Qt::PreciseTimer, owner, [owner, id = id] { owner->resumeWaiter(id); });
    }

    void await_resume() const { }
};

ScreenRecorder& ScreenRecorder::shared()
{
    // Never deleted: views and queued reports may reach it until the process ends.
    static ScreenRecorder* const recorder = new ScreenRecorder;
    return *recorder;
}

ScreenRecorder::ScreenRecorder()
    : m_options(Store::loadOptions())
{
    connect(&HotkeyCenter::shared(), &HotkeyCenter::actionTriggered, this,
        [](RecAction action) { action.run(); });
    RecordingControl& control = RecordingControl::shared();
    connect(&control, &RecordingControl::pauseClicked, this, &ScreenRecorder::pause);
    connect(&control, &RecordingControl::resumeClicked, this, &ScreenRecorder::resume);
    connect(&control, &RecordingControl::stopClicked, this, &ScreenRecorder::stop);
}

void ScreenRecorder::setOptions(const RecordingOptions& options)
{
    if (options == m_options)
        return;
    m_options = options;
    Store::save(m_options);
    emit optionsChanged();
}

void ScreenRecorder::updateOptions(const std::function<void(RecordingOptions&)>& change)
{
    const RecordingOptions before = m_options;
    change(m_options);
    if (!(m_options == before))
        Store::save(m_options);
    emit optionsChanged();
}

void ScreenRecorder::preview(Phase phase, double elapsed)
{
    m_time = RecordedTime {elapsed, std::nullopt};
    setPhase(phase);
}

void ScreenRecorder::outputDidFinish(OutputId id)
{
    if (!resumeWaiter(id))
        m_finished.insert(id);
}

bool ScreenRecorder::resumeWaiter(OutputId id)
{
    const auto waiter = m_waiters.find(id);
    if (waiter == m_waiters.end())
        return false;
    const std::function<void()> resume = std::move(waiter->second);
    m_waiters.erase(waiter);
    resume();
    return true;
}

void ScreenRecorder::setPhase(Phase phase)
{
    // Also for a start that fails before its phase ever left idle.
    if (phase == Phase::idle)
        m_redirection.reset();
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

ScreenRecorder::~ScreenRecorder() = default;

void ScreenRecorder::record(RecordKind kind)
{
    QMetaObject::invokeMethod(
        this, [this, kind] { start(kind, std::nullopt); }, Qt::QueuedConnection);
}

QCoro::Task<bool> ScreenRecorder::start(RecordKind kind, std::optional<Selection> selection)
{
    if (m_phase != Phase::idle)
        co_return false;
    const qint64 own = ++m_session;
    if (!Permissions::shared().requestScreen()) {
        // No system prompt points the user anywhere here, so say what is missing.
        Notice::shared().show(Permissions::hint(Permissions::Kind::screen));
        co_return false;
    }
    // Before the first panel of the flow shows, until the recording has ended.
    m_redirection = std::make_unique<capture::RedirectionHold>();

    if (!selection && kind != RecordKind::screen) {
        setPhase(Phase::selecting);
        selection = co_await SelectionOverlay::shared().pick(
            kind == RecordKind::area ? SelectionOverlay::Mode::area : SelectionOverlay::Mode::window);
        if (m_session != own)
            co_return false;
        if (!selection) {
            setPhase(Phase::idle);
            co_return false;
        }
    }

    // A monitor can be unplugged while the start waits; Qt then deletes its screen.
    QPointer<QScreen> screen = Screens::withMouse();
    std::optional<Rect> area;
    std::optional<quint32> windowId;
    if (selection && selection->windowId()) {
        windowId = selection->windowId();
    } else if (selection && selection->areaRect()) {
        screen = Screens::containing(*selection->areaRect());
        area = selection->areaRect()->intersection(Screens::frame(screen));
    }
    if (!screen) {
        failStart(RecError(RecError::displayGone).what());
        co_return false;
    }
    const bool cameraAllowed = !windowId;
    const RecordingOptions options = m_options;

    QStringList missing;
    bool mic = false;
    // No sound server: no setting helps, the recording goes without sound.
    bool serverGone = false;
    if (options.microphone) {
        mic = co_await Permissions::shared().request(Permissions::Kind::microphone);
        serverGone = !mic && !Permissions::shared().soundServerAnswered();
        if (!mic && !serverGone)
            missing << QStringLiteral("Recording without the microphone.");
    }
    bool cameraOn = false;
    if (cameraAllowed && options.camera) {
        cameraOn = co_await Permissions::shared().request(Permissions::Kind::camera);
        if (!cameraOn)
            missing << QStringLiteral("Recording without the camera.");
    }
    if (m_session != own)
        co_return false;
    if (!missing.isEmpty())
        Notice::shared().show(
            missing.join(QLatin1Char(' ')) + QStringLiteral(" Settings › Permissions says how to allow it."));

    if (cameraOn) {
        m_bubbleSession = own;
        try {
            co_await CameraBubble::shared().show(area.value_or(Screens::frame(screen)));
        } catch (const std::exception&) {
            // A camera that does not start leaves the bubble dark; the recording goes on.
        }
        // Overtaken while the camera started: take the bubble down again unless a newer start has
        // put it up for itself, and leave everything else to whoever overtook this start.
        if (m_session != own) {
            if (m_bubbleSession == own)
                hideBubble();
            co_return false;
        }
    }
    if (!screen) {
        failStart(RecError(RecError::displayGone).what());
        co_return false;
    }
    if (area)
        AreaOutline::shared().show(*area);
    setPhase(Phase::countdown);

    if (options.countdown) {
        const bool ranOut = co_await RecordingCountdown::shared().run(screen);
        if (m_session != own)
            co_return false;
        if (!ranOut) {
            hidePanels();
            setPhase(Phase::idle);
            co_return false;
        }
    }

    if (!screen) {
        failStart(RecError(RecError::displayGone).what());
        co_return false;
    }
    RecordingControl::shared().prepare(screen);
    std::optional<Started> started;
    QString failure;
    try {
        started = co_await makeStream(screen, area, windowId, mic, options);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!started) {
        // A start that was overtaken while its stream failed must not take down the panels and the
        // phase of the recording that overtook it.
        if (m_session != own)
            co_return false;
        failStart(failure);
        co_return false;
    }
    if (m_session != own) {
        // The stream runs for nobody.
        const std::filesystem::path part = started->output->path();
        try {
            co_await started->stream->stopCapture();
        } catch (const std::exception&) {
        }
        started.reset();
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
        co_return false;
    }

    // A sound server that is not there leaves the tracks silent; the picture is recorded all the same.
    if (serverGone || !started->stream->soundProblem().isEmpty())
        Notice::shared().show(QStringLiteral("Recording without sound."));
    m_stream = std::move(started->stream);
    m_output = std::move(started->output);
    m_codec = m_output->codec();
    m_segments.clear();
    m_time = RecordedTime {0, std::chrono::steady_clock::now()};
    setPhase(Phase::recording);
    if (screen)
        RecordingControl::shared().show(screen);
    co_return true;
}

void ScreenRecorder::failStart(const QString& reason)
{
    hidePanels();
    setPhase(Phase::idle);
    Notice::shared().show(QStringLiteral("Couldn’t start recording. ") + reason);
}

void ScreenRecorder::stop()
{
    switch (m_phase) {
    case Phase::selecting:
        ++m_session;
        setPhase(Phase::idle);
        SelectionOverlay::shared().finish(std::nullopt);
        break;
    case Phase::countdown:
        ++m_session;
        if (CancelToken* countdown = RecordingCountdown::shared().task())
            countdown->cancel();
        hidePanels();
        setPhase(Phase::idle);
        break;
    case Phase::recording:
    case Phase::paused:
        // Runs up to its first wait before this returns: the phase is finishing at once.
        finish();
        break;
    case Phase::idle:
    case Phase::finishing:
        break;
    }
}

void ScreenRecorder::pause()
{
    if (m_phase != Phase::recording || !m_stream || !m_output)
        return;
    const Instant now = std::chrono::steady_clock::now();
    try {
        m_stream->removeRecordingOutput(*m_output);
    } catch (const std::exception& error) {
        // The part still records: saying "paused" would put the pause into the movie unasked.
        Notice::shared().show(QStringLiteral("Couldn’t pause. ") + QString::fromUtf8(error.what()));
        return;
    }
    m_time.endPart(now);
    setPhase(Phase::paused);
    m_segments.push_back(m_output->path());
    m_pending.push_back(std::move(m_output));
}

void ScreenRecorder::resume()
{
    if (m_phase != Phase::paused || !m_stream || m_pending.empty())
        return;
    // Paused, the first part is the oldest kept one; parts join only with its codec.
    std::unique_ptr<capture::RecordingOutput> output = makeOutput(m_pending.front()->codec());
    try {
        m_stream->addRecordingOutput(*output);
    } catch (const std::exception& error) {
        Notice::shared().show(QStringLiteral("Couldn’t resume. ") + QString::fromUtf8(error.what()));
        return;
    }
    m_output = std::move(output);
    m_time.startPart(std::chrono::steady_clock::now());
    setPhase(Phase::recording);
}

void ScreenRecorder::finishBeforeQuit()
{
    stop();
    if (m_phase != Phase::finishing)
        return;
    QEventLoop loop;
    connect(this, &ScreenRecorder::phaseChanged, &loop, [this, &loop] {
        if (m_phase == Phase::idle)
            loop.quit();
    });
    QTimer::singleShot(kQuitWait, &loop, &QEventLoop::quit);
    loop.exec();
}

QCoro::Task<> ScreenRecorder::finish()
{
    if (m_phase != Phase::recording && m_phase != Phase::paused)
        co_return;
    ++m_session;
    if (!m_stream && !m_output && m_pending.empty()) {
        // A pose of the snapshot run: nothing records, so there is nothing to save or report.
        setPhase(Phase::idle);
        co_return;
    }
    setPhase(Phase::finishing);
    m_time.endPart(std::chrono::steady_clock::now());
    if (m_output) {
        // Not detached: stopping the capture ends it.
        m_segments.push_back(m_output->path());
        m_pending.push_back(std::move(m_output));
    }
    const std::unique_ptr<capture::CaptureStream> stream = std::move(m_stream);
    hidePanels();

    if (stream) {
        try {
            co_await stream->stopCapture();
        } catch (const std::exception&) {
        }
    }
    std::vector<std::unique_ptr<capture::RecordingOutput>> pending = std::exchange(m_pending, {});
    for (const std::unique_ptr<capture::RecordingOutput>& output : pending) {
        if (m_finished.erase(output->id()) == 0)
            co_await waitForFinish(output->id());
    }
    // A finished report can be missed (its wait timed out) and a detached part's writer runs on, so
    // the save waits for every part file to be closed first: it never reads half a file. The outputs
    // live until the save is done.
    std::vector<const capture::RecordingOutput*> writing;
    for (const std::unique_ptr<capture::RecordingOutput>& output : pending)
        writing.push_back(output.get());
    const std::vector<std::filesystem::path> parts = std::exchange(m_segments, {});

    const std::filesystem::path folder = saveFolder();

    using Saved = std::variant<Recording, QString>;
    // Made outside the co_await: GCC 12 destroys the temporaries of an awaited expression twice.
    const auto save = [parts, folder, writing]() -> Saved {
        for (const capture::RecordingOutput* output : writing) {
            if (!output->waitUntilWritten(kPartWait))
                qWarning("A part was still being written when the recording was saved.");
        }
        try {
            return RecordingFiles::save(parts, folder, std::chrono::system_clock::now());
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
    };
    QFuture<Saved> saving = QtConcurrent::run(save);
    const Saved saved = co_await saving;
    if (const Recording* recording = std::get_if<Recording>(&saved)) {
        m_last = *recording;
        emit lastChanged();
        RecordingCard::shared().show(*recording);
        DoneSound::play();
    } else {
        Notice::shared().show(QStringLiteral("Couldn’t save the recording. ") + std::get<QString>(saved));
    }
    setPhase(Phase::idle);
}

std::filesystem::path ScreenRecorder::saveFolder() const
{
    if (const std::optional<std::filesystem::path> testFolder = Store::testFolder())
        return *testFolder;
    if (std::optional<std::filesystem::path> folder
        = m_options.folder(QFile::encodeName(QDir::homePath()).toStdString()))
        return *folder;
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
}

void ScreenRecorder::saveOnExit()
{
    std::atexit([] { shared().saveNow(); });
}

void ScreenRecorder::saveNow()
{
    if (m_phase != Phase::recording && m_phase != Phase::paused && m_phase != Phase::finishing)
        return;
    // Nothing here emits a signal or touches a window: the display may be gone.
    if (m_output) {
        m_segments.push_back(m_output->path());
        m_pending.push_back(std::move(m_output));
    }
    m_stream.reset(); // stops the capture, which ends its outputs, and waits for its threads
    for (const std::unique_ptr<capture::RecordingOutput>& output : m_pending) {
        if (!output->waitUntilWritten(kPartWait))
            qWarning("A part was still being written when the recording was saved.");
    }
    // A save in progress owns the parts; it ran to its end when the thread pool closed.
    const std::vector<std::filesystem::path> parts = std::exchange(m_segments, {});
    if (parts.empty())
        return;
    try {
        const Recording recording
            = RecordingFiles::save(parts, saveFolder(), std::chrono::system_clock::now());
        qInfo("The recording was saved as %s.", recording.url.c_str());
    } catch (const std::exception& error) {
        qWarning("The recording could not be saved: %s", error.what());
    }
}

QCoro::Task<> ScreenRecorder::waitForFinish(OutputId id)
{
    co_await OutputWait {*this, id};
}

bool ScreenRecorder::recordsWith(quint64 streamId) const
{
    return m_stream && m_stream->id() == streamId
        && (m_phase == Phase::recording || m_phase == Phase::paused);
}

void ScreenRecorder::streamDidStop(quint64 streamId, const QString& reason)
{
    if (!recordsWith(streamId))
        return;
    Notice::shared().show(QStringLiteral("Recording stopped. ") + reason);
    stop();
}

void ScreenRecorder::soundDidStop(quint64 streamId)
{
    if (!recordsWith(streamId))
        return;
    Notice::shared().show(
        QStringLiteral("The sound was interrupted. Recording goes on without it until it is back."));
}

void ScreenRecorder::hidePanels()
{
    if (OverlayPanel* panel = RecordingControl::shared().panel())
        panel->orderOut();
    if (OverlayPanel* panel = RecordingCountdown::shared().panel())
        panel->orderOut();
    if (OverlayPanel* panel = AreaOutline::shared().panel())
        panel->orderOut();
    hideBubble();
}

void ScreenRecorder::hideBubble()
{
    CameraBubble& bubble = CameraBubble::shared();
    // A bubble the user has hidden already has its camera stopped.
    if (!bubble.panel() || !bubble.panel()->isVisible())
        return;
    bubble.panel()->orderOut();
    bubble.feed().stop();
}

QCoro::Task<ScreenRecorder::Started> ScreenRecorder::makeStream(QPointer<QScreen> screen,
    std::optional<Rect> area, std::optional<quint32> windowId, bool mic, RecordingOptions options)
{
    const capture::ShareableContent content = co_await capture::ShareableContent::queryAsync();
    if (!screen)
        throw RecError(RecError::displayGone);
    const double scale = screen->devicePixelRatio();
    std::optional<capture::CaptureFilter> filter;
    Rect::Size points;
    if (windowId) {
        filter = capture::CaptureFilter::forWindow(content, *windowId);
        if (!filter)
            throw RecError(RecError::windowGone);
        points = Screens::toPoints(filter->contentRect().size(), scale);
    } else {
        const capture::Display* display = displayOf(content, *screen);
        // An area that misses its screen has nothing to record there.
        if (!display || (area && (area->width() <= 0 || area->height() <= 0)))
            throw RecError(RecError::displayGone);
        filter = capture::CaptureFilter::forDisplay(content, display->id, bubbleWindow());
        if (!filter)
            throw RecError(RecError::displayGone);
        points = area ? area->size : Screens::toPoints(filter->contentRect().size(), scale);
    }

    m_keptWindows = filter->keptWindows;
    m_excludesSelf = filter->excludesSelf;
    std::vector<std::string> available;
    for (const QString& type : capture::RecordingOutput::availableVideoCodecTypes())
        available.push_back(type.toStdString());
    const Codec codec = resolve(options.codec, available);
    const PixelSize pixels = OutputSize::pixels(points, scale, codec);

    capture::StreamConfiguration config;
    config.size = QSize(static_cast<int>(pixels.width), static_cast<int>(pixels.height));
    if (area) {
        const Rect source = ScreenGeometry::sourceRect(*area, Screens::frame(screen));
        config.sourceRect
            = Screens::toPixels(QRectF(source.minX(), source.minY(), source.width(), source.height()), scale);
    }
    // A stored rate the settings never offer reads as the default.
    config.fps = options.fps >= 1 && options.fps <= kMaxFps ? static_cast<int>(options.fps) : kDefaultFps;
    config.queueDepth = kQueueDepth;
    config.showsCursor = options.showsPointer;
    config.showsClicks = options.showsClicks;
    config.capturesAudio = options.systemAudio;
    config.captureMicrophone = mic;
    if (mic && options.microphoneID)
        config.microphoneId = QString::fromStdString(*options.microphoneID);

    Started started;
    started.stream = std::make_unique<capture::CaptureStream>(*filter, config);
    connect(started.stream.get(), &capture::CaptureStream::stopped, this, &ScreenRecorder::streamDidStop);
    connect(
        started.stream.get(), &capture::CaptureStream::soundInterrupted, this, &ScreenRecorder::soundDidStop);
    started.output = makeOutput(codec);
    started.stream->addRecordingOutput(*started.output);
    co_await started.stream->startCapture();
    co_return started;
}

std::unique_ptr<capture::RecordingOutput> ScreenRecorder::makeOutput(Codec codec)
{
    const QString name = QStringLiteral("Quillcast-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mp4");
    auto output = std::make_unique<capture::RecordingOutput>(
        std::filesystem::path(QDir::tempPath().toStdString()) / name.toStdString(), codec);
    connect(output.get(), &capture::RecordingOutput::finished, this,
        [this](quint64 id, const QString&) { outputDidFinish(id); });
    return output;
}
