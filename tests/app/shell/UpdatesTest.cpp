/*
 * Exercises update checking from the version comparison up to the window that answers the user. A
 * small loopback server plays the feed, FeedChecker fetches and judges it, and Updates turns the
 * outcome into a pending version or a message box. The Updates tests share one process-wide object
 * and lean on their order: the store and the state before start come first, and once start has run
 * the checker exists for the tests that follow. Waiting runs the event loop, which also drives the
 * server in the same thread.
 */
#include "ShellTestSupport.h"

#include "app/settings/Store.h"
#include "app/shell/AppProperties.h"
#include "app/shell/FeedChecker.h"
#include "app/shell/Updates.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <vector>

namespace {

// Builds a feed with one item for each version and page, in the order given. Nothing is escaped,
// so the strings must hold no XML markup such as & or <. An empty list gives a well-formed channel
// without items.
QByteArray appcast(std::initializer_list<std::pair<std::string, std::string>> releases)
{
    QByteArray feed = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" "
                      "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>"
                      "<title>Quillcast</title>";
    for (const auto& [version, page] : releases) {
        feed += "<item><title>Quillcast ";
        feed += version.c_str();
        feed += "</title><link>";
        feed += page.c_str();
        feed += "</link><sparkle:shortVersionString>";
        feed += version.c_str();
        feed += "</sparkle:shortVersionString></item>";
    }
    feed += "</channel></rss>";
    return feed;
}

// A web server on 127.0.0.1 that answers each request with the body served for its path and
// query, or keeps silent.
class FeedServer : public QObject {
public:
    FeedServer()
    {
        // No port is given, so the system picks a free one and address() reads it back. Several
        // servers can therefore exist without clashing.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for more than one waiting connection, hence the
            // loop.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    // "GET /appcast.xml?channel=beta HTTP/1.1" split at spaces has the target at
                    // index 1. The query stays in it, so the beta feed is a key of its own in
                    // m_bodies.
                    const QByteArray target = request.split(' ').value(1);
                    // Recorded before the silent and trickling branches, so requests that never
                    // get a full answer are counted too.
                    m_requests << QString::fromLatin1(target);
                    if (m_silent)
                        return;
                    if (m_trickle) {
                        // A feed that never ends, a byte at a time.
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n<rss>");
                        // The socket owns the timer, so the trickle ends when the client's
                        // connection is gone and its socket is deleted.
                        auto* timer = new QTimer(socket);
                        connect(timer, &QTimer::timeout, socket, [socket] { socket->write("a"); });
                        timer->start(100);
                        return;
                    }
                    // A target nobody served gives an empty body, still with status 200.
                    const QByteArray body = m_bodies.value(QString::fromLatin1(target));
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nConnection: close\r\n"
                        "Content-Length: "
                        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Closes only after the bytes already written have gone out, so the body is
                    // not cut off.
                    socket->disconnectFromHost();
                });
            }
        });
    }

    QString address() const
    {
        return QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(m_server.serverPort());
    }
    void serve(const QString& target, const QByteArray& body) { m_bodies[target] = body; }
    void keepSilent() { m_silent = true; }
    void trickle() { m_trickle = true; }
    const QStringList& requests() const { return m_requests; }

private:
    QTcpServer m_server;
    QMap<QString, QByteArray> m_bodies;
    QStringList m_requests;
    bool m_silent = false;
    bool m_trickle = false;
};

FeedChecker::Result checkOnce(FeedChecker& checker, const QUrl& feed, const QString& current)
{
    // The spy must exist before the check starts. wait() counts just the signals that arrive while
    // it runs, so this helper also requires that finished comes after check() has returned, even
    // for an address that is refused at once.
    QSignalSpy finished(&checker, &FeedChecker::finished);
    EXPECT_TRUE(checker.check(feed, current));
    // Longer than the checker's default limit of 15 seconds, so a stalled check ends by its own
    // timeout and not by this one.
    EXPECT_TRUE(finished.wait(20000));
    // If no signal came, value(0) yields an empty list and the result is a default one, so the
    // test fails without an out-of-range access.
    return finished.value(0).value(0).value<FeedChecker::Result>();
}

} // namespace

