/*
 * Runs the program once with a controlled environment, waits for it within a limit and collects
 * its exit code and output.
 */
#include "SelfTestProcess.h"

#include <QProcess>
#include <QProcessEnvironment>

SelfTestRun runSelfTest(const std::optional<QString>& store, const QString& config,
    const QString& workingFolder, std::chrono::seconds limit, const std::optional<QString>& snapshot)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The caller's environment is inherited, so an unset variable must be removed explicitly; an
    // empty string still counts as set.
    if (store)
        environment.insert(QStringLiteral("APP_STORE"), *store);
    else
        environment.remove(QStringLiteral("APP_STORE"));
    if (snapshot)
        environment.insert(QStringLiteral("APP_SNAPSHOT"), *snapshot);
    else
        environment.remove(QStringLiteral("APP_SNAPSHOT"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(workingFolder);
    program.start(QStringLiteral(QUILLCAST_BINARY), {QStringLiteral("--selftest")});
    SelfTestRun run;
    if (!program.waitForStarted())
        return run;
    // The limit counts from here, after the start. A killed run keeps exit code -1, but its output
    // so far is still collected.
    if (!program.waitForFinished(static_cast<int>(std::chrono::milliseconds(limit).count()))) {
        program.kill();
        program.waitForFinished();
    } else if (program.exitStatus() == QProcess::NormalExit) {
        run.exitCode = program.exitCode();
    }
    const QString output = QString::fromUtf8(program.readAllStandardOutput());
    run.lines = output.split(QLatin1Char('\n'));
    // Splitting "a\n" gives "a" and an empty string, which is dropped; empty output ends as an
    // empty list.
    if (run.lines.last().isEmpty())
        run.lines.removeLast();
    run.errors = QString::fromUtf8(program.readAllStandardError());
    return run;
}
