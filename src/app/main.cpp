#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillcast"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLCAST_VERSION));
    // A tray program must not quit when its last window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    return app.exec();
}
