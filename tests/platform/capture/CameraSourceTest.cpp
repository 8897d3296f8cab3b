/*
 * Exercises the camera at two levels: a source asked directly for one frame, and a CameraFeed that
 * delivers pictures by signal. A source is updated first and then grabbed, both with the monotonic
 * clock's time. The choice between the test picture and a real device is a setting outside the
 * feed, so it is made before the feed exists and put back at the end. The device test skips itself
 * where camera access is not granted.
 */
#include "platform/capture/CameraSource.h"
#include "platform/capture/CameraFeed.h"
#include "platform/capture/DeviceCamera.h"
#include "platform/capture/MonotonicClock.h"
#include "platform/capture/PermissionProbe.h"
#include "platform/capture/TestCamera.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QThread>

using namespace capture;

namespace {

QRgb pixel(const Frame& frame, int x, int y)
{
    // The stride counts bytes, so the row is found on the byte pointer before the cast, and x then
    // counts 32-bit pixels. Rows may be longer than the width, which is why the width is not used.
    // The caller keeps x and y inside the frame.
    return reinterpret_cast<const QRgb*>(frame.data + static_cast<std::ptrdiff_t>(y) * frame.stride)[x];
}

} // namespace

TEST(CameraSource, TheTestPictureIsTwoHalvesOfKnownColours)
{
    TestCamera camera;
    EXPECT_FALSE(camera.excludesWindows());
    ASSERT_EQ(camera.update(monotonicNs()), std::nullopt);
    const FramePtr frame = camera.grab(monotonicNs());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, TestPicture::kWidth);
    EXPECT_EQ(frame->height, TestPicture::kHeight);
    const int half = TestPicture::kWidth / 2;
    // The columns half - 1 and half lie on both sides of the seam, so a picture shifted by a
    // single pixel fails. The first, middle and last rows show that the halves run the full
    // height.
    for (int y : {0, TestPicture::kHeight / 2, TestPicture::kHeight - 1}) {
        EXPECT_EQ(pixel(*frame, 0, y), TestPicture::kLeft);
        EXPECT_EQ(pixel(*frame, half - 1, y), TestPicture::kLeft);
        EXPECT_EQ(pixel(*frame, half, y), TestPicture::kRight);
        EXPECT_EQ(pixel(*frame, TestPicture::kWidth - 1, y), TestPicture::kRight);
    }
}

TEST(CameraSource, AFeedOfTheTestPictureDeliversItOnTheGuiThreadUntilItStops)
{
    setCameraInput(CameraInput::testPicture);
    EXPECT_TRUE(cameraAllowed()) << "the test picture is always there";
    CameraFeed feed;
    QSignalSpy pictures(&feed, &CameraFeed::frame);
    QThread* deliveredOn = nullptr;
    // Without a receiver object Qt calls the lambda directly in the emitting thread, so this
    // records where the signal is really emitted.
    QObject::connect(&feed, &CameraFeed::frame, [&] { deliveredOn = QThread::currentThread(); });
    feed.start().waitForFinished();
    EXPECT_TRUE(feed.hasInput());
    // Waiting runs this thread's event loop, which queued deliveries to it depend on.
    ASSERT_TRUE(pictures.wait(5000));
    EXPECT_EQ(deliveredOn, QThread::currentThread());
    const QImage image = pictures.takeFirst().front().value<QImage>();
    EXPECT_EQ(image.size(), QSize(TestPicture::kWidth, TestPicture::kHeight));
    EXPECT_EQ(image.pixel(10, 10), TestPicture::kLeft);
    EXPECT_EQ(image.pixel(TestPicture::kWidth - 10, 10), TestPicture::kRight);

    // Stops and starts run in the order they were asked for, however the caller waits: each start
    // after a stop reads again.
    for (int cycle = 0; cycle < 10; ++cycle) {
        feed.stop();
        feed.start().waitForFinished();
        // Pictures that arrived before this point, including those from before the stop, are
        // thrown away, so the wait succeeds only with a new one.
        pictures.clear();
        ASSERT_TRUE(pictures.wait(5000)) << "cycle " << cycle;
    }
    setCameraInput(CameraInput::device);
}

TEST(CameraSource, TheDeviceCameraDeliversAPicture)
{
    if (cameraAccess() != CameraAccess::granted)
        GTEST_SKIP() << "no usable camera here";
    const std::unique_ptr<DeviceCamera> camera = DeviceCamera::open();
    ASSERT_TRUE(camera) << "a camera that may be opened opens";
    ASSERT_EQ(camera->update(monotonicNs()), std::nullopt);
    const FramePtr frame = camera->grab(monotonicNs());
    ASSERT_TRUE(frame);
    EXPECT_GT(frame->width, 0);
    EXPECT_GT(frame->height, 0);
}
