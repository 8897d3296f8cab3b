/*
 * Fetches the update feed, picks its greatest version and reports how that compares with the
 * running one. check() starts a request and returns at once; the reply's finished handler turns
 * the outcome into one Result, which done() emits. m_reply is both the request in flight and the
 * busy flag, so it must be null again whenever a check has ended.
 */
#include "app/shell/FeedChecker.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>
#include <QXmlStreamReader>

namespace {

// The longest version and release address a feed may name; an item with a longer one is no release.
constexpr qsizetype kMaxVersionLength = 64;
constexpr qsizetype kMaxPageLength = 2048;

// The numeric parts and whatever follows them ("1.2.3-beta" → [1,2,3], "-beta").
struct VersionParts {
    std::vector<qint64> numbers;
    QString suffix;
};

VersionParts split(const QString& version)
{
    // Leading blanks and one "v" are skipped: "v1.10 beta" gives [1,10] and "beta".
    static const QRegularExpression kPattern(QStringLiteral("^\\s*v?(\\d+(?:\\.\\d+)*)(.*)$"));
    const QRegularExpressionMatch match = kPattern.match(version);
    VersionParts parts;
    if (!match.hasMatch()) {
        // Without a leading number the whole text is the suffix. compareVersions() counts absent
        // numbers as 0, so "nightly" ranks below "0.1".
        parts.suffix = version;
        return parts;
    }
    // Fifteen digits always fit a qint64, so a longer part is cut rather than overflowing.
    for (const QString& number : match.captured(1).split(QLatin1Char('.')))
        parts.numbers.push_back(number.left(15).toLongLong());
    // "1.2.0" becomes [1,2], but the first number stays even when it is 0.
    while (parts.numbers.size() > 1 && parts.numbers.back() == 0)
        parts.numbers.pop_back();
    parts.suffix = match.captured(2).trimmed();
    return parts;
}

bool isLoopback(const QUrl& url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The release one <item> names, read up to its end tag.
std::optional<FeedRelease> readItem(QXmlStreamReader& xml)
{
    FeedRelease release;
    // The loop ends at the item's own end tag only because each branch consumes its child element
    // whole; a new branch must do the same.
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        if (name == QLatin1String("enclosure")) {
            const QXmlStreamAttributes attributes = xml.attributes();
            for (const QXmlStreamAttribute& attribute : attributes) {
                // name() leaves out the namespace prefix. shortVersionString wins in either order:
                // it replaces a version read before it, and a version after it finds the field
                // filled.
                if (attribute.name() == QLatin1String("shortVersionString")
                    || (release.version.isEmpty() && attribute.name() == QLatin1String("version")))
                    release.version = attribute.value().toString().trimmed();
            }
            xml.skipCurrentElement();
        } else if (name == QLatin1String("shortVersionString")) {
            release.version = xml.readElementText().trimmed();
        } else if (name == QLatin1String("version") && release.version.isEmpty()) {
            release.version = xml.readElementText().trimmed();
        } else if (name == QLatin1String("link") && xml.namespaceUri().isEmpty()) {
            // Only a link without a namespace counts, so a prefixed one is skipped. An overlong or
            // malformed address ends up without a scheme and fails the https test below.
            const QString page = xml.readElementText().trimmed();
            release.page = page.size() <= kMaxPageLength ? QUrl(page, QUrl::StrictMode) : QUrl();
        } else {
            xml.skipCurrentElement();
        }
    }
    // Only a web page over https is ever offered to the browser.
    if (release.version.isEmpty() || release.version.size() > kMaxVersionLength
        || release.page.scheme() != QLatin1String("https") || release.page.host().isEmpty())
        return std::nullopt;
    return release;
}

} // namespace

