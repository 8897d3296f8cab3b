/*
 * Poses the program's panels and windows with demonstration state and photographs them. A page
 * sets up a shared object, waits while the event loop paints, takes the picture through
 * Run::capture and puts the object away. Run carries the appearance, which ends each file name and
 * picks the sample poster's colours. The menu, control, countdown, picker and card pages use the
 * appearance already set; editor, welcome and settings go through light, then dark, and leave dark
 * in force. Pages act on the same shared objects, so each must end before the next begins.
 */
#include "app/devmodes/SnapshotPages.h"

#include "app/devmodes/SnapshotRun.h"
#include "app/editor/EditorModel.h"
#include "app/editor/EditorWindow.h"
#include "app/panels/HideTask.h"
#include "app/panels/OverlayPanel.h"
#include "app/panels/Screens.h"
#include "app/recording/AreaOutline.h"
#include "app/recording/Hotkeys.h"
#include "app/recording/Permissions.h"
#include "app/recording/RecordingCard.h"
#include "app/recording/RecordingControl.h"
#include "app/recording/RecordingCountdown.h"
#include "app/recording/ScreenRecorder.h"
#include "app/recording/SelectionOverlay.h"
#include "app/shell/App.h"
#include "app/shell/MenuView.h"
#include "app/shell/SettingsTab.h"
#include "app/shell/SettingsView.h"
#include "app/shell/Updates.h"
#include "app/shell/Welcome.h"

#include <chrono>
#include <memory>
#include <QApplication>
#include <qcoro/qcorotimer.h>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace SnapshotPages {

namespace {

const QString kLight = QStringLiteral("light");

QColor systemBlue(const Run& run)
{
    return run.appearance == kLight ? QColor(0, 122, 255) : QColor(10, 132, 255);
}
QColor systemPurple(const Run& run)
{
    return run.appearance == kLight ? QColor(175, 82, 222) : QColor(191, 90, 242);
}

// A made-up poster: a blue-to-purple gradient at 30 degrees under a rounded card in the window
// colour of the appearance in force.
QImage samplePoster(const Run& run)
{
    const QSize size(640, 400);
    QImage poster(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&poster);
    painter.setRenderHint(QPainter::Antialiasing);
    // 30 degrees counter-clockwise from the x axis, in an image whose y runs downward.
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    // The gradient line passes through the centre (320, 200) and reaches 320 to each side, split
    // by the cosine and sine of 30 degrees. So `along` is about (277, -160), and the line runs
    // from near (43, 360) at the lower left to near (597, 40) at the upper right.
    const double reach = size.width() / 2.0;
    const QPointF along(reach * 0.8660254037844386, -reach * 0.5);
    QLinearGradient gradient(centre - along, centre + along);
    gradient.setColorAt(0, systemBlue(run));
    gradient.setColorAt(1, systemPurple(run));
    painter.fillRect(poster.rect(), gradient);
    QPainterPath card;
    card.addRoundedRect(QRectF(80, 60, size.width() - 160, size.height() - 120), 12, 12);
    painter.fillPath(card, QApplication::palette().color(QPalette::Window));
    return poster;
}

// A picture over the whole screen, so that the picker's dim and its undimmed hole can be told
// apart from the test desktop's black root.
std::unique_ptr<QWidget> showBackdrop(const Run& run, const Rect& frame)
{
    // The caller must keep the returned pointer for as long as the picture should stay on screen,
    // since the window goes with it. The flags and the attribute keep it from taking the focus.
    auto backdrop = std::make_unique<QLabel>();
    backdrop->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    backdrop->setAttribute(Qt::WA_ShowWithoutActivating);
    const QRect geometry = Screens::toQt(frame).toRect();
    // scaled() ignores the proportions by default, so the poster is stretched and no strip of the
    // screen stays uncovered.
    backdrop->setPixmap(QPixmap::fromImage(samplePoster(run).scaled(geometry.size())));
    backdrop->setGeometry(geometry);
    backdrop->show();
    return backdrop;
}

// The screen pointer turns null when its screen is removed; the screen under the mouse then takes
// its place.
Rect frameOf(const Run& run)
{
    return run.screen ? Screens::frame(run.screen) : Screens::frame(Screens::withMouse());
}

// Of the overlay's panels, the one wanted has exactly the frame of the run's screen. Without a
// match the null result makes capture() report the picture as skipped.
OverlayPanel* pickerPanelOf(const Run& run)
{
    const Rect frame = frameOf(run);
    for (OverlayPanel* panel : SelectionOverlay::shared().panels()) {
        if (panel->frame() == frame)
            return panel;
    }
    return nullptr;
}

// The menu as the tray shows it, in a window of its own whose content stands at (200, 200)
// on the primary screen, sized to fit.
QCoro::Task<> captureMenu(Run& run, const QString& image)
{
    // Built anew for each picture and destroyed when the coroutine ends, so the view is made with
    // the recorder already in the phase to be shown. It is added before sizeHint() is asked, since
    // the hint comes from the layout's content.
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Quillcast"));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MenuView(ScreenRecorder::shared(), HotkeyCenter::shared(), Updates::shared()));
    const QSize fitting = window->sizeHint();
    window->setGeometry(
        Screens::toQt(Rect {200, 200, double(fitting.width()), double(fitting.height())}).toRect());
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->show();
    co_await QCoro::sleepFor(800ms);
    run.capture(window.get(), image);
    window->hide();
}

} // namespace

