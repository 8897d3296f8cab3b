/*
 * Reads pictures from a V4L2 device with FFmpeg's libraries and hands them out as BGRA frames.
 * open() finds a node, opens it and sets up the decoder; after that update() and grab() work as a
 * pair. update() leaves one decoded picture in the input state and sets a flag, and grab() clears
 * the flag and converts that picture into a pooled frame.
 */
#include "platform/capture/DeviceCamera.h"

#include "platform/media/LibAv.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <QDir>
#include <sys/ioctl.h>
#include <unistd.h>

extern "C" {
#include <libavdevice/avdevice.h>
}

namespace capture {

namespace {

constexpr int kHeldFrames = 3;

struct FormatDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using Format = std::unique_ptr<AVFormatContext, FormatDeleter>;

// The first device node that captures video (metadata nodes of the same camera do not).
QString defaultDevice()
{
    // Device nodes are listed only with the System filter, as they are neither regular files nor
    // directories.
    const QStringList nodes = QDir("/dev").entryList({"video*"}, QDir::System, QDir::Name);
    for (const QString& node : nodes) {
        const QByteArray path = ("/dev/" + node).toLocal8Bit();
        const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        v4l2_capability capability {};
        // Where the driver fills device_caps, that field describes this node alone, while
        // capabilities covers the whole device; testing the latter would let a camera's metadata
        // node pass.
        const bool captures = ::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0
            && ((capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps
                                                                 : capability.capabilities)
                & V4L2_CAP_VIDEO_CAPTURE;
        ::close(fd);
        if (captures)
            return "/dev/" + node;
    }
    return {};
}

Format openDevice(const QString& device, bool preferred)
{
    const AVInputFormat* v4l2 = av_find_input_format("video4linux2");
    if (!v4l2)
        return nullptr;
    media::av::Dictionary options;
    // When the device does not open with these options, open() tries again with none set.
    if (preferred)
        options.set("input_format", "mjpeg").set("video_size", "1280x720").set("framerate", "30");
    AVFormatContext* context = nullptr;
    const int result = avformat_open_input(&context, device.toLocal8Bit().constData(), v4l2, options.out());
    return Format(result < 0 ? nullptr : context);
}

} // namespace

struct DeviceCamera::Input {
    Format format;
    media::av::CodecContext decoder;
    int stream = -1;
    media::av::ScaleContext scale;
    media::av::Packet packet = media::av::makePacket();
    media::av::Frame decoded = media::av::makeFrame();
};

std::unique_ptr<DeviceCamera> DeviceCamera::open()
{
    media::av::routeLogs();
    avdevice_register_all();
    const QString device = defaultDevice();
    if (device.isEmpty())
        return nullptr;
    auto format = openDevice(device, true);
    if (!format)
        format = openDevice(device, false);
    if (!format || avformat_find_stream_info(format.get(), nullptr) < 0)
        return nullptr;
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return nullptr;
    media::av::CodecContext decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return nullptr;
    auto input = std::make_unique<Input>();
    input->format = std::move(format);
    input->decoder = std::move(decoder);
    input->stream = stream;
    // The constructor is private, so std::make_unique cannot call it.
    return std::unique_ptr<DeviceCamera>(new DeviceCamera(std::move(input)));
}

DeviceCamera::DeviceCamera(std::unique_ptr<Input> input)
    : m_input(std::move(input))
{
}

DeviceCamera::~DeviceCamera() = default;

std::optional<QString> DeviceCamera::update(int64_t)
{
    Input& input = *m_input;
    // A packet may hold more than one picture: the decoder is drained before the next read.
    while (avcodec_receive_frame(input.decoder.get(), input.decoded.get()) != 0) {
        if (av_read_frame(input.format.get(), input.packet.get()) < 0)
            return QStringLiteral("The camera stopped.");
        // Packets of other streams are dropped. Each packet is unreferenced whether it was used or
        // not, as the next read fills the same one.
        if (input.packet->stream_index == input.stream)
            avcodec_send_packet(input.decoder.get(), input.packet.get());
        av_packet_unref(input.packet.get());
    }
    m_decoded = true;
    return std::nullopt;
}

FramePtr DeviceCamera::grab(int64_t)
{
    if (!m_decoded)
        return nullptr;
    // Cleared before a frame is acquired, so a picture is handed out at most once, and is dropped
    // when all three pooled frames are still held.
    m_decoded = false;
    const AVFrame& decoded = *m_input->decoded;
    if (!m_pool || m_pool->width() != decoded.width || m_pool->height() != decoded.height)
        m_pool = std::make_unique<FramePool>(decoded.width, decoded.height, kHeldFrames);
    FramePtr frame = m_pool->acquire();
    if (!frame)
        return nullptr;
    // sws_getCachedContext takes over the old context and returns it, or frees it and makes
    // another when the size or format has changed; releasing it first keeps it from being freed
    // twice. Width and height are the same on both sides, so only the pixel format changes.
    m_input->scale.reset(sws_getCachedContext(m_input->scale.release(), decoded.width, decoded.height,
        static_cast<AVPixelFormat>(decoded.format), decoded.width, decoded.height, AV_PIX_FMT_BGRA,
        SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!m_input->scale)
        return nullptr;
    uint8_t* planes[] = {frame->data};
    const int strides[] = {frame->stride};
    sws_scale(m_input->scale.get(), decoded.data, decoded.linesize, 0, decoded.height, planes, strides);
    return frame;
}

} // namespace capture
