/*
 * Makes real recordings of a display, an area, a window and a display with pauses, and judges what
 * was saved. Each group takes a saves() count, starts the shared recorder, waits, and hands the
 * count to stopAndWait, which is how it tells its own recording from earlier ones. Panels are
 * checked as they stand on screen, the movie from its file. A start or save that fails becomes a
 * failed check and ends the group early. The groups share one recorder, so each must end before
 * the next begins.
 */
#include "app/devmodes/SelfTestDetail.h"
#include "app/devmodes/SelfTestFiles.h"
#include "app/devmodes/SelfTestGroups.h"
#include "app/devmodes/SelfTestSteps.h"
#include "app/panels/OverlayPanel.h"
#include "app/panels/Screens.h"
#include "app/recording/AreaOutline.h"
#include "app/recording/CameraBubble.h"
#include "app/recording/RecordingCard.h"
#include "app/recording/RecordingControl.h"
#include "app/recording/ScreenRecorder.h"
#include "app/settings/Store.h"
#include "kit/OutputSize.h"
#include "platform/x11/WindowImage.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <QApplication>
#include <qcoro/qcorofuture.h>
#include <QFuture>
#include <QScreen>
#include <QtConcurrent>
#include <QWidget>

namespace SelfTest {

namespace {

// The frame of a panel that may not exist: the zero rectangle then.
Rect frameOf(const OverlayPanel* panel)
{
    return panel ? panel->frame() : Rect();
}

// Every overlay panel of the program except the camera bubble, which belongs in the movie.
std::vector<quint32> ownPanelNumbers()
{
    // Hidden panels count too, unlike in ownPanelPictures: here window numbers are compared, not
    // pixels. The bubble may have no panel; the null pointer then excludes nothing.
    const OverlayPanel* bubble = CameraBubble::shared().panel();
    std::vector<quint32> numbers;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (const auto* panel = qobject_cast<OverlayPanel*>(widget); panel && panel != bubble)
            numbers.push_back(panel->windowNumber());
    }
    return numbers;
}

// What the visible own panels show of themselves now, and where they stand on the display, in its
// pixels. A visible panel that cannot be photographed leaves the list empty: with nothing to look
// for, the movie could not be judged.
std::vector<PanelPicture> ownPanelPictures(QPoint displayOrigin, double scale)
{
    const OverlayPanel* bubble = CameraBubble::shared().panel();
    std::vector<PanelPicture> pictures;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const auto* panel = qobject_cast<OverlayPanel*>(widget);
        if (!panel || panel == bubble || !panel->isVisible())
            continue;
        const std::optional<QImage> pixels = x11::windowImage(panel->windowNumber());
        if (!pixels)
            return {};
        // Positions are in Qt's logical units, so the offset from the display's origin is scaled
        // to pixels, while width and height come from the picture itself. With an origin at x
        // 1920, a panel at x 2021 and a scale of 1.5, the offset 101 becomes 151.5 and rounds to
        // 152.
        const QPoint at = panel->geometry().topLeft() - displayOrigin;
        pictures.push_back({*pixels,
            QRect(static_cast<int>(std::lround(at.x() * scale)),
                static_cast<int>(std::lround(at.y() * scale)), pixels->width(), pixels->height())});
    }
    return pictures;
}

// Whether the movie leaves out the panels, read off the main thread.
QCoro::Task<bool> panelsLeftOut(
    std::filesystem::path movie, double seconds, QSize display, std::vector<PanelPicture> panels)
{
    // The coroutine lambda takes the future as a parameter and captures nothing: a parameter lives
    // in the coroutine's frame, whereas a capture would die with the lambda at the end of this
    // statement. The worker copies the path and the pictures, so it can outlive this function when
    // the limit below passes.
    QCoro::Task<bool> reading = [](QFuture<bool> future) -> QCoro::Task<bool> {
        co_return co_await future;
    }(QtConcurrent::run([=] { return !panels.empty() && leftOut(movie, seconds, display, panels); }));
    // A read that takes longer than the limit gives no result, which counts as panels not left
    // out.
    const std::optional<bool> result = co_await within(std::move(reading), 30s);
    co_return result.value_or(false);
}

// True only for a file directly in the folder; one in a subfolder has another parent. Both sides
// are made absolute and resolved, so a symbolic link or a ".." in either path does not make equal
// folders differ.
bool inFolder(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    std::error_code error;
    const std::filesystem::path a
        = std::filesystem::weakly_canonical(std::filesystem::absolute(file).parent_path(), error);
    const std::filesystem::path b
        = std::filesystem::weakly_canonical(std::filesystem::absolute(folder), error);
    return !error && a == b;
}

// The window the window group records; kept for the life of the process.
QWidget& testWindow()
{
    // A static pointer, not a static widget, so no destructor runs at exit, when the QApplication
    // may be gone already. Closing the window only hides it, so the reference stays valid.
    static QWidget* const window = [] {
        auto* made = new QWidget(nullptr, Qt::Window);
        made->setWindowTitle(QStringLiteral("Quillcast self-test"));
        made->setAttribute(Qt::WA_DeleteOnClose, false);
        return made;
    }();
    return *window;
}

} // namespace

