// Records the top-left of the primary display into the part named on the command line until it is
// killed, with system audio and, after "--microphone", the microphone: the test of what a crash
// leaves behind.
#include "platform/capture/CaptureStream.h"
#include "platform/capture/RecordingOutput.h"

#include <cstdio>
#include <QCoreApplication>
#include <string_view>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const bool microphone = argc == 3 && std::string_view(argv[2]) == "--microphone";
    if (argc != 2 && !microphone)
        return 64;
    const auto content = capture::ShareableContent::query();
    const auto filter
        = capture::CaptureFilter::forDisplay(content, content.primaryDisplay()->id, std::nullopt);
    capture::StreamConfiguration config;
    config.size = QSize(640, 400);
    config.sourceRect = QRect(0, 0, 640, 400);
    config.capturesAudio = true;
    config.captureMicrophone = microphone;
    capture::CaptureStream stream(filter.value(), config);
    capture::RecordingOutput output(argv[1], Codec::h264);
    stream.addRecordingOutput(output);
    stream.startCapture().waitForFinished();
    std::puts("recording");
    std::fflush(stdout);
    return app.exec();
}
