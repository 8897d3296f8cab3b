/*
 * Runs update checks through one FeedChecker, started either by the user or by a repeating timer,
 * and routes the result by who asked. runCheck() records the asker in m_userInitiated; the
 * finished handler reads it to choose between an answer window and a quiet pending version. A null
 * m_checker turns both paths off, so start() has to run before a check can happen. Changes that
 * follow a report are queued, so they run after the checker's signal has returned.
 */
#include "app/shell/Updates.h"

#include "app/settings/Store.h"
#include "app/shell/App.h"
#include "app/shell/AppProperties.h"
#include "app/shell/FeedChecker.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QUrl>

namespace {

constexpr auto kBetaKey = "updates.beta";
constexpr auto kAutomaticKey = "updates.automatic";
constexpr int kFirstScheduledCheckMs = 60 * 1000;
constexpr int kScheduleIntervalMs = 24 * 60 * 60 * 1000;

} // namespace

Updates& Updates::shared()
{
    // Never deleted, so the child checker and timer are not torn down during static destruction,
    // when the application object may already be gone.
    static Updates* const updates = new Updates;
    return *updates;
}

bool Updates::automaticallyChecks() const
{
    // Without a checker the answer is false even if the stored setting is true.
    return m_checker && Store::defaults().value(QLatin1String(kAutomaticKey), false).toBool();
}

void Updates::setAutomaticallyChecks(bool on)
{
    if (m_checker) {
        // Stored first, because scheduleChecks() reads the setting back through
        // automaticallyChecks().
        Store::defaults().setValue(QLatin1String(kAutomaticKey), on);
        scheduleChecks();
    }
    // Also emitted when nothing was stored, so a control toggled before start() can go back to the
    // real value.
    emit automaticallyChecksChanged();
}

bool Updates::beta() const
{
    return Store::standard().value(QLatin1String(kBetaKey), false).toBool();
}

void Updates::setBeta(bool on)
{
    Store::standard().setValue(QLatin1String(kBetaKey), on);
    emit betaChanged();
}

QString Updates::currentVersion()
{
    const std::optional<QVariant> version
        = AppProperties::value(QLatin1String(AppProperties::kShortVersionKey));
    // A value of another type or an empty string counts as no version, so the checker is given a
    // non-empty one to compare with.
    if (!version || version->typeId() != QMetaType::QString || version->toString().isEmpty())
        return QStringLiteral("0.0.0");
    return version->toString();
}

QString Updates::feedURLString(bool beta)
{
    // The build's one feed address, with the channel chosen here.
    const QString feed
        = AppProperties::value(QLatin1String(AppProperties::kFeedURLKey)).value_or(QVariant()).toString();
    return beta ? feed + QStringLiteral("?channel=beta") : feed;
}

QString Updates::feedAddress() const
{
    // Read for each check, so a change of channel takes effect at the next check without a
    // restart.
    const bool beta = Store::standard().value(QLatin1String(kBetaKey), false).toBool();
    if (m_feedForTesting.isEmpty())
        return feedURLString(beta);
    return beta ? m_feedForTesting + QStringLiteral("?channel=beta") : m_feedForTesting;
}

void Updates::start()
{
    // A second call would connect a second checker and report results twice.
    if (m_checker)
        return;
    m_checker = new FeedChecker(this);
    connect(m_checker, &FeedChecker::busyChanged, this, [this] { setCanCheck(!m_checker->busy()); });
    connect(m_checker, &FeedChecker::finished, this, [this](const FeedChecker::Result& result) {
        const bool userInitiated = m_userInitiated;
        using Outcome = FeedChecker::Result::Outcome;
        // A scheduled check speaks up only for a newer release; being up to date or failing is
        // reported only to a user who asked.
        if (result.outcome == Outcome::newer) {
            willShow(result.release.version, userInitiated);
            if (userInitiated)
                showAnswer(tr("Quillcast %1 is available.").arg(result.release.version),
                    tr("You have version %1. The release page tells what is new and how to install it.")
                        .arg(currentVersion()),
                    result.release.page);
        } else if (userInitiated && result.outcome == Outcome::upToDate) {
            showAnswer(tr("You’re up to date."),
                tr("Quillcast %1 is the newest version available.").arg(currentVersion()), {});
        } else if (userInitiated) {
            showAnswer(tr("Couldn’t check for updates."), result.error, {});
        }
    });
    // busyChanged tells only of later changes, so the starting state is taken by hand.
    setCanCheck(!m_checker->busy());
    scheduleChecks();
}

