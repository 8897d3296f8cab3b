/*
 * Pictures live windows through x11::windowImage and checks a few telling pixels. Each case shows
 * its own red window, masked to a circle or plain, waits for exposure, then polls until the centre
 * comes out red; the alpha at two corners tells the cases apart, while size and centre must match
 * in both.
 */
#include "platform/x11/WindowImage.h"

#include <gtest/gtest.h>
#include <QRegion>
#include <QTest>
#include <QWidget>

namespace {

constexpr int kSide = 120;

// A frameless red square, cut to a circle when shaped.
std::unique_ptr<QWidget> redWindow(bool shaped)
{
    auto window = std::make_unique<QWidget>(
        nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Qt::red);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->setGeometry(40, 40, kSide, kSide);
    if (shaped)
        window->setMask(QRegion(0, 0, kSide, kSide, QRegion::Ellipse));
    window->show();
    return window;
}

std::optional<QImage> pictureOnceDrawn(const QWidget& window)
{
    std::optional<QImage> picture;
    // Exposure alone does not prove that the red fill has reached the server, so each poll takes a
    // new picture. The last one taken is what the caller checks, even after a timeout.
    const auto centreIsRed = [&] {
        picture = x11::windowImage(static_cast<std::uint32_t>(window.winId()));
        return picture && picture->pixelColor(kSide / 2, kSide / 2) == QColor(Qt::red);
    };
    EXPECT_TRUE(QTest::qWaitFor(centreIsRed, 10000));
    return picture;
}

} // namespace

TEST(WindowImage, AShapedWindowIsTransparentOutsideItsShapeAndAPlainOneOpaque)
{
    const struct {
        bool shaped;
        int cornerAlpha;
    } cases[] = {{true, 0}, {false, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shaped ? "shaped" : "plain");
        const std::unique_ptr<QWidget> window = redWindow(c.shaped);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const std::optional<QImage> picture = pictureOnceDrawn(*window);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->size(), QSize(kSide, kSide));
        EXPECT_EQ(picture->pixelColor(0, 0).alpha(), c.cornerAlpha) << "the corner, outside a circle";
        EXPECT_EQ(picture->pixelColor(kSide - 1, kSide - 1).alpha(), c.cornerAlpha);
        // At row 2 a circle 120 wide spans about 15 pixels either side of column 60, so this point
        // is opaque in both cases.
        EXPECT_EQ(picture->pixelColor(kSide / 2, 2).alpha(), 255) << "the top of the circle";
        EXPECT_EQ(picture->pixelColor(kSide / 2, kSide / 2), QColor(Qt::red));
    }
}
