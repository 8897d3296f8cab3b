#include "platform/media/Pictures.h"

#include "platform/media/MediaError.h"

namespace media {

namespace {

int colorspaceOf(const AVFrame* frame)
{
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    default:
        // Unspecified: HD and larger are BT.709 by convention, smaller ones BT.601.
        return frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    }
}

} // namespace

QSize fitted(QSize size, QSize box)
{
    if (box.isEmpty() || (size.width() <= box.width() && size.height() <= box.height()))
        return size;
    return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage rgbImage(av::ScaleContext& scaler, const AVFrame* frame, QSize size, const std::string& context)
{
    scaler.reset(sws_getCachedContext(scaler.release(), frame->width, frame->height,
        static_cast<AVPixelFormat>(frame->format), size.width(), size.height(), AV_PIX_FMT_RGB32, SWS_BICUBIC,
        nullptr, nullptr, nullptr));
    if (!scaler)
        throw MediaError(context);
    const int* coefficients = sws_getCoefficients(colorspaceOf(frame));
    sws_setColorspaceDetails(scaler.get(), coefficients, frame->color_range == AVCOL_RANGE_JPEG, coefficients,
        1, 0, 1 << 16, 1 << 16);
    QImage image(size, QImage::Format_RGB32);
    // Null when the picture is too large to hold.
    if (image.isNull())
        throw MediaError(context + ": the picture is too large");
    uint8_t* planes[4] = {image.bits()};
    int strides[4] = {static_cast<int>(image.bytesPerLine())};
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    return image;
}

} // namespace media