QString Run::path(const QString& image) const
{
    return path(image, appearance);
}

QString Run::path(const QString& image, const QString& name) const
{
    // With the folder /tmp/shots, the image menu and the name dark this gives
    // /tmp/shots/menu-dark.png.
    return folder + QLatin1Char('/') + image + QLatin1Char('-') + name + QStringLiteral(".png");
}

void Run::capture(QWidget* window, const QString& image, bool region)
{
    if (!window || !window->isVisible()) {
        SnapshotRun::printLine(QStringLiteral("SNAPSHOT skipped ") + path(image));
        return;
    }
    if (!SnapshotRun::capture(window, path(image), region))
        ++failures;
}

void setAppearance(Run& run, const QString& name)
{
    // path() and the sample poster read run.appearance, so it must change together with the
    // application; a capture made before this call goes under the previous name.
    run.appearance = name;
    App::setAppearance(name == kLight ? App::Appearance::light : App::Appearance::dark);
}

QCoro::Task<> menu(Run& run)
{
    ScreenRecorder& recorder = ScreenRecorder::shared();
    co_await captureMenu(run, QStringLiteral("menu"));
    // The phase is set for show only and has to go back to idle, or later pages would find the
    // recorder recording.
    recorder.preview(ScreenRecorder::Phase::recording, 12);
    co_await captureMenu(run, QStringLiteral("menu-recording"));
    recorder.preview(ScreenRecorder::Phase::idle, 0);
}

QCoro::Task<> control(Run& run)
{
    ScreenRecorder& recorder = ScreenRecorder::shared();
    RecordingControl& control = RecordingControl::shared();
    recorder.preview(ScreenRecorder::Phase::recording, 3723);
    control.show(run.screen ? run.screen.data() : Screens::withMouse());
    co_await QCoro::sleepFor(800ms);
    run.capture(control.panel(), QStringLiteral("control"));
    // The control stays open between its two pictures; only the recorder's state changes, and the
    // wait lets the panel redraw.
    recorder.preview(ScreenRecorder::Phase::paused, 12);
    co_await QCoro::sleepFor(600ms);
    run.capture(control.panel(), QStringLiteral("control-paused"));
    if (control.panel())
        control.panel()->orderOut();
    recorder.preview(ScreenRecorder::Phase::idle, 0);
}

QCoro::Task<> countdown(Run& run)
{
    RecordingCountdown& countdown = RecordingCountdown::shared();
    countdown.show(run.screen ? run.screen.data() : Screens::withMouse());
    co_await QCoro::sleepFor(800ms);
    run.capture(countdown.panel(), QStringLiteral("countdown"));
    if (countdown.panel())
        countdown.panel()->orderOut();
}

QCoro::Task<> picker(Run& run)
{
    SelectionOverlay& overlay = SelectionOverlay::shared();
    const Rect frame = frameOf(run);
    const double midX = frame.midX();
    const double midY = frame.midY();

    // Lives to the end of the page, so it stands behind the area picker, the window picker and the
    // outline alike.
    const std::unique_ptr<QWidget> backdrop = showBackdrop(run, frame);
    co_await QCoro::sleepFor(500ms);
    overlay.open(SelectionOverlay::Mode::area);
    // Takes the place of a drag with the mouse. On a 1920 by 1080 frame at the origin it spans 660
    // to 1260 in x and 380 to 720 in y, 20 off the middle in height.
    overlay.setDragRect(Rect {midX - 300, midY - 160, 600, 340});
    overlay.redraw();
    co_await QCoro::sleepFor(600ms);
    run.capture(pickerPanelOf(run), QStringLiteral("picker-area"));
    overlay.finish(std::nullopt);
    // Without a compositor the picker dims a still of the screen: the backdrop repaints where the
    // area picker was before that still is taken.
    co_await QCoro::sleepFor(500ms);

    overlay.open(SelectionOverlay::Mode::window);
    co_await QCoro::sleepFor(600ms);
    run.capture(pickerPanelOf(run), QStringLiteral("picker-window"));
    overlay.finish(std::nullopt);

    AreaOutline& outline = AreaOutline::shared();
    outline.show(Rect {midX - 200, midY - 120, 400, 240});
    co_await QCoro::sleepFor(500ms);
    run.capture(outline.panel(), QStringLiteral("area-outline"));
    if (outline.panel())
        outline.panel()->orderOut();
}

