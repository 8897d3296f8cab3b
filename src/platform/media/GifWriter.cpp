#include "platform/media/GifWriter.h"

#include "platform/media/MediaError.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <future>
#include <gif_lib.h>
#include <libimagequant.h>
#include <omp.h>
#include <optional>
#include <QRect>
#include <unistd.h>
#include <vector>

namespace media {

namespace {

// A pixel this close to what the frame before shows is left to that frame: the palettes of
// two frames differ a little, and redrawing such pixels only costs bytes. How close is in
// proportion to the level, at most kUnchanged / 256 of it in each channel: an error of a level
// or two shows on a dark background (and stays there for good once left), not on a light one.
constexpr int kUnchanged = 3;
constexpr int kLongestDelay = 65535;
// libimagequant's trade of time for quality (1 best … 10 fastest): a frame of a screen holds
// few colours, which the fast end finds as well.
constexpr int kSpeed = 8;
// The quality (0 … 100) at which a frame stops taking more colours: fewer colours compress
// better, and text and flat areas need few.
constexpr int kQuality = 85;
// Not dithered: a screen's flat colours and text come out exact or nearly, and dithering their
// small errors into noise costs bytes and sharpness alike. libimagequant then refines the
// palette while it maps the pixels.
constexpr float kDithering = 0;
// The OpenMP threads libimagequant may use for a frame: more only wait for each other, and
// for the cores that the decoding beside them uses, at this size of work.
constexpr int kQuantiseThreads = 2;

struct AttrDeleter {
    void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct ImageDeleter {
    void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct ResultDeleter {
    void operator()(liq_result* result) const { liq_result_destroy(result); }
};
struct MapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// Has the byte order of Format_RGBA8888, which lets scan lines be read and written through a cast.
struct Rgba {
    uint8_t r, g, b, a;
};

bool near(int a, int b)
{
    return std::abs(a - b) <= std::max(a, b) * kUnchanged / 256;
}

bool near(const Rgba& a, const Rgba& b)
{
    return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b);
}

// One frame ready to be written.
struct Frame {
    QRect rect;
    std::vector<GifColorType> colors;
    int transparent = NO_TRANSPARENT_COLOR;
    std::vector<GifByteType> indices; // rect.width() × rect.height()
    // In hundredths of a second; extend() may raise it while the frame is held.
    int delay = 0;
};

} // namespace

struct GifWriter::State {
    int fd = -1;
    std::filesystem::path target;
    GifFileType* gif = nullptr;
    int writeError = 0;
    QImage canvas; // what the frames written so far show, RGBA8888
    std::optional<Frame> held;
    // The frame before the held one, written beside the quantising of the next.
    std::future<void> writing;
    int lead = 0; // delay owed to the first frame
    int frames = 0;

    MediaError failure(int error = 0) const
    {
        return systemError("Can’t write “" + target.filename().string() + "”", error ? error : EIO);
    }

    void check(int result) const
    {
        if (result == GIF_ERROR)
            throw failure(writeError);
    }

    // giflib's write callback. It loops because write() may take only part of the data; returning
    // 0 instead of `size` makes the giflib call fail.
    static int output(GifFileType* gif, const GifByteType* data, int size)
    {
        auto* state = static_cast<State*>(gif->UserData);
        int left = size;
        while (left > 0) {
            const ssize_t written = ::write(state->fd, data, static_cast<size_t>(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                // A write of 0 bytes sets no errno, so it is recorded as EIO.
                state->writeError = written < 0 ? errno : EIO;
                return 0;
            }
            data += written;
            left -= static_cast<int>(written);
        }
        return size;
    }

    void begin(QSize size)
    {
        int error = 0;
        // `this` comes back as UserData in output(), so the State must stay at one address while
        // the file is open.
        gif = EGifOpen(this, &State::output, &error);
        if (!gif)
            throw MediaError("Can’t write “" + target.filename().string() + "”: " + GifErrorString(error));
        // Extensions and transparency need GIF89a, and the version goes out with the screen
        // descriptor, so it is set first.
        EGifSetGifVersion(gif, true);
        check(EGifPutScreenDesc(gif, size.width(), size.height(), 8, 0, nullptr));
        // Loop forever.
        static const GifByteType netscape[] = "NETSCAPE2.0";
        // Sub-block id 1, then the repeat count in two bytes, low byte first; 0 sets no limit.
        static const GifByteType loop[] = {1, 0, 0};
        check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE));
        check(EGifPutExtensionBlock(gif, 11, netscape));
        check(EGifPutExtensionBlock(gif, 3, loop));
        check(EGifPutExtensionTrailer(gif));
        canvas = QImage(size, QImage::Format_RGBA8888);
        canvas.fill(Qt::transparent);
    }

