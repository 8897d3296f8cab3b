#pragma once

#include <chrono>
#include <optional>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// A release named by the update feed.
struct FeedRelease {
    QString version;
    QUrl page; // where the user reads about it and downloads it, https only
};

// Looks for a newer release in the update feed: reads the appcast over HTTPS with the system's
// certificate checks, compares versions and names the release page. It never downloads or runs
// anything else.
class FeedChecker : public QObject {
    Q_OBJECT
public:
    struct Result {
        enum class Outcome { newer, upToDate, failed };
        Outcome outcome = Outcome::failed;
        FeedRelease release; // the newest release of the feed (newer, upToDate)
        QString error; // what went wrong (failed)
    };

    explicit FeedChecker(QObject* parent = nullptr);
    ~FeedChecker() override;

    // One check at a time: a call while one runs does nothing and returns false.
    bool check(const QUrl& feed, const QString& currentVersion);
    bool busy() const { return m_reply != nullptr; }

    // Tests only: lets plain http through for loopback addresses. Every other address must be
    // https whatever this says.
    void setAllowsLoopbackHttp(bool allows) { m_allowsLoopbackHttp = allows; }
    bool accepts(const QUrl& feed) const;

    // The release with the greatest version among the feed's items; none when the text is not
    // a feed or names no usable release.
    static std::optional<FeedRelease> newest(const QByteArray& feed);
    // Dotted numbers compared part by part ("1.10" > "1.9", "1.2" == "1.2.0"); a version with a
    // suffix ("1.2-beta1") comes before the same version without one. Negative, zero, positive.
    static int compareVersions(const QString& a, const QString& b);

    // How long a whole check may take; for the next check.
    std::chrono::milliseconds timeout() const { return m_timeout; }
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    static constexpr std::chrono::milliseconds kTimeout {15000};
    static constexpr qint64 kMaxFeedBytes = 1 << 20;

signals:
    void busyChanged();
    void finished(const FeedChecker::Result& result);

private:
    void done(const Result& result);

    QNetworkAccessManager* m_network;
    QNetworkReply* m_reply = nullptr;
    QString m_currentVersion;
    bool m_allowsLoopbackHttp = false;
    std::chrono::milliseconds m_timeout = kTimeout;
};
