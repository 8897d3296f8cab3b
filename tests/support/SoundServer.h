#pragma once

#include <memory>
#include <optional>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// A PulseAudio server of the test's own, on a socket in a folder of its own, with a null output
// and the modules given; killed as a crash would kill it, and started again on the same socket.
class SoundServer {
public:
    explicit SoundServer(QStringList modules = {})
        : m_modules(std::move(modules))
    {
    }
    ~SoundServer() { kill(); }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // For $PULSE_SERVER.
    QByteArray address() const { return ("unix:" + socket()).toUtf8(); }

    // Starts the server; true once it answers.
    bool start()
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // the session's server holds its name
        environment.insert(QStringLiteral("HOME"), m_folder.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder.path());
        environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_folder.filePath(QStringLiteral("run")));
        QStringList arguments {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
            "--use-pid-file=no", "--log-target=stderr", "--log-level=error",
            "--load=module-native-protocol-unix socket=" + socket(),
            "--load=module-null-sink sink_name=test_null rate=48000"};
        for (const QString& module : m_modules)
            arguments << "--load=" + module;
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(environment);
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(QStringLiteral("pulseaudio"), arguments);
        return QTest::qWaitFor([&] { return pactl({"info"}); }, 10000);
    }

    // Kills the server at once, as a crash does.
    void kill()
    {
        if (!m_process)
            return;
        m_process->kill();
        m_process->waitForFinished();
        m_process.reset();
    }

    bool pactl(const QStringList& arguments) const { return output(arguments).has_value(); }

    // What pactl says on success.
    std::optional<QByteArray> output(const QStringList& arguments) const
    {
        QProcess pactl;
        pactl.setStandardErrorFile(QProcess::nullDevice());
        pactl.start(QStringLiteral("pactl"), QStringList {"-s", QString::fromUtf8(address())} + arguments);
        if (!pactl.waitForFinished() || pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0)
            return std::nullopt;
        return pactl.readAllStandardOutput();
    }

    // Whether a client records from the server now.
    bool recordedFrom() const
    {
        const auto streams = output({"list", "short", "source-outputs"});
        return streams && !streams->trimmed().isEmpty();
    }

private:
    QString socket() const { return m_folder.filePath(QStringLiteral("native")); }

    const QStringList m_modules;
    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_process;
};
