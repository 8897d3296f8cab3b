#include "MediaTestFolders.h"

#include "fixtures/MovieFixture.h"
#include "platform/media/FilePlacement.h"
#include "platform/media/GifWriter.h"
#include "platform/media/MediaError.h"

#include <cstring>
#include <gif_lib.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const QSize kSize {160, 120};

// A GIF as a viewer shows it: each frame's picture drawn over the ones before, its delay and
// whether the file loops forever.
struct Shown {
    std::vector<QImage> pictures;
    std::vector<int> delays;
    bool loops = false;
};

Shown readGif(const fs::path& file)
{
    int error = 0;
    GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
    EXPECT_NE(gif, nullptr);
    Shown shown;
    if (!gif)
        return shown;
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    QImage canvas(gif->SWidth, gif->SHeight, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock control {};
        DGifSavedExtensionToGCB(gif, i, &control);
        shown.delays.push_back(control.DelayTime);
        for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11
                && std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0)
                shown.loops = image.ExtensionBlocks[e + 1].Bytes[1] == 0
                    && image.ExtensionBlocks[e + 1].Bytes[2] == 0;
        }
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        const GifImageDesc& desc = image.ImageDesc;
        for (int y = 0; y < desc.Height; ++y) {
            for (int x = 0; x < desc.Width; ++x) {
                const int index = image.RasterBits[y * desc.Width + x];
                if (index == control.TransparentColor)
                    continue;
                const GifColorType& color = map->Colors[index];
                canvas.setPixel(desc.Left + x, desc.Top + y, qRgb(color.Red, color.Green, color.Blue));
            }
        }
        shown.pictures.push_back(canvas);
    }
    DGifCloseFile(gif, &error);
    return shown;
}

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

    const Shown shown = readGif(gif);
    EXPECT_TRUE(shown.loops);
    EXPECT_EQ(shown.delays, (std::vector<int> {20, 20, 10, 10, 10}));
    ASSERT_EQ(shown.pictures.size(), 5u);
    // Later frames store only what changed; drawn over the earlier ones they show their own picture.
    for (const auto& [frame, number] : {std::pair {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3}})
        EXPECT_EQ(fixtures::readFrameNumber(shown.pictures[static_cast<size_t>(frame)]), number) << frame;
    EXPECT_EQ(shown.pictures[0].size(), kSize);
}

TEST(GifWriter, NoFrameFails)
{
    const TestFolder folder;
    media::PendingFile file({folder.path(), "Movie", "gif"});
    media::GifWriter writer(file.descriptor(), file.path());
    writer.extend(10);
    EXPECT_THROW(writer.finish(), media::MediaError);
}

TEST(GifWriter, FullDiskFails)
{
    const ScratchFileSystem tiny(16 << 10);
    if (!tiny.available())
        GTEST_SKIP() << "mounting a small file system needs root";
    media::PendingFile file({tiny.path(), "Movie", "gif"});
    media::GifWriter writer(file.descriptor(), file.path());
    EXPECT_THROW(
        {
            for (int number = 0; number < 40; ++number)
                writer.add(fixtures::numberedFrame({320, 240}, number, number), 10);
            writer.finish();
        },
        media::MediaError);
}
