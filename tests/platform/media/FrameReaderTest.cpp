/*
 * Checks which frame a time gives, how large the picture is and which way up it comes. The fixture
 * movies carry a number in their pictures, so reading it back tells which frame was decoded. Times
 * are asked both of a FrameReader that stays open, where one request starts from where the last
 * one ended, and of the free function media::frameAt, which takes the movie's path.
 */
#include "MediaTestFolders.h"

#include "fixtures/MovieFixture.h"
#include "platform/media/FrameReader.h"

#include <cmath>
#include <gtest/gtest.h>
#include <QTransform>

namespace fs = std::filesystem;

namespace {

// Two seconds at 30 fps: frames 0 to 59.
fs::path numberedMovie(const TestFolder& folder, fixtures::MovieSpec spec = {})
{
    // The spec is a copy, so its length can be set here without touching the caller's.
    spec.seconds = 2;
    fixtures::writeMovie(folder / "movie.mp4", spec);
    return folder / "movie.mp4";
}

// Empty both when there is no picture and when its number cannot be read; either way the
// comparison with a number fails.
std::optional<int> numberAt(media::FrameReader& reader, double seconds)
{
    const std::optional<QImage> image = reader.frameAt(seconds);
    return image ? fixtures::readFrameNumber(*image) : std::nullopt;
}

} // namespace

TEST(FrameReader, GivesTheFirstFrameShownAtOrAfterTheTime)
{
    const TestFolder folder;
    fixtures::MovieSpec spec;
    // Starting at 100 keeps a frame's number apart from its index. 0.5 s is index 15, number 115;
    // 0.51 s is 15.3 frames in, so the next start is 16, number 116. 1.99 s lies after the last
    // frame's start and gives that frame, 159.
    spec.firstFrame = 100;
    const fs::path movie = numberedMovie(folder, spec);
    // In an order that makes the reader seek back, decode on, and skip ahead.
    const std::vector<std::pair<double, int>> cases = {
        {0.5, 115},
        {0.51, 116},
        {0.0, 100},
        {1.0, 130},
        {1.95, 159},
        {1.99, 159},
        {10.0, 159},
        {0.2, 106},
        {0.25, 108},
        {-1, 100},
        {NAN, 100},
        {1.5, 145},
    };
    // One reader serves the whole list, so its position carries over between cases. Negative and
    // NaN times count as the start, and times past the end give the last frame.
    media::FrameReader reader(movie);
    for (const auto& [seconds, number] : cases)
        EXPECT_EQ(numberAt(reader, seconds), number) << seconds;
    for (const auto& [seconds, number] : cases)
        EXPECT_EQ(fixtures::readFrameNumber(media::frameAt(movie, seconds).value_or(QImage())), number)
            << seconds;
}

TEST(FrameReader, FitsTheBoxKeepingTheAspectAndNeverEnlarges)
{
    const TestFolder folder;
    fixtures::MovieSpec spec;
    spec.size = QSize(640, 360);
    const fs::path movie = numberedMovie(folder, spec);
    struct Case {
        QSize box;
        QSize expected;
    };
    // The narrower side decides: 640x360 in a 100x500 box becomes 100 wide and 56.25, so 56, high.
    // An empty box sets no limit.
    for (const Case& c :
        {Case {{640, 640}, {640, 360}}, Case {{320, 320}, {320, 180}}, Case {{100, 500}, {100, 56}},
            Case {{1920, 1080}, {640, 360}}, Case {{}, {640, 360}}, Case {{2, 2}, {2, 1}}}) {
        const std::optional<QImage> image = media::frameAt(movie, 0.5, c.box);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), c.expected) << c.box.width() << "x" << c.box.height();
        EXPECT_EQ(image->format(), QImage::Format_RGB32);
        // The number cannot be read from a picture of 2x1 pixels, so there only size and format
        // are checked.
        if (c.expected.width() >= 100) {
            EXPECT_EQ(fixtures::readFrameNumber(*image), 15);
        }
    }
}

TEST(FrameReader, TurnsThePictureUpright)
{
    for (const int rotation : {90, 180, 270}) {
        SCOPED_TRACE(rotation);
        const TestFolder folder;
        fixtures::MovieSpec spec;
        spec.size = QSize(320, 240);
        spec.rotation = rotation;
        media::FrameReader reader(numberedMovie(folder, spec));
        // A quarter turn swaps width and height; a half turn keeps them.
        const QSize shown = rotation == 180 ? QSize(320, 240) : QSize(240, 320);
        EXPECT_EQ(reader.displaySize(), shown);

        const std::optional<QImage> image = reader.frameAt(0.5, QSize(120, 120));
        ASSERT_TRUE(image);
        // The box applies to the upright picture: 240x320 fits into 120x120 as 90x120.
        EXPECT_EQ(image->size(), shown.scaled(120, 120, Qt::KeepAspectRatio));
        // Turned back by hand, it reads again; turned the wrong way it would not.
        EXPECT_FALSE(fixtures::readFrameNumber(*reader.frameAt(0.5)));
        EXPECT_EQ(
            fixtures::readFrameNumber(reader.frameAt(0.5)->transformed(QTransform().rotate(-rotation))), 15);
    }
}