TEST(FeedChecker, ComparesVersionsPartByPart)
{
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"1.10", "1.9", 1},
        {"1.2", "1.2.0", 0},
        {"0.1.0", "0.2", -1},
        {"2.0-beta1", "2.0", -1},
        {"2.0-beta2", "2.0-beta1", 1},
        {"10.0", "9.99.99", 1},
        {"v1.3", "1.3", 0},
        {"junk", "0.0.1", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FeedChecker::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
        // The swapped pair must give the opposite sign, and equal versions give 0 both ways.
        // Results are compared exactly, so the function has to return -1, 0 or 1.
        EXPECT_EQ(FeedChecker::compareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

TEST(FeedChecker, TakesTheNewestReleaseWithASecurePage)
{
    // 1.12 beats 1.4 because parts compare as numbers, while as text it would lose. The entries
    // after it all carry higher versions and would win if let through: three have pages that are
    // not https, one has a version of 101 characters and one a page address of over 3000.
    const std::optional<FeedRelease> newest = FeedChecker::newest(appcast({{"0.9", "https://example.org/0.9"},
        {"1.4", "https://example.org/1.4"}, {"1.12", "https://example.org/1.12"},
        {"7.0", "javascript:alert(1)"}, {"8.0", "file:///etc/passwd"}, {"9.0", "http://example.org/9.0"},
        {"9" + std::string(100, '1'), "https://example.org/long-version"},
        {"9.1", "https://example.org/" + std::string(3000, 'p')}}));
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->version, QStringLiteral("1.12"));
    EXPECT_EQ(newest->page, QUrl("https://example.org/1.12"));

    // A feed cut off in the middle gives no release at all, just like text that is no XML.
    EXPECT_FALSE(FeedChecker::newest("<rss><channel><item><title>x"));
    EXPECT_FALSE(FeedChecker::newest("not a feed at all"));
    EXPECT_FALSE(FeedChecker::newest(appcast({})));
}

TEST(FeedChecker, RefusesEveryAddressButHttpsOutsideLoopbackTests)
{
    FeedChecker checker;
    EXPECT_TRUE(checker.accepts(QUrl("https://updates.example.org/appcast.xml")));
    EXPECT_FALSE(checker.accepts(QUrl("http://127.0.0.1:8080/appcast.xml")));
    EXPECT_FALSE(checker.accepts(QUrl("file:///tmp/appcast.xml")));
    // The switch opens plain http for loopback hosts alone: another host over http, or another
    // scheme on loopback, is still refused.
    checker.setAllowsLoopbackHttp(true);
    EXPECT_TRUE(checker.accepts(QUrl("http://127.0.0.1:8080/appcast.xml")));
    EXPECT_TRUE(checker.accepts(QUrl("http://[::1]:8080/appcast.xml")));
    EXPECT_FALSE(checker.accepts(QUrl("http://updates.example.org/appcast.xml")));
    EXPECT_FALSE(checker.accepts(QUrl("ftp://127.0.0.1/appcast.xml")));

    // Refused without a single request.
    FeedServer server;
    // The server's address is http on loopback, so the switch has to be off again for the refusal
    // to be tested.
    checker.setAllowsLoopbackHttp(false);
    const FeedChecker::Result result = checkOnce(checker, QUrl(server.address()), "1.0");
    EXPECT_EQ(result.outcome, FeedChecker::Result::Outcome::failed);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(FeedChecker, AgainstALocalServer)
{
    FeedServer server;
    server.serve("/appcast.xml", appcast({{"1.2", "https://example.org/1.2"}}));
    server.serve("/appcast.xml?channel=beta",
        appcast({{"1.2", "https://example.org/1.2"}, {"1.3-beta1", "https://example.org/b"}}));
    server.serve("/broken.xml", "<rss><channel><item>");
    FeedChecker checker;
    checker.setAllowsLoopbackHttp(true);
    using Outcome = FeedChecker::Result::Outcome;

    FeedChecker::Result result = checkOnce(checker, QUrl(server.address()), "1.1");
    EXPECT_EQ(result.outcome, Outcome::newer);
    EXPECT_EQ(result.release.version, QStringLiteral("1.2"));
    EXPECT_FALSE(checker.busy());

    result = checkOnce(checker, QUrl(server.address()), "1.2");
    EXPECT_EQ(result.outcome, Outcome::upToDate);
    // A feed older than the running version counts as up to date, so no downgrade is offered.
    result = checkOnce(checker, QUrl(server.address()), "2.0");
    EXPECT_EQ(result.outcome, Outcome::upToDate);

    result = checkOnce(checker, QUrl(server.address() + "?channel=beta"), "1.2");
    EXPECT_EQ(result.outcome, Outcome::newer);
    EXPECT_EQ(result.release.version, QStringLiteral("1.3-beta1"));

    result = checkOnce(checker, QUrl(server.address().replace("appcast", "broken")), "1.0");
    EXPECT_EQ(result.outcome, Outcome::failed);
    EXPECT_FALSE(result.error.isEmpty());
}

TEST(FeedChecker, AServerThatNeverFinishesEndsInAFailure)
{
    for (const bool trickles : {false, true}) {
        SCOPED_TRACE(trickles ? "a byte now and then" : "silent");
        FeedServer server;
        if (trickles)
            server.trickle();
        else
            server.keepSilent();
        FeedChecker checker;
        EXPECT_EQ(checker.timeout(), std::chrono::seconds(15));
        // The trickling server sends a byte every 100 ms, well inside these 500 ms. A limit that
        // started again with each byte would never run out, so this passes only if the limit
        // covers the whole transfer.
        checker.setTimeout(std::chrono::milliseconds(500));
        checker.setAllowsLoopbackHttp(true);
        QSignalSpy busy(&checker, &FeedChecker::busyChanged);
        const FeedChecker::Result result = checkOnce(checker, QUrl(server.address()), "1.0");
        EXPECT_EQ(result.outcome, FeedChecker::Result::Outcome::failed);
        EXPECT_EQ(result.error, QStringLiteral("The update server did not answer in time."));
        // Once when the check begins and once when it ends, also on a timeout.
        EXPECT_EQ(busy.count(), 2);
    }
}

TEST(Updates, FeedAddressFollowsBetaFromTheStandardStore)
{
    Updates& updates = Updates::shared();
    QTemporaryDir test;
    // Points the standard store at a temporary directory. It must be set before the first setBeta
    // and stay until the last one, or the test would write to the store used otherwise.
    qputenv("APP_STORE", QFile::encodeName(test.path()));
    QSignalSpy betaChanges(&updates, &Updates::betaChanged);
    updates.setBeta(true);
    EXPECT_TRUE(Store::standard().value("updates.beta").toBool());
    EXPECT_EQ(betaChanges.count(), 1);
    updates.setBeta(true);
    // The signal follows each call, even one that sets the value already held.
    EXPECT_EQ(betaChanges.count(), 2);
    updates.setBeta(false);
    qunsetenv("APP_STORE");

    EXPECT_TRUE(Updates::feedURLString(false).startsWith("https://"));
    EXPECT_TRUE(Updates::feedURLString(false).endsWith("/appcast.xml"));
    EXPECT_TRUE(Updates::feedURLString(true).endsWith("/appcast.xml?channel=beta"));
    // The application's properties carry the same address, without the query.
    const std::optional<QVariant> property = AppProperties::value(AppProperties::kFeedURLKey);
    ASSERT_TRUE(property);
    EXPECT_EQ(property->toString(), Updates::feedURLString(false));
    EXPECT_EQ(Updates::currentVersion(), QStringLiteral(QUILLCAST_VERSION));
    EXPECT_FALSE(AppProperties::value("NoSuchKey"));
}

TEST(Updates, BeforeStartNothingChecksAndPendingIsClearedQuietly)
{
    Updates& updates = Updates::shared();
    // Holds only while nothing in this process has called start() on the shared object, so this
    // test has to run before those that do.
    ASSERT_EQ(updates.checker(), nullptr);
    EXPECT_FALSE(updates.canCheck());
    QSignalSpy automatic(&updates, &Updates::automaticallyChecksChanged);
    updates.setAutomaticallyChecks(true);
    // Without a checker the setting does not take, yet the signal is still sent, which lets a
    // bound control return to its real state.
    EXPECT_FALSE(updates.automaticallyChecks());
    EXPECT_EQ(automatic.count(), 1);

    QSignalSpy pending(&updates, &Updates::pendingChanged);
    updates.attention();
    QCoreApplication::processEvents();
    EXPECT_EQ(pending.count(), 0);
    // With true the version does not become pending; with false, below, it does, but only once the
    // event loop has run.
    updates.willShow("3.0", true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(updates.pending());
    updates.willShow("3.0", false);
    EXPECT_FALSE(updates.pending()); // handled after the report returns
    QCoreApplication::processEvents();
    EXPECT_EQ(updates.pending(), std::optional<QString>("3.0"));
    // Even with no checker to start, asking for a check clears the pending version. That is the
    // second of the two signals counted below.
    updates.check();
    EXPECT_FALSE(updates.pending());
    EXPECT_EQ(pending.count(), 2);
}

TEST(Updates, AUserCheckAnswersInItsOwnWindow)
{
    Updates& updates = Updates::shared();
    FeedServer server;
    server.serve("/appcast.xml", appcast({{"99.0", "https://example.org/99"}}));
    updates.setFeedForTesting(server.address());
    updates.start();
    updates.start();
    ASSERT_NE(updates.checker(), nullptr);
    // Possible only after start(), which creates the checker, and needed before the check because
    // the test server speaks plain http.
    updates.checker()->setAllowsLoopbackHttp(true);
    EXPECT_TRUE(updates.canCheck());

    QSignalSpy canCheck(&updates, &Updates::canCheckChanged);
    updates.check();
    EXPECT_FALSE(updates.canCheck());
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates.answer() && updates.answer()->isVisible(); }, 20000));
    EXPECT_TRUE(updates.canCheck());
    EXPECT_EQ(canCheck.count(), 2);
    EXPECT_TRUE(updates.answer()->text().contains("99.0"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(updates.pending());
    // Hidden so that the next wait for a visible window cannot be met by this first answer.
    updates.answer()->hide();
    EXPECT_EQ(server.requests(), QStringList({"/appcast.xml"}));

    // The next answer in the same window replaces the buttons, and the old ones are gone, not
    // left without a parent.
    std::vector<QPointer<QAbstractButton>> earlier;
    for (QAbstractButton* button : updates.answer()->buttons())
        earlier.emplace_back(button);
    ASSERT_FALSE(earlier.empty());
    updates.check();
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates.answer()->isVisible(); }, 20000));
    // The text after << is evaluated only when the expectation fails, that is when the button
    // still exists, so a null pointer is never followed.
    for (const QPointer<QAbstractButton>& button : earlier)
        EXPECT_TRUE(button.isNull()) << button->text().toStdString();
    updates.answer()->hide();

    // Once started, the daily check can be switched on and off.
    updates.setAutomaticallyChecks(true);
    EXPECT_TRUE(updates.automaticallyChecks());
    updates.setAutomaticallyChecks(false);
    EXPECT_FALSE(updates.automaticallyChecks());
}

TEST(Updates, AUserCheckDuringAScheduledOneIsAnswered)
{
    Updates& updates = Updates::shared();
    FeedServer server;
    server.serve("/appcast.xml", appcast({{"99.0", "https://example.org/99"}}));
    updates.setFeedForTesting(server.address());
    // Repeated calls do no harm, and this one lets the test run alone as well.
    updates.start();
    updates.checker()->setAllowsLoopbackHttp(true);

    // A check nobody asked for is under way, as the daily one would be, when the user asks.
    ASSERT_TRUE(updates.checker()->check(QUrl(server.address()), Updates::currentVersion()));
    // No events have run since the check above began, so it is still under way. The single request
    // counted below shows that the user's check takes its answer from the running one and does not
    // fetch again.
    updates.check();
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates.answer() && updates.answer()->isVisible(); }, 20000));
    EXPECT_TRUE(updates.answer()->text().contains("99.0"));
    EXPECT_EQ(server.requests(), QStringList({"/appcast.xml"}));
}