QCoro::Task<> screen()
{
    ScreenRecorder& recorder = ScreenRecorder::shared();
    QScreen* const display = Screens::withMouse();
    const Rect frame = Screens::frame(display);
    const Rect visibleFrame = Screens::visibleFrame(display);
    const double scale = display->devicePixelRatio();
    const QPoint displayOrigin = display->geometry().topLeft();
    const QSize displayPixels = display->geometry().size() * scale;
    const quint64 before = saves();
    if (!co_await start(RecordKind::screen, std::nullopt)) {
        check(QStringLiteral("screen recording starts"), false);
        co_return;
    }

    const OverlayPanel* control = RecordingControl::shared().panel();
    check(QStringLiteral("control shows while recording"), visible(control));
    const Rect c = frameOf(control);
    // The zero rectangle of a missing panel fails the width test. A difference below 1 is allowed
    // because an odd width puts the middle on a half: 301 wide from x 800 has its middle at 950.5.
    check(QStringLiteral("control is centered at the top, fully on screen"),
        c.width() > 100 && visibleFrame.contains(c) && std::abs(c.midX() - visibleFrame.midX()) < 1,
        SelfTestDetail::rect(c) + QStringLiteral(" in ") + SelfTestDetail::rect(visibleFrame));
    const bool excludesSelf = recorder.excludesSelf();
    const std::vector<quint32>& kept = recorder.keptWindows();
    const std::vector<quint32> own = ownPanelNumbers();
    const bool keepsNoPanel = std::none_of(own.begin(), own.end(),
        [&](quint32 n) { return std::find(kept.begin(), kept.end(), n) != kept.end(); });

    // Halfway, the panels are photographed, to be looked for in the movie at that time.
    co_await pause(1s);
    // The time is read right next to the photographs, so that the movie's frame at `seen` shows
    // the moment the panels were pictured. With a wait in between, a panel that moved would be
    // looked for in the wrong place.
    const double seen = recorder.elapsed(std::chrono::steady_clock::now());
    std::vector<PanelPicture> panels = ownPanelPictures(displayOrigin, scale);
    co_await pause(1s);
    const std::optional<Recording> recording = co_await stopAndWait(before);
    bool panelsAbsent = false;
    if (recording) {
        QCoro::Task<bool> looking = panelsLeftOut(recording->url, seen, displayPixels, std::move(panels));
        panelsAbsent = co_await looking;
    }
    // Both promise a movie without the program's own pixels: the recorder's set-up says so, and
    // where the panels stood while it recorded, the movie shows something else.
    check(QStringLiteral("Quillcast's own app is left out of the video"), excludesSelf && panelsAbsent);
    // Both checks come before the test for a missing recording, so a failed save fails them as
    // well: panelsAbsent is then still false.
    check(QStringLiteral("no Quillcast panel is kept in the video"), keepsNoPanel && panelsAbsent);
    if (!recording) {
        check(QStringLiteral("screen recording saves"), false);
        co_return;
    }
    const PixelSize expected = OutputSize::pixels(frame.size, scale, recorder.codec());
    // A file that cannot be read gives a Movie without a size, and an empty optional equals no
    // PixelSize, so the size check then fails.
    const Movie movie = co_await measure(recording->url);
    check(QStringLiteral("screen movie has the display's pixel size, even"), movie.videoSize == expected,
        SelfTestDetail::size(movie.videoSize) + QStringLiteral(" vs ") + SelfTestDetail::size(expected));
    const std::optional<std::filesystem::path> folder = Store::testFolder();
    check(QStringLiteral("movie is saved in the save folder with the Quillcast name"),
        folder && inFolder(recording->url, *folder)
            && QString::fromStdString(recording->url.filename().string())
                   .startsWith(QLatin1String("Quillcast Recording ")));
    check(QStringLiteral("movie plays"), movie.playable);
    // The two waits of 1 s make about 2 s; the upper bound leaves room for the photographs and the
    // stop.
    check(QStringLiteral("movie is about as long as the recording"),
        recording->duration >= 1.5 && recording->duration <= 3.0, SelfTestDetail::real(recording->duration));
    check(QStringLiteral("control hides after stop"), !visible(RecordingControl::shared().panel()));
    check(QStringLiteral("card shows with a poster frame"),
        visible(RecordingCard::shared().panel()) && recording->poster.has_value());
    check(QStringLiteral("poster is at most 640 pixels"),
        recording->poster && std::max(recording->poster->width(), recording->poster->height()) < 641);
}