QCoro::Task<> card(Run& run)
{
    RecordingCard& card = RecordingCard::shared();
    // One part as long as the whole, as in a recording without a pause.
    card.show(Recording {"/tmp/Quillcast Recording.mp4", 74, samplePoster(run), {74}});
    co_await QCoro::sleepFor(800ms);
    run.capture(card.panel(), QStringLiteral("card"));
    // Cancelled before the panel goes, so that no pending hide acts on the card after the page has
    // ended.
    card.hideTask().cancel();
    if (card.panel())
        card.panel()->orderOut();
}

QCoro::Task<> editor(Run& run)
{
    const QString dark = QStringLiteral("dark");
    // Prints a line for each of the four pictures the page would have made. The name is passed
    // explicitly because run.appearance does not change here.
    const auto skipAll = [&run, &dark] {
        for (const QString& name : {kLight, dark}) {
            for (const char* image : {"editor", "editor-crop"})
                SnapshotRun::printLine(
                    QStringLiteral("SNAPSHOT skipped ") + run.path(QLatin1String(image), name));
        }
    };
    const std::optional<QString> movie = SnapshotRun::sampleMovie();
    if (!movie) {
        skipAll();
        co_return;
    }
    std::shared_ptr<EditorModel> model;
    try {
        // A load that throws leaves the model null and ends like a null result: the pictures are
        // skipped and the run goes on.
        model = co_await EditorModel::load(movie->toStdString());
    } catch (const std::exception&) {
    }
    if (!model) {
        skipAll();
        co_return;
    }
    EditorWindow::show(model);
    // split() takes no position, so the seek has to come first: in a 30 s movie it goes to 10 s.
    model->seek(model->edit().sourceDuration() / 3);
    model->split();
    co_await QCoro::sleepFor(1500ms);

    const auto firstWindow = [] {
        const std::vector<QWidget*> windows = EditorWindow::windows();
        return windows.empty() ? nullptr : windows.front();
    };
    for (const QString& name : {kLight, dark}) {
        setAppearance(run, name);
        // The light round ends with cropping on, so it is switched off before the dark round's
        // plain picture.
        model->setCropping(false);
        co_await QCoro::sleepFor(800ms);
        // The true asks for the screen rectangle the window covers, so anything lying over the
        // window shows in the picture too.
        run.capture(firstWindow(), QStringLiteral("editor"), true);
        model->setCropping(true);
        model->change([](EditDecision& edit) { edit.setCrop(Rect {0.2, 0.15, 0.5, 0.6}); });
        co_await QCoro::sleepFor(800ms);
        run.capture(firstWindow(), QStringLiteral("editor-crop"), true);
        model->change([](EditDecision& edit) { edit.setCrop(std::nullopt); });
    }
    for (QWidget* window : EditorWindow::windows())
        window->close();
}

QCoro::Task<> welcome(Run& run)
{
    // Snapshot mode skips the launch work: the permissions are read here, so that the screen
    // step shows what the program would show.
    Permissions::shared().refresh();
    Welcome::show();
    for (const QString& name : {kLight, QStringLiteral("dark")}) {
        setAppearance(run, name);
        co_await QCoro::sleepFor(800ms);
        run.capture(Welcome::window(), QStringLiteral("welcome"));
    }
    if (QWidget* window = Welcome::window(); window && window->isVisible())
        window->hide();
}

QCoro::Task<> settings(Run& run, const std::function<void()>& openSettings)
{
    App::activate();
    // Calling an empty std::function would throw. If no settings window is there afterwards,
    // capture() prints a skipped line for each tab.
    if (openSettings)
        openSettings();
    co_await QCoro::sleepFor(1s);
    for (const QString& name : {kLight, QStringLiteral("dark")}) {
        setAppearance(run, name);
        for (const SettingsTab& tab : SettingsTab::allCases) {
            SettingsTabs::shared().setTab(tab);
            co_await QCoro::sleepFor(800ms);
            run.capture(SettingsView::current(), QStringLiteral("settings-") + tab.rawValue());
        }
    }
}

} // namespace SnapshotPages
