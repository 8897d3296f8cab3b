#include "platform/media/VideoEncoder.h"

#include "platform/media/FrameData.h"
#include "platform/media/MediaError.h"

#include <cmath>
#include <cstring>
#include <QRect>
#include <thread>

namespace media {

namespace {

constexpr int kKeyFrameInterval = 250;
// Text and still pictures keep a frame for long; more reference frames cost little on them.
constexpr int kReferenceFrames = 3;
// Rate control looks 5 frames ahead instead of 10, and no frame waits for the look-ahead thread:
// fewer frames held back, and smaller files on screen content.
constexpr const char* kX264Params = "rc-lookahead=5:sync-lookahead=0";

const char* encoderName(Codec codec)
{
    return codec == Codec::hevc ? "libx265" : "libx264";
}

std::string presetFor(const MovieSettings& settings)
{
    if (!settings.preset.empty())
        return settings.preset;
    return settings.codec == Codec::hevc ? "ultrafast" : "veryfast";
}

// The caller's pixels, lent to swscale as a reference-counted frame without a copy.
av::Frame borrow(const Picture& picture)
{
    av::Frame frame = av::makeFrame();
    frame->format = picture.layout == PixelLayout::bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR0;
    frame->width = picture.size.width();
    frame->height = picture.size.height();
    frame->data[0] = const_cast<uint8_t*>(picture.data);
    frame->linesize[0] = picture.stride;
    frame->buf[0] = av_buffer_create(
        frame->data[0], static_cast<size_t>(picture.stride) * picture.size.height(), [](void*, uint8_t*) {},
        nullptr, AV_BUFFER_FLAG_READONLY);
    if (!frame->buf[0])
        throw MediaError("Out of memory", AVERROR(ENOMEM));
    return frame;
}

// Where a picture of `picture`'s shape goes in a frame of `frame`'s size: scaled to fit and
// centred, on even pixels for the halved colour planes. Shapes that differ by a pixel or two of
// rounding fill the frame.
QRect fitted(QSize picture, QSize frame)
{
    const QRect whole(QPoint(0, 0), frame);
    if (int64_t(picture.width()) * frame.height() == int64_t(picture.height()) * frame.width())
        return whole;
    const double scale
        = std::min(double(frame.width()) / picture.width(), double(frame.height()) / picture.height());
    const int width = std::min(frame.width(), int(std::lround(picture.width() * scale / 2)) * 2);
    const int height = std::min(frame.height(), int(std::lround(picture.height() * scale / 2)) * 2);
    if (frame.width() - width <= 2 && frame.height() - height <= 2)
        return whole;
    return QRect(((frame.width() - width) / 2) & ~1, ((frame.height() - height) / 2) & ~1, std::max(2, width),
        std::max(2, height));
}

// Black in limited-range YUV 4:2:0.
void paintBlack(AVFrame* frame)
{
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? frame->height : (frame->height + 1) / 2;
        const int bytes = plane == 0 ? frame->width : (frame->width + 1) / 2;
        for (int y = 0; y < rows; ++y)
            std::memset(frame->data[plane] + ptrdiff_t(y) * frame->linesize[plane], plane == 0 ? 16 : 128,
                size_t(bytes));
    }
}

// The part `r` of `frame`, sharing its pixels.
av::Frame window(const AVFrame* frame, QRect r)
{
    av::Frame view = av::makeFrame();
    view->format = frame->format;
    view->width = r.width();
    view->height = r.height();
    view->buf[0] = av_buffer_ref(frame->buf[0]);
    if (!view->buf[0])
        throw MediaError("Out of memory", AVERROR(ENOMEM));
    for (int plane = 0; plane < 3; ++plane) {
        const int shift = plane == 0 ? 0 : 1;
        view->linesize[plane] = frame->linesize[plane];
        view->data[plane]
            = frame->data[plane] + ptrdiff_t(r.y() >> shift) * frame->linesize[plane] + (r.x() >> shift);
    }
    view->color_primaries = frame->color_primaries;
    view->color_trc = frame->color_trc;
    view->colorspace = frame->colorspace;
    view->color_range = frame->color_range;
    return view;
}

} // namespace