QCoro::Task<> area()
{
    ScreenRecorder& recorder = ScreenRecorder::shared();
    const Rect frame = Screens::frame(Screens::withMouse());
    // At a scale of 1 the sides 401 and 301 are odd, so an even movie size needs rounding; at 2
    // they are 802 and 602, even already. The area reaches 502 by 402 into the display, which must
    // be at least that big to hold it.
    const Rect testArea(frame.minX() + 101, frame.minY() + 101, 401, 301);
    const double growth = AreaOutline::kGrowth;
    // The origin moves out by the growth and the size takes it twice, once for each side: a growth
    // of 4, say, would turn 401 into 409.
    const Rect outline(testArea.minX() - growth, testArea.minY() - growth, testArea.width() + 2 * growth,
        testArea.height() + 2 * growth);
    const quint64 before = saves();
    if (!co_await start(RecordKind::area, Selection::area(testArea))) {
        check(QStringLiteral("area recording starts"), false);
        co_return;
    }
    const OverlayPanel* panel = AreaOutline::shared().panel();
    check(QStringLiteral("dashed outline sits just outside the area"),
        visible(panel) && panel->frame() == outline);

    co_await pause(1s);
    const std::optional<Recording> recording = co_await stopAndWait(before);
    if (!recording) {
        check(QStringLiteral("area recording saves"), false);
        co_return;
    }
    const PixelSize expected = OutputSize::pixels(
        testArea.size, Screens::containing(testArea)->devicePixelRatio(), recorder.codec());
    const Movie movie = co_await measure(recording->url);
    check(QStringLiteral("area movie is the area times the display scale, even"), movie.videoSize == expected,
        SelfTestDetail::size(movie.videoSize) + QStringLiteral(" vs ") + SelfTestDetail::size(expected));
    check(QStringLiteral("outline hides after stop"), !visible(AreaOutline::shared().panel()));
}

QCoro::Task<> window()
{
    ScreenRecorder& recorder = ScreenRecorder::shared();
    QWidget& test = testWindow();
    test.setGeometry(Screens::toQt(Rect(300, 300, 480, 320)).toRect());
    test.show();
    test.raise();
    // The window manager needs time to map and frame the window before it is recorded.
    co_await pause(500ms);

    const quint64 before = saves();
    if (!co_await start(RecordKind::window, Selection::window(static_cast<quint32>(test.winId())))) {
        check(QStringLiteral("window recording starts"), false);
        // Each way out hides the window, which outlives the group and would otherwise stay on the
        // display during later recordings.
        test.hide();
        co_return;
    }
    co_await pause(1s);
    const std::optional<Recording> recording = co_await stopAndWait(before);
    if (!recording) {
        check(QStringLiteral("window recording saves"), false);
        test.hide();
        co_return;
    }
    // The frame the window manager gives it, title bar included.
    const QRect framed = test.frameGeometry();
    // The frame is in logical units, so the window's scale is passed along. With a title bar 30
    // high and no other border, 480 by 320 becomes 480 by 350 before scaling.
    const PixelSize expected
        = OutputSize::pixels({static_cast<double>(framed.width()), static_cast<double>(framed.height())},
            test.devicePixelRatioF(), recorder.codec());
    const Movie movie = co_await measure(recording->url);
    check(QStringLiteral("window movie is the window times its scale, no shadow"),
        movie.videoSize == expected,
        SelfTestDetail::size(movie.videoSize) + QStringLiteral(" vs ") + SelfTestDetail::size(expected));
    test.hide();
}

QCoro::Task<> pauseAndResume()
{
    ScreenRecorder& recorder = ScreenRecorder::shared();
    const quint64 before = saves();
    if (!co_await start(RecordKind::screen, std::nullopt)) {
        check(QStringLiteral("recording starts for pause"), false);
        co_return;
    }
    co_await pause(1s);
    recorder.pause();
    // The clock moves on by at least 0.6 s before the second reading, so the exact comparison
    // below holds only if elapsed() ignores the clock while paused.
    const double pausedAt = recorder.elapsed(std::chrono::steady_clock::now());
    co_await pause(600ms);
    check(QStringLiteral("time stops while paused"),
        recorder.phase() == ScreenRecorder::Phase::paused
            && recorder.elapsed(std::chrono::steady_clock::now()) == pausedAt);
    recorder.resume();
    co_await pause(1s);
    // This second pause is what makes three parts: two pauses split the recording into three
    // stretches of about 1 s each.
    recorder.pause();
    co_await pause(300ms);
    recorder.resume();
    co_await pause(1s);

    const std::optional<Recording> recording = co_await stopAndWait(before);
    if (!recording) {
        check(QStringLiteral("paused recording saves"), false);
        co_return;
    }
    const std::vector<double>& parts = recording->partDurations;
    check(QStringLiteral("three parts join into one movie"), parts.size() == 3, SelfTestDetail::list(parts));
    const double sum = std::accumulate(parts.begin(), parts.end(), 0.0);
    // If the waits while paused were counted in the duration, it would be about 0.6 + 0.3 = 0.9 s
    // over the sum, well past the tolerance.
    check(QStringLiteral("joined movie is as long as its parts"), std::abs(sum - recording->duration) < 0.25,
        SelfTestDetail::real(sum) + QStringLiteral(" vs ") + SelfTestDetail::real(recording->duration));
    const Movie movie = co_await measure(recording->url);
    check(QStringLiteral("joined movie plays"), movie.playable);
}

} // namespace SelfTest
