/*
 * Encodes numbered pictures as H.264 or HEVC in 4:2:0, tagged BT.709 limited range. The
 * constructor checks the settings, opens the encoder and allocates m_frame, the conversion target
 * used by both write() overloads. Each overload brings its input to the movie's size where needed,
 * stamps it with its index and passes it to TrackEncoder::encode(). finish() must follow the last
 * write, or frames still inside the encoder are lost.
 */
#include "platform/media/VideoEncoder.h"

#include "platform/media/FrameData.h"
#include "platform/media/MediaError.h"

#include <thread>

namespace media {

namespace {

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
    // The free callback does nothing because the pixels stay the caller's; they must outlive the
    // frame. The size covers whole rows including padding: a stride of 7680 and 1080 rows make
    // 8,294,400 bytes.
    frame->buf[0] = av_buffer_create(
        frame->data[0], static_cast<size_t>(picture.stride) * picture.size.height(), [](void*, uint8_t*) {},
        nullptr, AV_BUFFER_FLAG_READONLY);
    if (!frame->buf[0])
        throw MediaError("Out of memory", AVERROR(ENOMEM));
    return frame;
}

} // namespace

VideoEncoder::VideoEncoder(OutputFile& output, const MovieSettings& settings, Sink sink)
    : TrackEncoder(output, std::move(sink), encoderName(settings.codec))
    , m_threads(settings.threads > 0 ? settings.threads
                                     : static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    , m_frame(av::makeFrame())
{
    // 4:2:0 chroma has half the width and height, so both must be even: 1920×1080 passes,
    // 1921×1080 throws.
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
    // One tick is one frame, so a picture's index serves directly as its pts: index 45 at 30 fps
    // is shown at 1.5 s.
    context->time_base = {1, settings.fps};
    context->framerate = {settings.fps, 1};
    // At most one second between key frames, which bounds how much a seek must decode.
    context->gop_size = settings.fps;
    // Without B-frames, packets come out in presentation order.
    context->max_b_frames = 0;
    context->color_primaries = AVCOL_PRI_BT709;
    context->color_trc = AVCOL_TRC_BT709;
    context->colorspace = AVCOL_SPC_BT709;
    context->color_range = AVCOL_RANGE_MPEG;
    context->thread_count = settings.threads;
    // One frame, in the time base set above.
    m_packetDuration = 1;

    av::Dictionary options;
    options.set("preset", presetFor(settings)).set("crf", std::to_string(settings.crf));
    if (settings.codec == Codec::hevc)
        options.set("x265-params", "log-level=error");
    open(options);
    // Has to follow open(), which overwrites the stream's codec parameters. The hvc1 tag says the
    // parameter sets are in the sample description only; Apple's players expect it.
    if (settings.codec == Codec::hevc)
        stream()->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    // The pixels are not turned; a display matrix tells the player to do it. Full turns such as 0
    // or 360 need none, while -90 gets one.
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

// Returns false without encoding when the index does not advance: after 10, another 10 or a 9 is
// dropped, while 11 or 14 is taken. This keeps the pts strictly increasing, as the encoder
// requires.
bool VideoEncoder::write(const Picture& picture, int64_t index)
{
    if (index <= m_lastIndex)
        return false;
    // Both layouts take 4 bytes a pixel, so a width of 1920 needs a stride of at least 7680.
    // Negative strides fail here too.
    if (!picture.data || picture.size.isEmpty() || picture.stride < 4 * picture.size.width())
        throw MediaError("A video frame needs pixels");
    prepareScaler(picture);
    // The encoder may still hold the last frame; then this makes a fresh buffer.
    av::check(av_frame_make_writable(m_frame.get()), m_context);
    const av::Frame source = borrow(picture);
    av::check(sws_scale_frame(m_scaler.get(), m_frame.get(), source.get()), "Can’t convert a video frame");
    m_frame->pts = index;
    encode(m_frame.get());
    // Reached only if encoding did not throw, so a failed index can be tried again.
    m_lastIndex = index;
    return true;
}

// Applies the same index rule to decoded frames. Those of the movie's size go to the encoder
// without a pixel copy; others are scaled into m_frame.
bool VideoEncoder::write(const VideoFrame& frame, int64_t index)
{
    if (index <= m_lastIndex)
        return false;
    const AVFrame* source = frame.data().frame.get();
    if (source->width == m_frame->width && source->height == m_frame->height) {
        // A second reference to the same pixels, so that the pts and picture type can change
        // without touching the caller's frame.
        const av::Frame shared = av::makeFrame();
        av::check(av_frame_ref(shared.get(), source), m_context);
        shared->pts = index;
        // A decoded frame keeps the picture type it had in its source, which the encoder would
        // take as a request. Clearing it lets the encoder place its own key frames.
        shared->pict_type = AV_PICTURE_TYPE_NONE;
        encode(shared.get());
    } else {
        // sws_getCachedContext returns the old context if it still fits, or else frees it and
        // makes another. Ownership is therefore released first and the result stored again, which
        // avoids a double free.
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
    // Null puts the encoder into draining, after which it accepts no more frames.
    encode(nullptr);
}

// Rebuilds the scaler only when the picture's size or layout differs from the last one; the target
// size is fixed by m_frame.
void VideoEncoder::prepareScaler(const Picture& picture)
{
    if (m_scaler && picture.size == m_scalerSize && picture.layout == m_scalerLayout)
        return;
    m_scaler.reset(sws_alloc_context());
    if (!m_scaler)
        throw MediaError("Out of memory", AVERROR(ENOMEM));
    SwsContext* scaler = m_scaler.get();
    av_opt_set_int(scaler, "srcw", picture.size.width(), 0);
    av_opt_set_int(scaler, "srch", picture.size.height(), 0);
    av_opt_set_int(
        scaler, "src_format", picture.layout == PixelLayout::bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR0, 0);
    av_opt_set_int(scaler, "dstw", m_frame->width, 0);
    av_opt_set_int(scaler, "dsth", m_frame->height, 0);
    av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(scaler, "sws_flags", SWS_BILINEAR, 0);
    av_opt_set_int(scaler, "threads", m_threads, 0);
    av::check(sws_init_context(scaler, nullptr, nullptr), "Can’t convert video frames");
    // Full-range RGB in, BT.709 limited range out.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // The last three values are brightness, contrast and saturation in 16.16 fixed point: 0 and 1
    // << 16 leave the picture unchanged.
    sws_setColorspaceDetails(scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    m_scalerSize = picture.size;
    m_scalerLayout = picture.layout;
}

} // namespace media
