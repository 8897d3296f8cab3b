#include "platform/desktop/ShareActions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

namespace desktop::ShareActions {

namespace {

// Without a desktop the tools run the application in the foreground and end with its status: a
// failure they report after this long is the application's own ending, not a failure to open.
constexpr qint64 kStartMs = 3000;

// The reason in the tool's exit status, as the xdg-utils number them.
QString reasonFor(int status, const QString& nothingToUse)
{
    switch (status) {
    case 2:
        return QStringLiteral("The file is gone.");
    case 3:
        return nothingToUse;
    case 5:
        return QStringLiteral("The file can’t be read.");
    default:
        return QStringLiteral("The application did not start.");
    }
}

// An argument list, never a shell: recording names hold spaces.
void run(const QString& program, const QStringList& arguments, const QString& nothingToUse, Failed failed)
{
    auto* process = new QProcess(QCoreApplication::instance());
    // The application the tool starts inherits these and may outlive the program: no pipes to us.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(
        process, &QProcess::errorOccurred, process, [process, program, failed](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            failed(QStringLiteral("%1 is not installed.").arg(program));
            process->deleteLater();
        });
    QElapsedTimer started;
    started.start();
    QObject::connect(process, &QProcess::finished, process,
        [process, nothingToUse, failed, started](int status, QProcess::ExitStatus exit) {
            const bool reasonKnown = status == 2 || status == 3 || status == 5;
            if (exit == QProcess::NormalExit && status != 0 && (reasonKnown || started.elapsed() < kStartMs))
                failed(reasonFor(status, nothingToUse));
            process->deleteLater();
        });
    // Ending the program ends the tool (it only waits for the application), never the application:
    // a killed parent leaves its children running.
    process->start(program, arguments);
}

} // namespace

void openWithDefaultApplication(const QString& path, Failed failed)
{
    run(QStringLiteral("xdg-open"), {path}, QStringLiteral("No application is set up to open it."),
        std::move(failed));
}

void emailAttachment(const QString& path, Failed failed)
{
    run(QStringLiteral("xdg-email"), {QStringLiteral("--attach"), path},
        QStringLiteral("No mail application is set up."), std::move(failed));
}

} // namespace desktop::ShareActions
