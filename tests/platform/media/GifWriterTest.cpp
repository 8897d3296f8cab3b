/*
 * Writes GIFs with media::GifWriter into a PendingFile and, where writing succeeds, reads them
 * back to compare pictures, delays and looping with what went in. Frames enter through add(),
 * extend() lengthens the time of a neighbouring frame, and finish() comes before the file is
 * placed and read. The failure cases expect MediaError for a GIF without frames and for a full
 * disk.
 */
#include "MediaTestFolders.h"

#include "fixtures/GifFixture.h"
#include "fixtures/MovieFixture.h"
#include "platform/media/FilePlacement.h"
#include "platform/media/GifWriter.h"
#include "platform/media/MediaError.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const QSize kSize {160, 120};

} // namespace

TEST(GifWriter, FramesDelaysAndLoop)
{
    const TestFolder folder;
    media::PendingFile file({folder.path(), "Movie", "gif"});
    {
        media::GifWriter writer(file.descriptor(), file.path());
        writer.extend(10); // a first frame that failed
        for (const int number : {0, 1, 2, 3}) {
            writer.add(fixtures::numberedFrame(kSize, number, number), 10);
            if (number == 1)
                writer.extend(10); // the frame after it failed
        }
        writer.add(fixtures::numberedFrame(kSize, 3, 3), 10); // nothing changed: still a frame
        EXPECT_EQ(writer.frames(), 5);
        writer.finish();
    }
    const fs::path gif = file.place();

    const fixtures::ShownGif shown = fixtures::readGif(gif);
    EXPECT_TRUE(shown.loops);
    // Time from extend() goes to the frame before it, or to the first frame if none exists yet.
    // Frame 0 gets 10 + 10 from the early call, frame 1 gets 10 + 10 from the call after it, and
    // the others keep their 10.
    EXPECT_EQ(shown.delays, (std::vector<int> {20, 20, 10, 10, 10}));
    // An ASSERT, because the loop below indexes five pictures. The last pair, {4, 3}, is the
    // repeated picture, which must remain a frame of its own.
    ASSERT_EQ(shown.pictures.size(), 5u);
    // Later frames store only what changed; drawn over the earlier ones they show their own picture.
    for (const auto& [frame, number] : {std::pair {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3}})
        EXPECT_EQ(fixtures::readFrameNumber(shown.pictures[static_cast<size_t>(frame)]), number) << frame;
    EXPECT_EQ(shown.pictures[0].size(), kSize);
}

// A pixel that moves a little is redrawn where the move shows, on a dark level, and left to the
// frame before on a light one; a dark pixel left a few levels off would stay off for good.
TEST(GifWriter, SmallChangesAreRedrawnWhereTheyShow)
{
    // Grey levels of one stripe in the first and second frame, and whether the second frame must
    // show the change.
    struct Case {
        int from, to;
        bool redrawn;
    };
    const Case cases[] {{6, 2, true}, {40, 37, true}, {120, 116, true}, {200, 185, true}, {250, 249, false},
        {200, 199, false}};
    const int stripe = 8;
    const int width = 64;
    QImage first(width, stripe * static_cast<int>(std::size(cases)), QImage::Format_RGB32);
    QImage second(first.size(), QImage::Format_RGB32);
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < width; ++x) {
            // Each case fills 8 rows: y = 17 gives 17 / 8 = 2, the stripe going from 120 to 116.
            const Case& c = cases[static_cast<size_t>(y / stripe)];
            first.setPixel(x, y, qRgb(c.from, c.from, c.from));
            second.setPixel(x, y, qRgb(c.to, c.to, c.to));
        }
    const TestFolder folder;
    media::PendingFile file({folder.path(), "Levels", "gif"});
    {
        media::GifWriter writer(file.descriptor(), file.path());
        writer.add(first, 10);
        writer.add(second, 10);
        writer.finish();
    }
    const fixtures::ShownGif shown = fixtures::readGif(file.place());
    ASSERT_EQ(shown.pictures.size(), 2u);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Samples the middle of the stripe, away from its neighbours: case 2 covers rows 16 to 23
        // and is read at row 20.
        const int y = static_cast<int>(i) * stripe + stripe / 2;
        const int before = qRed(shown.pictures[0].pixel(width / 2, y));
        const int after = qRed(shown.pictures[1].pixel(width / 2, y));
        // A redrawn pixel may miss its target by one level. One left alone is compared with what
        // the first picture shows, not with c.from, since the palette may already have shifted
        // that level.
        if (c.redrawn)
            EXPECT_LE(std::abs(after - c.to), 1) << c.from << " -> " << c.to << " shows " << after;
        else
            EXPECT_EQ(after, before) << c.from << " -> " << c.to;
    }
}

TEST(GifWriter, NoFrameFails)
{
    const TestFolder folder;
    media::PendingFile file({folder.path(), "Movie", "gif"});
    media::GifWriter writer(file.descriptor(), file.path());
    // Added time alone does not count as a frame, so finish() has nothing to write.
    writer.extend(10);
    EXPECT_THROW(writer.finish(), media::MediaError);
}

TEST(GifWriter, FullDiskFails)
{
    const ScratchFileSystem tiny(16 << 10);
    if (!tiny.available())
        GTEST_SKIP() << "mounting a small file system needs root";
    // Declared after the mount, so the file is destroyed, and its descriptor closed, before the
    // file system goes away.
    media::PendingFile file({tiny.path(), "Movie", "gif"});
    media::GifWriter writer(file.descriptor(), file.path());
    // The block covers both add() and finish(), so the error may surface at whichever call first
    // meets the full disk.
    EXPECT_THROW(
        {
            for (int number = 0; number < 40; ++number)
                writer.add(fixtures::numberedFrame({320, 240}, number, number), 10);
            writer.finish();
        },
        media::MediaError);
}
