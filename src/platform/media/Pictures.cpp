#include "platform/media/Pictures.h"

#include "platform/media/MediaError.h"

namespace media {

namespace {

// Rounding swscale's fast paths skip tints flat colours by a few levels; the chroma of every
// output pixel is interpolated rather than shared by two.
constexpr int kExact = SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;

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

void convertInto(av::ScaleContext& scaler, const AVFrame* frame, uint8_t* const planes[], const int strides[],
    QSize size, AVPixelFormat format, const std::string& context)
{
    scaler.reset(sws_getCachedContext(scaler.release(), frame->width, frame->height,
        static_cast<AVPixelFormat>(frame->format), size.width(), size.height(), format, SWS_BICUBIC | kExact,
        nullptr, nullptr, nullptr));
    if (!scaler)
        throw MediaError(context);
    const bool rgb = format == AV_PIX_FMT_RGB32;
    // Into RGB: full range, the source's matrix; into YUV: BT.709 limited, as our encoder tags it.
    sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(colorspaceOf(frame)), fullRange(frame) ? 1 : 0,
        sws_getCoefficients(rgb ? colorspaceOf(frame) : SWS_CS_ITU709), rgb ? 1 : 0, 0, 1 << 16, 1 << 16);
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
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
    uint8_t* const planes[4] = {image.bits()};
    const int strides[4] = {static_cast<int>(image.bytesPerLine())};
    convertInto(scaler, frame, planes, strides, size, AV_PIX_FMT_RGB32, context);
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
        convertInto(scaler, frame, out->data, out->linesize, QSize(frame->width, frame->height),
            AV_PIX_FMT_YUV420P, context);
        out->pts = frame->pts;
    }
    out->color_primaries = AVCOL_PRI_BT709;
    out->color_trc = AVCOL_TRC_BT709;
    out->colorspace = AVCOL_SPC_BT709;
    out->color_range = AVCOL_RANGE_MPEG;
    return out;
}

} // namespace media