FeedChecker::FeedChecker(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
    // Qt itself refuses a redirect from https to http under this policy.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

FeedChecker::~FeedChecker() = default;

bool FeedChecker::accepts(const QUrl& feed) const
{
    if (!feed.isValid() || feed.host().isEmpty())
        return false;
    if (feed.scheme() == QLatin1String("https"))
        return true;
    return m_allowsLoopbackHttp && feed.scheme() == QLatin1String("http") && isLoopback(feed);
}

bool FeedChecker::check(const QUrl& feed, const QString& currentVersion)
{
    if (busy())
        return false;
    m_currentVersion = currentVersion;
    if (!accepts(feed)) {
        Result result;
        result.error = tr("The update address is not a secure web address.");
        // Queued, so that the caller has its return value before finished arrives, as with a real
        // request. No reply exists on this path, so busy() stays false and busyChanged is not
        // emitted.
        QMetaObject::invokeMethod(
            this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
        return true;
    }
    QNetworkRequest request(feed);
    request.setMaximumRedirectsAllowed(5);
    m_reply = m_network->get(request);
    // One deadline for the whole check: a server that sends a byte now and then must not hold it.
    QTimer::singleShot(m_timeout, m_reply, [reply = m_reply] { reply->abort(); });
    // Stops an oversized body while it is still arriving; abort() leads to the finished handler
    // below. done() clears m_reply before the reply is deleted, hence the test for null.
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > kMaxFeedBytes && m_reply)
            m_reply->abort();
    });
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        QNetworkReply* reply = m_reply;
        // A Result starts out as failed, so the error branches set only the text.
        Result result;
        if (reply->error() != QNetworkReply::NoError) {
            // Aborted: too long without an answer, or more than a feed can be.
            result.error = reply->error() == QNetworkReply::OperationCanceledError
                ? tr("The update server did not answer in time.")
                : reply->errorString();
        } else if (!accepts(reply->url())) {
            // url() is the address after redirects. A loopback http feed sent on to plain http at
            // another host passes the redirect policy but is refused here.
            result.error = tr("The update address is not a secure web address.");
        } else if (const std::optional<FeedRelease> release = newest(reply->read(kMaxFeedBytes + 1))) {
            result.release = *release;
            result.outcome = compareVersions(release->version, m_currentVersion) > 0
                ? Result::Outcome::newer
                : Result::Outcome::upToDate;
        } else {
            result.error = tr("The update feed could not be read.");
        }
        // The reply is still emitting its signal here, so it may only be deleted later.
        reply->deleteLater();
        done(result);
    });
    emit busyChanged();
    return true;
}

void FeedChecker::done(const Result& result)
{
    // Cleared before the signals, so that a slot connected to either sees busy() false and can
    // start the next check.
    m_reply = nullptr;
    emit busyChanged();
    emit finished(result);
}

std::optional<FeedRelease> FeedChecker::newest(const QByteArray& feed)
{
    // The caller reads up to one byte beyond the limit, so 1048577 bytes mean too large while
    // exactly 1048576 are still parsed.
    if (feed.size() > kMaxFeedBytes)
        return std::nullopt;
    QXmlStreamReader xml(feed);
    std::optional<FeedRelease> best;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("item")) {
            const std::optional<FeedRelease> release = readItem(xml);
            // Only a strictly greater version replaces the best, so of two equal ones the first in
            // the feed stays.
            if (release && (!best || compareVersions(release->version, best->version) > 0))
                best = release;
        }
    }
    // A document that breaks off or is not XML at all is no feed, whatever it held before.
    if (xml.hasError())
        return std::nullopt;
    return best;
}

int FeedChecker::compareVersions(const QString& a, const QString& b)
{
    const VersionParts left = split(a);
    const VersionParts right = split(b);
    const std::size_t count = std::max(left.numbers.size(), right.numbers.size());
    for (std::size_t i = 0; i < count; ++i) {
        // Missing parts count as 0: for "1.2" against "1.2.1" the third pair is 0 and 1, which
        // gives -1.
        const qint64 l = i < left.numbers.size() ? left.numbers[i] : 0;
        const qint64 r = i < right.numbers.size() ? right.numbers[i] : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    if (left.suffix.isEmpty() != right.suffix.isEmpty())
        return left.suffix.isEmpty() ? 1 : -1;
    // Suffixes follow plain, case-sensitive text order, "-alpha" before "-beta"; the result is
    // folded to -1, 0 or 1.
    const int order = QString::compare(left.suffix, right.suffix);
    return (order > 0) - (order < 0);
}