void Updates::check()
{
    App::activate();
    setPending(std::nullopt);
    if (m_checker)
        runCheck(true);
}

void Updates::willShow(const QString& version, bool showsItself)
{
    // Queued even on the same thread. The version is captured by value because the caller's
    // reference may be gone when this runs.
    QMetaObject::invokeMethod(
        this,
        [this, version, showsItself] {
            if (showsItself)
                App::activate();
            else
                setPending(version);
        },
        Qt::QueuedConnection);
}

void Updates::attention()
{
    // Queued like willShow(), so a version reported earlier is set first and then cleared, not the
    // other way round.
    QMetaObject::invokeMethod(
        this, [this] { setPending(std::nullopt); }, Qt::QueuedConnection);
}

void Updates::setPending(const std::optional<QString>& version)
{
    if (version == m_pending)
        return;
    m_pending = version;
    emit pendingChanged();
}

void Updates::setCanCheck(bool canCheck)
{
    if (canCheck == m_canCheck)
        return;
    m_canCheck = canCheck;
    emit canCheckChanged();
}

void Updates::runCheck(bool userInitiated)
{
    // A check already under way (a scheduled one) answers the user when it ends.
    if (m_checker->busy()) {
        // The flag can only rise here: a user joining a scheduled check turns it true, and a timer
        // firing during a user's check leaves it true.
        m_userInitiated = m_userInitiated || userInitiated;
        return;
    }
    if (m_checker->check(QUrl(feedAddress()), currentVersion()))
        m_userInitiated = userInitiated;
}

void Updates::scheduleChecks()
{
    if (!automaticallyChecks()) {
        // The timer object is kept for the next time checks are turned on.
        if (m_schedule)
            m_schedule->stop();
        return;
    }
    if (!m_schedule) {
        m_schedule = new QTimer(this);
        connect(m_schedule, &QTimer::timeout, this, [this] {
            // The first shot comes after 60,000 ms; from then on the interval is 86,400,000 ms,
            // which still fits an int.
            m_schedule->setInterval(kScheduleIntervalMs);
            runCheck(false);
        });
    }
    // A running timer is left alone, so turning checks on twice does not put off the next one. Off
    // and on again starts over with the one-minute wait.
    if (!m_schedule->isActive()) {
        m_schedule->setInterval(kFirstScheduledCheckMs);
        m_schedule->start();
    }
}

void Updates::showAnswer(const QString& text, const QString& detail, const QUrl& page)
{
    if (!m_answer) {
        m_answer = new QMessageBox(
            QMessageBox::Information, tr("Software Update"), QString(), QMessageBox::NoButton);
        m_answer->setWindowModality(Qt::NonModal);
        // The box is reused for later answers through m_answer, so closing it must only hide it.
        m_answer->setAttribute(Qt::WA_DeleteOnClose, false);
        // The version and notes come from the feed: never read them as markup.
        m_answer->setTextFormat(Qt::PlainText);
    }
    // The box gives up a removed button without deleting it.
    for (QAbstractButton* button : m_answer->buttons()) {
        m_answer->removeButton(button);
        delete button;
    }
    m_answer->setText(text);
    m_answer->setInformativeText(detail);
    // The label exists only once an informative text is set, so the lookup comes after it. The
    // box's own text format does not cover this label.
    if (auto* informative = m_answer->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    // Answers without a release pass an empty URL, which is invalid, and get a single OK button.
    if (page.isValid()) {
        QPushButton* open = m_answer->addButton(tr("Open Release Page"), QMessageBox::AcceptRole);
        m_answer->addButton(tr("Later"), QMessageBox::RejectRole);
        m_answer->setDefaultButton(open);
        connect(open, &QPushButton::clicked, this, [page] { QDesktopServices::openUrl(page); });
    } else {
        m_answer->setDefaultButton(m_answer->addButton(QMessageBox::Ok));
    }
    m_answer->show();
    m_answer->raise();
    m_answer->activateWindow();
    // Seeing any answer counts as attention, so a pending release is cleared.
    attention();
}