    void write(const Frame& frame)
    {
        GraphicsControlBlock control {};
        // The frame stays on screen, so transparent pixels of the next one show it. The canvas
        // comparison relies on this.
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = std::min(frame.delay, kLongestDelay);
        control.TransparentColor = frame.transparent;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension));
        // A GIF colour table has a power of two entries: 5 colours give 2, 4, then 8, and the last
        // three are filled with black that no index uses.
        int count = 2;
        while (count < static_cast<int>(frame.colors.size()))
            count *= 2;
        std::vector<GifColorType> colors = frame.colors;
        colors.resize(static_cast<size_t>(count));
        const std::unique_ptr<ColorMapObject, MapDeleter> map(GifMakeMapObject(count, colors.data()));
        if (!map)
            throw MediaError("Can’t write “" + target.filename().string() + "”: out of memory");
        check(EGifPutImageDesc(
            gif, frame.rect.x(), frame.rect.y(), frame.rect.width(), frame.rect.height(), false, map.get()));
        for (int y = 0; y < frame.rect.height(); ++y)
            check(EGifPutLine(gif,
                const_cast<GifByteType*>(frame.indices.data())
                    + static_cast<ptrdiff_t>(y) * frame.rect.width(),
                frame.rect.width()));
    }

    // The changed rectangle of `image` over the canvas, its unchanged pixels transparent; a
    // single transparent pixel when nothing changed, so the frame still counts.
    QRect changed(const QImage& image) const
    {
        // The canvas is still transparent black here and near() ignores alpha, so without this the
        // dark pixels of the first frame would pass for unchanged.
        if (frames == 0)
            return image.rect();
        int left = image.width(), top = image.height(), right = -1, bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            const auto* now = reinterpret_cast<const Rgba*>(image.constScanLine(y));
            const auto* shown = reinterpret_cast<const Rgba*>(canvas.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (near(now[x], shown[x]))
                    continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        // Both corners belong to the rectangle: left 3 and right 5 give a width of 3.
        return right < 0 ? QRect(0, 0, 1, 1) : QRect(QPoint(left, top), QPoint(right, bottom));
    }

    Frame quantise(const QImage& image, int delay)
    {
        Frame frame;
        frame.rect = changed(image);
        frame.delay = delay;
        const int width = frame.rect.width();
        const int height = frame.rect.height();
        std::vector<Rgba> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y) {
            const auto* now
                = reinterpret_cast<const Rgba*>(image.constScanLine(frame.rect.y() + y)) + frame.rect.x();
            const auto* shown
                = reinterpret_cast<const Rgba*>(canvas.constScanLine(frame.rect.y() + y)) + frame.rect.x();
            for (int x = 0; x < width; ++x) {
                Rgba pixel = now[x];
                pixel.a = 255;
                if (frames > 0 && near(pixel, shown[x]))
                    pixel = {0, 0, 0, 0};
                pixels[static_cast<size_t>(y) * width + x] = pixel;
            }
        }
        omp_set_num_threads(kQuantiseThreads);
        const std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
        if (attr) {
            liq_set_speed(attr.get(), kSpeed);
            liq_set_quality(attr.get(), 0, kQuality);
        }
        const std::unique_ptr<liq_image, ImageDeleter> input(
            attr ? liq_image_create_rgba(attr.get(), pixels.data(), width, height, 0) : nullptr);
        liq_result* made = nullptr;
        if (!input || liq_image_quantize(input.get(), attr.get(), &made) != LIQ_OK)
            throw MediaError("Can’t make the colours of a frame of “" + target.filename().string() + "”");
        const std::unique_ptr<liq_result, ResultDeleter> result(made);
        liq_set_dithering_level(result.get(), kDithering);
        frame.indices.resize(pixels.size());
        if (liq_write_remapped_image(result.get(), input.get(), frame.indices.data(), frame.indices.size())
            != LIQ_OK)
            throw MediaError("Can’t make the colours of a frame of “" + target.filename().string() + "”");
        const liq_palette* palette = liq_get_palette(result.get());
        for (unsigned i = 0; i < palette->count; ++i) {
            const liq_color& color = palette->entries[i];
            frame.colors.push_back({color.r, color.g, color.b});
            if (color.a < 128 && frame.transparent == NO_TRANSPARENT_COLOR)
                frame.transparent = static_cast<int>(i);
        }
        // The canvas now shows the frame's colours where it is not transparent.
        for (int y = 0; y < height; ++y) {
            auto* shown = reinterpret_cast<Rgba*>(canvas.scanLine(frame.rect.y() + y)) + frame.rect.x();
            for (int x = 0; x < width; ++x) {
                const int index = frame.indices[static_cast<size_t>(y) * width + x];
                if (index == frame.transparent)
                    continue;
                const liq_color& color = palette->entries[index];
                shown[x] = {color.r, color.g, color.b, 255};
            }
        }
        return frame;
    }
};

GifWriter::GifWriter(int fd, std::filesystem::path target)
    : m(std::make_unique<State>())
{
    m->fd = fd;
    m->target = std::move(target);
}

GifWriter::~GifWriter()
{
    if (m->writing.valid())
        m->writing.wait();
    if (m->gif)
        EGifCloseFile(m->gif, nullptr);
}

void GifWriter::add(const QImage& image, int centiseconds)
{
    QImage pixels = image.convertToFormat(QImage::Format_RGBA8888);
    if (!m->gif)
        m->begin(pixels.size());
    else if (pixels.size() != m->canvas.size())
        pixels = pixels.scaled(m->canvas.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    Frame frame = m->quantise(pixels, centiseconds + (m->frames == 0 ? m->lead : 0));
    if (m->held) {
        if (m->writing.valid())
            m->writing.get();
        m->writing = std::async(
            std::launch::async, [state = m.get(), ready = std::move(*m->held)] { state->write(ready); });
    }
    m->held = std::move(frame);
    ++m->frames;
}

// With no frame yet the time gathers in `lead`: extend(5) and then add(image, 10) hold the first
// frame for 15.
void GifWriter::extend(int centiseconds)
{
    if (m->held)
        m->held->delay += centiseconds;
    else
        m->lead += centiseconds;
}

int GifWriter::frames() const
{
    return m->frames;
}

void GifWriter::finish()
{
    if (!m->held)
        throw MediaError("There is no frame to write into “" + m->target.filename().string() + "”");
    if (m->writing.valid())
        m->writing.get();
    m->write(*m->held);
    m->held.reset();
    int error = 0;
    GifFileType* gif = std::exchange(m->gif, nullptr);
    if (EGifCloseFile(gif, &error) == GIF_ERROR)
        throw m->failure(m->writeError);
}

} // namespace media
