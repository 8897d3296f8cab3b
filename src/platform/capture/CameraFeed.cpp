#include "platform/capture/CameraFeed.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <QDir>
#include <QtConcurrent>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/media/LibAv.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

namespace capture {

namespace {

struct FormatDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using Format = std::unique_ptr<AVFormatContext, FormatDeleter>;

// The first device node that captures video (metadata nodes of the same camera do not).
QString defaultDevice()
{
    const QStringList nodes = QDir("/dev").entryList({"video*"}, QDir::System, QDir::Name);
    for (const QString& node : nodes) {
        const QByteArray path = ("/dev/" + node).toLocal8Bit();
        const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        v4l2_capability capability {};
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
    if (preferred)
        options.set("input_format", "mjpeg").set("video_size", "1280x720").set("framerate", "30");
    AVFormatContext* context = nullptr;
    const int result = avformat_open_input(&context, device.toLocal8Bit().constData(), v4l2, options.out());
    return Format(result < 0 ? nullptr : context);
}

} // namespace

struct CameraFeed::Input {
    Format format;
    media::av::CodecContext decoder;
    media::av::ScaleContext scale;
    int stream = -1;
};

CameraFeed::CameraFeed()
{
    m_queue.setMaxThreadCount(1);
}

CameraFeed::~CameraFeed()
{
    m_queue.waitForDone();
    stopRunning();
}

QFuture<void> CameraFeed::start()
{
    return QtConcurrent::run(&m_queue, [this] {
        configure();
        startRunning();
    });
}

void CameraFeed::stop()
{
    // Fire and forget: the serial queue runs it after any start before it.
    (void)QtConcurrent::run(&m_queue, [this] { stopRunning(); });
}

void CameraFeed::configure()
{
    if (m_configured)
        return;
    m_configured = true; // a camera that failed once is not tried again in this process
    media::av::routeLogs();
    avdevice_register_all();
    const QString device = defaultDevice();
    if (device.isEmpty())
        return;
    auto format = openDevice(device, true);
    if (!format)
        format = openDevice(device, false);
    if (!format || avformat_find_stream_info(format.get(), nullptr) < 0)
        return;
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return;
    media::av::CodecContext decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return;
    m_input = std::make_unique<Input>(Input {std::move(format), std::move(decoder), nullptr, stream});
    m_hasInput = true;
}

void CameraFeed::startRunning()
{
    if (!m_input || m_running)
        return;
    if (m_reader.joinable())
        m_reader.join(); // a reader that ended on a device error
    m_running = true;
    m_reader = std::thread([this] { read(); });
}

void CameraFeed::stopRunning()
{
    m_running = false;
    if (m_reader.joinable())
        m_reader.join();
}

void CameraFeed::read()
{
    const media::av::Packet packet = media::av::makePacket();
    const media::av::Frame decoded = media::av::makeFrame();
    Input& input = *m_input;
    while (m_running) {
        if (av_read_frame(input.format.get(), packet.get()) < 0)
            break;
        const bool ours = packet->stream_index == input.stream;
        if (ours)
            avcodec_send_packet(input.decoder.get(), packet.get());
        av_packet_unref(packet.get());
        while (ours && avcodec_receive_frame(input.decoder.get(), decoded.get()) == 0) {
            QImage image(decoded->width, decoded->height, QImage::Format_RGB32);
            input.scale.reset(sws_getCachedContext(input.scale.release(), decoded->width, decoded->height,
                static_cast<AVPixelFormat>(decoded->format), decoded->width, decoded->height, AV_PIX_FMT_BGRA,
                SWS_BILINEAR, nullptr, nullptr, nullptr));
            if (!input.scale)
                return;
            uint8_t* planes[] = {image.bits()};
            const int strides[] = {static_cast<int>(image.bytesPerLine())};
            sws_scale(
                input.scale.get(), decoded->data, decoded->linesize, 0, decoded->height, planes, strides);
            QMetaObject::invokeMethod(
                this, [this, image] { emit frame(image); }, Qt::QueuedConnection);
        }
    }
    m_running = false;
}

} // namespace capture
