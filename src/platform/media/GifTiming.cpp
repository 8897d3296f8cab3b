/*
 * Walks a GIF's records in file order with giflib and collects one delay for each image, without
 * decoding pixels. A delay read from a control extension is held until the next image record takes
 * it. The list is returned only at the terminator record; a failure before it drops what was
 * collected, so empty can mean a broken file or one with no images.
 */
#include "platform/media/GifTiming.h"

#include <gif_lib.h>
#include <memory>

namespace media {

namespace {

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

// Reads past the rest of an extension or of an image's compressed data.
bool skipBlocks(GifFileType* gif, GifByteType* block, bool extension)
{
    // giflib sets the pointer to null at the empty block that ends a chain.
    while (block) {
        if ((extension ? DGifGetExtensionNext(gif, &block) : DGifGetCodeNext(gif, &block)) != GIF_OK)
            return false;
    }
    return true;
}

} // namespace

std::vector<int> gifDelays(const std::filesystem::path& file)
{
    int error = 0;
    const std::unique_ptr<GifFileType, GifCloser> gif(DGifOpenFileName(file.c_str(), &error));
    if (!gif)
        return {};
    std::vector<int> delays;
    int delay = 0; // from the control block that precedes the next image
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    // The images are read past, never decoded: only their control blocks matter.
    while (DGifGetRecordType(gif.get(), &type) == GIF_OK) {
        GifByteType* block = nullptr;
        if (type == TERMINATE_RECORD_TYPE) {
            return delays;
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            int codeSize = 0;
            if (DGifGetImageDesc(gif.get()) != GIF_OK || DGifGetCode(gif.get(), &codeSize, &block) != GIF_OK
                || !skipBlocks(gif.get(), block, false))
                return {};
            delays.push_back(delay);
            // A delay serves one image: a control block of 10 followed by two images gives 10, 0.
            delay = 0;
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK)
                return {};
            GraphicsControlBlock control {};
            // An extension may have no data, leaving the pointer null. Otherwise byte 0 is the
            // block's length and the data follows it.
            if (code == GRAPHICS_EXT_FUNC_CODE && block
                && DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                delay = control.DelayTime;
            if (!skipBlocks(gif.get(), block, true))
                return {};
        } else {
            return {};
        }
    }
    return {};
}

} // namespace media
