/*
 * Checks the permission poll timer, then records a small area with the camera bubble in it. The
 * first group looks only at the current state and has no wait. The second switches the camera
 * option on, starts a recording, inspects the bubble, stops, and switches the option off again.
 * Results leave through check() and note().
 */
#include "app/devmodes/SelfTestDetail.h"
#include "app/devmodes/SelfTestGroups.h"
#include "app/devmodes/SelfTestSteps.h"
#include "app/panels/OverlayPanel.h"
#include "app/panels/Screens.h"
#include "app/recording/CameraBubble.h"
#include "app/recording/Permissions.h"
#include "app/recording/ScreenRecorder.h"

#include <algorithm>
#include <cmath>

namespace SelfTest {

namespace {

void setCamera(bool on)
{
    ScreenRecorder::shared().updateOptions([on](RecordingOptions& options) { options.camera = on; });
}

} // namespace

void permissions()
{
    Permissions& permissions = Permissions::shared();
    permissions.refresh();
    const Permissions::PollTimer* timer = permissions.timer();
    // In seconds, like the poll constants. A missing timer gives 0, which is neither 1.5 nor 20,
    // so the check below fails.
    const double interval = timer ? timer->interval() / 1000.0 : 0;
    const bool all = std::all_of(Permissions::allKinds.begin(), Permissions::allKinds.end(),
        [&](Permissions::Kind kind) { return permissions.isGranted(kind); });
    const double expected = all ? Permissions::kSlowPoll : Permissions::kFastPoll;
    check(QStringLiteral("permission check runs every 1.5 s while one is missing, else 20 s"),
        interval == expected, SelfTestDetail::real(interval));
    // Without a timer there is no tolerance to speak of.
    check(QStringLiteral("permission timer has 10% tolerance"),
        timer && std::abs(timer->tolerance() - 0.1 * interval) < 0.001);
}

// Each exit after setCamera(true) switches the option off again: updateOptions also saves the
// options, so later recordings would otherwise keep the camera.
QCoro::Task<> cameraBubble()
{
    if (!Permissions::shared().isGranted(Permissions::Kind::camera)) {
        note(QStringLiteral("SKIP camera bubble: no camera or no Camera permission"));
        co_return;
    }
    ScreenRecorder& recorder = ScreenRecorder::shared();
    setCamera(true);
    const Rect frame = Screens::frame(Screens::withMouse());
    const Rect testArea(frame.minX() + 40, frame.minY() + 40, 800, 500);
    const quint64 before = saves();
    if (!co_await start(RecordKind::area, Selection::area(testArea))) {
        check(QStringLiteral("camera recording starts"), false);
        setCamera(false);
        co_return;
    }
    const OverlayPanel* bubble = CameraBubble::shared().panel();
    const bool shows = visible(bubble);
    // `shows` comes first in both conditions, so the bubble is dereferenced only when it is
    // visible.
    check(QStringLiteral("bubble shows inside the area"), shows && testArea.contains(bubble->frame()));
    const std::vector<quint32>& kept = recorder.keptWindows();
    check(QStringLiteral("bubble is kept in the video"),
        shows && std::find(kept.begin(), kept.end(), bubble->windowNumber()) != kept.end());

    co_await pause(1s);
    const std::optional<Recording> recording = co_await stopAndWait(before);
    // The panel is asked for anew, so the check does not lean on the pointer taken before the
    // stop.
    check(QStringLiteral("bubble hides after stop"), !visible(CameraBubble::shared().panel()));
    // A camera recording that is lost must not pass unnoticed.
    if (!recording)
        check(QStringLiteral("camera recording saves"), false);
    setCamera(false);
}

} // namespace SelfTest
