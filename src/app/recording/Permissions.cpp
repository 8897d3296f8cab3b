/*
 * Probes the screen, the microphone and the camera and keeps the set of kinds that work. refresh()
 * does the probing, signals a changed set and ends in schedule(), which picks the poll interval
 * from that set; the timer's timeout calls refresh() again, so the loop sustains itself after the
 * first call. Names and hints come from one table.
 */
#include "app/recording/Permissions.h"

#include "platform/capture/PermissionProbe.h"

#include <cmath>

namespace {

struct Row {
    const char* rawValue;
    const char* hint;
};

// Rows must follow the order of Kind, whose value is the index: camera is 2 and reads the third
// row.
constexpr std::array<Row, 3> kRows {{
    {"screen", "Screen recording needs an X11 session; a Wayland session cannot be recorded."},
    {"microphone", "The microphone needs a running PulseAudio sound server with an input device."},
    {"camera",
        "The camera needs a video device that you may open: connect one, and make sure you are "
        "in the group “video”."},
}};

} // namespace

Permissions::PollTimer::PollTimer(double seconds, QObject* parent)
    : QTimer(parent)
    , m_seconds(seconds)
{
    setTimerType(Qt::CoarseTimer);
    setInterval(static_cast<int>(std::lround(seconds * 1000)));
}

QString Permissions::rawValue(Kind kind)
{
    return QString::fromLatin1(kRows[static_cast<std::size_t>(kind)].rawValue);
}

std::optional<Permissions::Kind> Permissions::fromRawValue(const QString& rawValue)
{
    for (Kind kind : allKinds) {
        if (Permissions::rawValue(kind) == rawValue)
            return kind;
    }
    return std::nullopt;
}

QString Permissions::hint(Kind kind)
{
    return QString::fromUtf8(kRows[static_cast<std::size_t>(kind)].hint);
}

Permissions& Permissions::shared()
{
    static Permissions* const permissions = new Permissions;
    return *permissions;
}

void Permissions::refresh()
{
    std::set<Kind> granted;
    if (capture::screenCaptureAllowed())
        granted.insert(Kind::screen);
    const capture::MicrophoneAccess microphone = capture::microphoneAccess();
    if (microphone == capture::MicrophoneAccess::granted)
        granted.insert(Kind::microphone);
    // A server that answers but grants no microphone still sets this, which keeps the two refusals
    // apart.
    m_soundServer = microphone != capture::MicrophoneAccess::noServer;
    if (capture::cameraAllowed())
        granted.insert(Kind::camera);
    // The set is replaced before the signal, so a slot that calls granted() reads the new one.
    if (granted != m_granted) {
        m_granted = std::move(granted);
        emit grantedChanged();
    }
    schedule();
}

void Permissions::schedule()
{
    const double wanted = m_granted.size() == allKinds.size() ? kSlowPoll : kFastPoll;
    // A matching timer is left running: a restart on every refresh() would push the next tick
    // back.
    if (m_timer && m_timer->seconds() == wanted)
        return;
    if (m_timer) {
        // Its tick may be what runs this: end it from the event loop.
        m_timer->stop();
        m_timer->deleteLater();
    }
    m_timer = new PollTimer(wanted, this);
    connect(m_timer, &QTimer::timeout, this, &Permissions::refresh);
    m_timer->start();
}

QCoro::Task<bool> Permissions::request(Kind kind)
{
    refresh();
    co_return isGranted(kind);
}

bool Permissions::requestScreen()
{
    return capture::screenCaptureAllowed();
}