VideoEncoder::VideoEncoder(OutputFile& output, const MovieSettings& settings, Sink sink)
    : TrackEncoder(output, std::move(sink), encoderName(settings.codec))
    , m_threads(settings.threads > 0 ? settings.threads
                                     : static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    , m_frame(av::makeFrame())
{
    if (settings.size.width() <= 0 || settings.size.height() <= 0 || settings.size.width() % 2
        || settings.size.height() % 2)
        throw MediaError("A movie needs an even width and height, not "
            + std::to_string(settings.size.width()) + "×" + std::to_string(settings.size.height()));
    if (settings.rotation % 90 != 0)
        throw MediaError(
            "A movie can only be turned by quarter turns, not " + std::to_string(settings.rotation) + "°");
    if (settings.fps <= 0 || settings.fps > 240)
        throw MediaError("A movie can’t have " + std::to_string(settings.fps) + " frames a second");

    AVCodecContext* context = encoder();
    context->width = settings.size.width();
    context->height = settings.size.height();
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = {1, settings.fps};
    context->framerate = {settings.fps, 1};
    // Screen content changes little from frame to frame, so key frames are most of a recording's
    // bytes: one every kKeyFrameInterval frames (x264's own default). B-frames would buy a few per cent
    // on text and nothing on moving pictures, at up to twice the encoding time; without them every
    // packet is in presentation order, which joins and cuts rely on.
    context->gop_size = kKeyFrameInterval;
    context->max_b_frames = 0;
    context->refs = kReferenceFrames;
    context->color_primaries = AVCOL_PRI_BT709;
    context->color_trc = AVCOL_TRC_BT709;
    context->colorspace = AVCOL_SPC_BT709;
    context->color_range = AVCOL_RANGE_MPEG;
    context->thread_count = settings.threads;
    m_packetDuration = 1;

    av::Dictionary options;
    options.set("preset", presetFor(settings)).set("crf", std::to_string(settings.crf));
    if (settings.codec == Codec::hevc)
        options.set("x265-params", "log-level=error");
    else
        options.set("x264-params", kX264Params); // the frames held back are what a killed process loses
    open(options);
    if (settings.codec == Codec::hevc)
        stream()->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    if (settings.rotation % 360 != 0) {
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(stream(), AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        if (!matrix)
            throw MediaError(m_context, AVERROR(ENOMEM));
        av_display_rotation_set(matrix, settings.rotation);
    }

    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = context->width;
    m_frame->height = context->height;
    m_frame->color_primaries = AVCOL_PRI_BT709;
    m_frame->color_trc = AVCOL_TRC_BT709;
    m_frame->colorspace = AVCOL_SPC_BT709;
    m_frame->color_range = AVCOL_RANGE_MPEG;
    av::check(av_frame_get_buffer(m_frame.get(), 0), m_context);
}

bool VideoEncoder::write(const Picture& picture, int64_t index)
{
    if (index <= m_lastIndex)
        return false;
    if (!picture.data || picture.size.isEmpty() || picture.stride < 4 * picture.size.width())
        throw MediaError("A video frame needs pixels");
    const QRect place = fitted(picture.size, QSize(m_frame->width, m_frame->height));
    prepareScaler(picture, place.size());
    // The encoder may still hold the last frame; then this makes a fresh buffer.
    av::check(av_frame_make_writable(m_frame.get()), m_context);
    const av::Frame source = borrow(picture);
    if (place.size() == QSize(m_frame->width, m_frame->height)) {
        av::check(
            sws_scale_frame(m_scaler.get(), m_frame.get(), source.get()), "Can’t convert a video frame");
    } else {
        paintBlack(m_frame.get());
        const av::Frame target = window(m_frame.get(), place);
        av::check(sws_scale_frame(m_scaler.get(), target.get(), source.get()), "Can’t convert a video frame");
    }
    m_frame->pts = index;
    encode(m_frame.get());
    m_lastIndex = index;
    return true;
}

bool VideoEncoder::write(const VideoFrame& frame, int64_t index)
{
    if (index <= m_lastIndex)
        return false;
    const AVFrame* source = frame.data().frame.get();
    if (source->width == m_frame->width && source->height == m_frame->height) {
        const av::Frame shared = av::makeFrame();
        av::check(av_frame_ref(shared.get(), source), m_context);
        shared->pts = index;
        shared->pict_type = AV_PICTURE_TYPE_NONE;
        encode(shared.get());
    } else {
        m_frameScaler.reset(sws_getCachedContext(m_frameScaler.release(), source->width, source->height,
            static_cast<AVPixelFormat>(source->format), m_frame->width, m_frame->height, AV_PIX_FMT_YUV420P,
            SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!m_frameScaler)
            throw MediaError("Can’t convert a video frame");
        av::check(av_frame_make_writable(m_frame.get()), m_context);
        sws_scale(m_frameScaler.get(), source->data, source->linesize, 0, source->height, m_frame->data,
            m_frame->linesize);
        m_frame->pts = index;
        encode(m_frame.get());
    }
    m_lastIndex = index;
    return true;
}

void VideoEncoder::finish()
{
    encode(nullptr);
}

void VideoEncoder::prepareScaler(const Picture& picture, QSize target)
{
    if (m_scaler && picture.size == m_scalerSize && picture.layout == m_scalerLayout
        && target == m_scalerTarget)
        return;
    m_scaler.reset(sws_alloc_context());
    if (!m_scaler)
        throw MediaError("Out of memory", AVERROR(ENOMEM));
    SwsContext* scaler = m_scaler.get();
    av_opt_set_int(scaler, "srcw", picture.size.width(), 0);
    av_opt_set_int(scaler, "srch", picture.size.height(), 0);
    av_opt_set_int(
        scaler, "src_format", picture.layout == PixelLayout::bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR0, 0);
    av_opt_set_int(scaler, "dstw", target.width(), 0);
    av_opt_set_int(scaler, "dsth", target.height(), 0);
    av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_YUV420P, 0);
    // Taking the chroma from every input pixel is the cheaper path from RGB here: about half the time.
    av_opt_set_int(scaler, "sws_flags", SWS_BILINEAR | SWS_FULL_CHR_H_INP, 0);
    av_opt_set_int(scaler, "threads", m_threads, 0);
    av::check(sws_init_context(scaler, nullptr, nullptr), "Can’t convert video frames");
    // Full-range RGB in, BT.709 limited range out.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    m_scalerSize = picture.size;
    m_scalerTarget = target;
    m_scalerLayout = picture.layout;
}

} // namespace media
