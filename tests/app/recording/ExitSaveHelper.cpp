// Records the screen on the display it is given until the process ends, the way the application
// does: the test of what a display that goes away leaves behind.
#include "app/recording/ScreenRecorder.h"

#include <cstdio>
#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ScreenRecorder& recorder = ScreenRecorder::shared();
    ScreenRecorder::saveOnExit();
    recorder.updateOptions([](RecordingOptions& options) {
        options.countdown = false;
        options.systemAudio = true;
    });
    QObject::connect(&recorder, &ScreenRecorder::phaseChanged, [&] {
        if (recorder.phase() == ScreenRecorder::Phase::recording) {
            std::puts("recording");
            std::fflush(stdout);
        }
    });
    recorder.start(RecordKind::screen, std::nullopt);
    return app.exec();
}
