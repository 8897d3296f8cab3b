// The self-test's conditions that read what a run wrote: a screen movie with and without the
// real recording control in it, and GIFs whose frames are shown too long or too short.
#include "app/devmodes/SelfTestFiles.h"
#include "app/panels/OverlayPanel.h"
#include "app/recording/RecordingControl.h"
#include "app/recording/ScreenRecorder.h"
#include "platform/media/GifTiming.h"
#include "platform/media/GifWriter.h"
#include "platform/media/MovieWriter.h"
#include "platform/x11/WindowImage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using SelfTest::PanelPicture;

// A one-second movie of the picture, scaled to `size`, written by our encoder.
fs::path writeMovie(const fs::path& path, const QImage& picture, QSize size)
{
    media::MovieSettings settings;
    settings.size = size;
    media::MovieWriter writer(path, settings);
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const media::Picture frame {rgb.constBits(), static_cast<int>(rgb.bytesPerLine()), rgb.size()};
    for (std::int64_t i = 0; i < settings.fps; ++i)
        writer.writeVideo(frame, i);
    writer.finish();
    return path;
}

// A screen full of text, as a terminal or an editor behind the control would show it.
QImage textPage(QSize size)
{
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setPen(Qt::black);
    for (int y = 14, line = 0; y < size.height(); y += 18, ++line)
        painter.drawText(4 + line % 7 * 3, y,
            QStringLiteral("%1  00:%2  Stop  recording  the quick brown fox jumps over the lazy dog  ")
                .arg(line)
                .arg(line % 60, 2, 10, QLatin1Char('0'))
                .repeated(4));
    return page;
}

// `picture` with the rectangle `area` of `from` drawn over it.
QImage pasted(QImage picture, const QImage& from, const QRect& area)
{
    QPainter(&picture).drawImage(area.topLeft(), from.copy(area));
    return picture;
}

bool flat(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            if (rgb.pixel(x, y) != rgb.pixel(0, 0))
                return false;
        }
    }
    return true;
}

// The control's own pixels once it shows the time it was posed with, other than `before`.
std::optional<QImage> controlPicture(const QImage& before = QImage())
{
    const OverlayPanel* panel = RecordingControl::shared().panel();
    std::optional<QImage> picture;
    const bool drawn = QTest::qWaitFor([&] {
        picture = x11::windowImage(panel->windowNumber());
        return picture && !flat(*picture) && *picture != before;
    });
    return drawn ? picture : std::nullopt;
}

// A GIF of `delays.size()` frames of changing colour, each shown for its delay.
fs::path writeGif(const fs::path& path, const std::vector<int>& delays)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    media::GifWriter writer(fd, path);
    for (std::size_t i = 0; i < delays.size(); ++i) {
        QImage frame(64, 48, QImage::Format_RGB32);
        frame.fill(QColor::fromHsv(static_cast<int>(i * 37 % 360), 200, 200));
        writer.add(frame, delays[i]);
    }
    writer.finish();
    ::close(fd);
    return path;
}

} // namespace

TEST(SelfTestFiles, AScreenMovieShowsTheControlOnlyWhenItWasRecorded)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const double scale = screen->devicePixelRatio();
    const QSize display = screen->geometry().size() * scale;
    const QRect root(screen->geometry().topLeft() * scale, display);
    const std::optional<QImage> desktop = x11::rootImage(root);
    ASSERT_TRUE(desktop);

    ScreenRecorder& recorder = ScreenRecorder::shared();
    RecordingControl& control = RecordingControl::shared();
    recorder.preview(ScreenRecorder::Phase::recording, 12);
    control.show(screen);
    OverlayPanel* panel = control.panel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    const std::optional<QImage> pixels = controlPicture();
    ASSERT_TRUE(pixels);
    const QPoint at = (panel->geometry().topLeft() - screen->geometry().topLeft()) * scale;
    const std::vector<PanelPicture> panels {{*pixels, QRect(at, pixels->size())}};
    // Nothing composites the screen here, so the root shows the control on top.
    const std::optional<QImage> withControl = x11::rootImage(root);
    // A second later by its clock, as a movie frame next to the photograph shows it.
    recorder.preview(ScreenRecorder::Phase::recording, 13);
    ASSERT_TRUE(controlPicture(*pixels));
    const std::optional<QImage> aSecondLater = x11::rootImage(root);
    panel->orderOut();
    recorder.preview(ScreenRecorder::Phase::idle, 0);
    ASSERT_TRUE(withControl && aSecondLater);

    QTemporaryDir folder;
    const fs::path dir = folder.path().toStdString();
    const QSize half(display.width() / 4 * 2, display.height() / 4 * 2);
    const QImage text = textPage(display);
    const QRect stood(at, pixels->size());
    const struct {
        const char* name;
        fs::path movie;
        bool leftOut;
    } cases[] = {
        {"the desktop alone", writeMovie(dir / "desktop.mp4", *desktop, display), true},
        {"the desktop at half size", writeMovie(dir / "desktop-half.mp4", *desktop, half), true},
        {"with the control", writeMovie(dir / "control.mp4", *withControl, display), false},
        {"with the control at half size", writeMovie(dir / "control-half.mp4", *withControl, half), false},
        {"with the control a second later", writeMovie(dir / "later.mp4", *aSecondLater, display), false},
        {"text where the control stood", writeMovie(dir / "text.mp4", text, display), true},
        {"the control over text",
            writeMovie(dir / "text-control.mp4", pasted(text, *withControl, stood), display), false},
        {"the control over text at half size",
            writeMovie(dir / "text-control-half.mp4", pasted(text, *withControl, stood), half), false},
        {"no movie", dir / "missing.mp4", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelfTest::leftOut(c.movie, 0.5, display, panels), c.leftOut) << c.name;
    // Without a picture to look for, nothing can be left out.
    EXPECT_TRUE(SelfTest::leftOut(dir / "control.mp4", 0.5, display, {}));
}

TEST(SelfTestFiles, AGifFollowsThePlanOnlyWithATenthOfASecondPerFrame)
{
    QTemporaryDir folder;
    const fs::path dir = folder.path().toStdString();
    const std::vector<int> tenths(10, 10);
    std::vector<int> lastLonger = tenths;
    lastLonger.back() = 20;
    const struct {
        const char* name;
        std::vector<int> delays;
        double duration;
        bool follows;
    } cases[] = {
        {"ten frames for a second", tenths, 1.0, true},
        {"ten frames for a second and a half", tenths, 1.05, true},
        {"every delay doubled", std::vector<int>(10, 20), 1.0, false},
        {"every delay halved", std::vector<int>(10, 5), 1.0, false},
        {"the last frame held longer", lastLonger, 1.0, false},
        {"a frame missing", std::vector<int>(9, 10), 1.0, false},
        {"a frame too many", std::vector<int>(11, 10), 1.0, false},
        {"the first 30 seconds of a longer edit", std::vector<int>(300, 10), 45, true},
    };
    for (const auto& c : cases) {
        const fs::path gif = writeGif(dir / (std::string(c.name) + ".gif"), c.delays);
        const std::vector<int> read = media::gifDelays(gif);
        EXPECT_EQ(read, c.delays) << c.name;
        EXPECT_EQ(SelfTest::gifFollowsPlan(read, c.duration), c.follows) << c.name;
    }
    // A file that is not a GIF has no frames, which no plan has.
    EXPECT_TRUE(media::gifDelays(dir / "missing.gif").empty());
    EXPECT_FALSE(SelfTest::gifFollowsPlan({}, 1.0));
}
