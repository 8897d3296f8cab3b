#include "platform/media/Pictures.h"

#include "platform/media/MediaError.h"

#include <algorithm>
#include <thread>

namespace media {

namespace {

// Rounding swscale's fast paths skip tints flat colours by a few levels; the chroma of every
// output pixel is interpolated rather than shared by two. That exact path costs about 30 ms for
// a 1080p picture on one thread, so the picture is converted in slices on several.
constexpr int kExact = SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
constexpr int kMaxThreads = 8;

int64_t option(SwsContext* scaler, const char* name)
{
    int64_t value = -1;
    av_opt_get_int(scaler, name, 0, &value);
    return value;
}

// `scaler` made for frame → size in `format`, kept when it is that already.
void prepare(av::ScaleContext& scaler, const AVFrame* frame, QSize size, AVPixelFormat format,
    const std::string& context)
{
    if (scaler && option(scaler.get(), "srcw") == frame->width
        && option(scaler.get(), "srch") == frame->height
        && option(scaler.get(), "src_format") == frame->format && option(scaler.get(), "dstw") == size.width()
        && option(scaler.get(), "dsth") == size.height() && option(scaler.get(), "dst_format") == format)
        return;
    scaler.reset(sws_alloc_context());
    if (!scaler)
        throw MediaError(context, AVERROR(ENOMEM));
    SwsContext* s = scaler.get();
    av_opt_set_int(s, "srcw", frame->width, 0);
    av_opt_set_int(s, "srch", frame->height, 0);
    av_opt_set_int(s, "src_format", frame->format, 0);
    av_opt_set_int(s, "dstw", size.width(), 0);
    av_opt_set_int(s, "dsth", size.height(), 0);
    av_opt_set_int(s, "dst_format", format, 0);
    av_opt_set_int(s, "sws_flags", SWS_BICUBIC | kExact, 0);
    av_opt_set_int(
        s, "threads", std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxThreads), 0);
    if (sws_init_context(s, nullptr, nullptr) < 0) {
        scaler.reset();
        throw MediaError(context);
    }
}

} // namespace

int colorspaceOf(const AVFrame* frame)
{
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return SWS_CS_ITU601;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    default:
        // Untagged: HD and larger are BT.709 by convention, smaller ones BT.601, as players take them.
        return frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

bool fullRange(const AVFrame* frame)
{
    switch (frame->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return frame->color_range == AVCOL_RANGE_JPEG;
    }
}

void convertInto(av::ScaleContext& scaler, const AVFrame* frame, AVFrame* out, const std::string& context)
{
    const auto format = static_cast<AVPixelFormat>(out->format);
    prepare(scaler, frame, QSize(out->width, out->height), format, context);
    const bool rgb = format == AV_PIX_FMT_RGB32;
    // Into RGB: full range, the source's matrix; into YUV: BT.709 limited, as our encoder tags it.
    sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(colorspaceOf(frame)), fullRange(frame) ? 1 : 0,
        sws_getCoefficients(rgb ? colorspaceOf(frame) : SWS_CS_ITU709), rgb ? 1 : 0, 0, 1 << 16, 1 << 16);
    av::check(sws_scale_frame(scaler.get(), out, frame), context);
}

QSize fitted(QSize size, QSize box)
{
    if (box.isEmpty() || (size.width() <= box.width() && size.height() <= box.height()))
        return size;
    return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage rgbImage(av::ScaleContext& scaler, const AVFrame* frame, QSize size, const std::string& context)
{
    QImage image(size, QImage::Format_RGB32);
    // Null when the picture is too large to hold.
    if (image.isNull())
        throw MediaError(context + ": the picture is too large");
    // The image's pixels lent to swscale as a frame.
    av::Frame out = av::makeFrame();
    out->format = AV_PIX_FMT_RGB32;
    out->width = size.width();
    out->height = size.height();
    out->data[0] = image.bits();
    out->linesize[0] = static_cast<int>(image.bytesPerLine());
    out->buf[0] = av_buffer_create(
        out->data[0], static_cast<size_t>(image.sizeInBytes()), [](void*, uint8_t*) {}, nullptr, 0);
    if (!out->buf[0])
        throw MediaError(context, AVERROR(ENOMEM));
    convertInto(scaler, frame, out.get(), context);
    return image;
}

av::Frame encoderFrame(av::ScaleContext& scaler, const AVFrame* frame, const std::string& context)
{
    av::Frame out = av::makeFrame();
    if (frame->format == AV_PIX_FMT_YUV420P && !fullRange(frame) && colorspaceOf(frame) == SWS_CS_ITU709) {
        av::check(av_frame_ref(out.get(), frame), context);
    } else {
        out->format = AV_PIX_FMT_YUV420P;
        out->width = frame->width;
        out->height = frame->height;
        av::check(av_frame_get_buffer(out.get(), 0), context);
        convertInto(scaler, frame, out.get(), context);
        out->pts = frame->pts;
    }
    out->color_primaries = AVCOL_PRI_BT709;
    out->color_trc = AVCOL_TRC_BT709;
    out->colorspace = AVCOL_SPC_BT709;
    out->color_range = AVCOL_RANGE_MPEG;
    return out;
}

} // namespace media
