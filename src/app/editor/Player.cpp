#include "app/editor/Player.h"

#include "app/editor/PlayerItem.h"
#include "app/editor/SoundBuffer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QTimer>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Sound is decoded this far ahead of the clock, which follows the sound being heard: beyond what the
// device holds (a sound server's output queue is a tenth of a second or more), a little more.
constexpr double kSoundLead = 0.35;
constexpr std::size_t kSoundCapacity = PlayerReader::kSampleRate / 2;
// The picture's clock is moved to the sound heard when they are further apart than this.
constexpr double kFollowTolerance = 0.01;
// A picture takes about this long from here to the screen (the hop to the GUI thread, its paint,
// the X server), so it is handed over that much before its time.
constexpr double kPictureLead = 0.015;
// How often the clock is checked against the sound while playing.
constexpr auto kFollowInterval = std::chrono::milliseconds(20);
constexpr std::size_t kSoundChunk = 1024;
// While playing the reading thread looks at the clock at least this often.
constexpr auto kPoll = std::chrono::milliseconds(5);

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

// The reading thread. The GUI thread changes its targets under the lock; the thread reads,
// paces and hands pictures back through queued calls.
class Player::Engine {
public:
    Engine(Player* owner, SoundBuffer* sound)
        : m_owner(owner)
        , m_sound(sound)
        , m_thread([this] { run(); })
    {
    }

    // The flag is set under the lock so that the thread cannot miss it between its check and its
    // wait. The join lasts until a decode already under way has finished.
    ~Engine()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    // Keeps the position and the playing state across items, except that null stops playback. The
    // reader itself is replaced later, on the reading thread.
    void setItem(std::shared_ptr<const PlayerItem> item)
    {
        const std::lock_guard lock(m_mutex);
        m_duration = item ? std::max(0.0, item->duration()) : 0;
        m_item = std::move(item);
        m_itemChanged = true;
        // m_duration is already the new one here: a position of 8 s in an item that now lasts 5 s
        // becomes 5 s.
        m_anchorTime = std::min(positionLocked(), m_duration);
        m_anchorClock = Clock::now();
        m_endPending = false;
        if (!m_item)
            m_playing = false;
        kick();
    }

    // Does nothing while already playing. Otherwise the clock restarts from the stored position,
    // so the time spent paused does not count.
    void play()
    {
        const std::lock_guard lock(m_mutex);
        if (!m_item || m_playing)
            return;
        m_playing = true;
        m_endPending = false;
        m_anchorClock = Clock::now();
        kick();
    }

    void pause()
    {
        const std::lock_guard lock(m_mutex);
        m_endPending = false;
        if (!m_playing)
            return;
        // The position must be frozen before m_playing is cleared, because positionLocked() reads
        // the clock only while playing.
        m_anchorTime = positionLocked();
        m_playing = false;
        kick();
    }

    void seek(double t)
    {
        const std::lock_guard lock(m_mutex);
        t = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, m_duration);
        m_pendingSeek = t;
        m_seeking = true;
        m_anchorTime = t;
        m_anchorClock = Clock::now();
        m_endPending = false;
        kick();
    }

    bool playing() const
    {
        const std::lock_guard lock(m_mutex);
        return m_playing;
    }

    // True from the moment run() reaches the end until an observer's tick confirms it or a play,
    // pause, seek or new item cancels it.
    bool endPending() const
    {
        const std::lock_guard lock(m_mutex);
        return m_endPending;
    }

    void confirmEnd()
    {
        const std::lock_guard lock(m_mutex);
        m_endPending = false;
    }

    double position() const
    {
        const std::lock_guard lock(m_mutex);
        return positionLocked();
    }

    // The device has played `played` sound frames by `at`: when the picture's clock is further
    // from the output time of that sound than kFollowTolerance, the clock moves to it. A picture
    // ahead holds until the sound comes; one behind catches up. Not while a seek is under way: the
    // sound heard is still the old place's until the seek clears it.
    void follow(std::int64_t played, Clock::time_point at)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_playing || m_seeking || m_pendingSeek || m_itemChanged || !m_sound)
            return;
        const std::optional<double> heard = m_sound->timeOfFrame(played);
        if (!heard)
            return;
        const double position = positionAt(at);
        const double ahead = position - *heard;
        if (std::abs(ahead) <= kFollowTolerance)
            return;
        m_anchorTime = position;
        m_anchorClock
            = at + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(ahead));
        kick();
    }

    // Clearing the posted flag together with taking the picture lets the next show() post a new
    // call.
    std::optional<QImage> takePicture()
    {
        const std::lock_guard lock(m_mutex);
        m_picturePosted = false;
        return std::exchange(m_picture, std::nullopt);
    }

    void dropSound()
    {
        const std::lock_guard lock(m_mutex);
        m_sound = nullptr;
    }

    // Output seconds of the next sound frame to be queued.
    double soundAt() const { return m_soundAt.load(); }

private:
    double positionLocked() const { return positionAt(Clock::now()); }

    // An anchor clock still to come holds the position at the anchor time until then.
    double positionAt(Clock::time_point at) const
    {
        if (!m_playing)
            return m_anchorTime;
        return std::min(m_anchorTime + std::max(0.0, seconds(at - m_anchorClock)), m_duration);
    }

    void kick()
    {
        m_changed = true;
        m_wake.notify_all();
    }

    // Keeps at most one call queued: while one is waiting, a newer picture just replaces the
    // older, so a slow GUI thread skips pictures instead of collecting them. The lock is released
    // while posting, so state read before this call may have changed after it.
    void show(QImage image, std::unique_lock<std::mutex>& lock)
    {
        m_picture = std::move(image);
        if (m_picturePosted)
            return;
        m_picturePosted = true;
        lock.unlock();
        QMetaObject::invokeMethod(
            m_owner, [owner = m_owner] { owner->takePicture(); }, Qt::QueuedConnection);
        lock.lock();
    }

    void run()
    {
        std::unique_ptr<PlayerReader> reader;
        std::optional<PlayerFrame> next;
        std::vector<float> chunk(kSoundChunk * SoundBuffer::kChannels);
        std::unique_lock lock(m_mutex);
        while (true) {
            const auto timeout = m_playing && reader ? kPoll : std::chrono::hours(1);
            m_wake.wait_for(lock, timeout, [this] { return m_changed || m_quit; });
            m_changed = false;
            if (m_quit)
                return;

            if (m_itemChanged) {
                m_itemChanged = false;
                const std::shared_ptr<const PlayerItem> item = m_item;
                lock.unlock();
                reader.reset();
                next.reset();
                try {
                    if (item)
                        reader = item->open();
                } catch (const std::exception&) {
                    reader.reset(); // an unreadable preview shows nothing
                }
                lock.lock();
                if (reader && !m_pendingSeek)
                    m_pendingSeek = m_anchorTime;
            }
            if (!reader)
                continue;

            if (m_pendingSeek) {
                const double target = *std::exchange(m_pendingSeek, std::nullopt);
                lock.unlock();
                reader->seek(target);
                std::optional<PlayerFrame> shown = reader->nextPicture();
                next = reader->nextPicture();
                lock.lock();
                if (m_sound)
                    m_sound->clear(target);
                m_seeking = m_pendingSeek.has_value();
                m_soundAt = target;
                if (m_playing && !m_pendingSeek) {
                    // The clock starts where the picture does, not while it was decoded.
                    m_anchorTime = target;
                    m_anchorClock = Clock::now();
                }
                if (shown)
                    show(std::move(shown->image), lock);
                lock.unlock();
                QMetaObject::invokeMethod(
                    m_owner, [owner = m_owner, target] { emit owner->seekShown(target); },
                    Qt::QueuedConnection);
                lock.lock();
                m_changed = true; // look at the clock again at once
                continue;
            }

            if (!m_playing)
                continue;
            const double position = positionLocked();
            if (position >= m_duration) {
                m_anchorTime = m_duration;
                m_playing = false;
                m_endPending = true;
                continue;
            }
            SoundBuffer* sound = m_sound;
            lock.unlock();
            std::optional<QImage> due;
            while (next && next->time <= position + kPictureLead) {
                due = std::move(next->image);
                next = reader->nextPicture();
            }
            while (sound && m_soundAt.load() < position + kSoundLead) {
                const std::size_t room = std::min(sound->room(), kSoundChunk);
                if (room == 0)
                    break;
                const std::size_t got = reader->readSound(chunk.data(), room);
                sound->push(chunk.data(), got);
                m_soundAt = m_soundAt.load() + double(got) / PlayerReader::kSampleRate;
                if (got < room)
                    break;
            }
            lock.lock();
            if (due && !m_pendingSeek && !m_itemChanged)
                show(std::move(*due), lock);
        }
    }

    Player* const m_owner;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_changed = false;
    bool m_quit = false;
    std::shared_ptr<const PlayerItem> m_item;
    bool m_itemChanged = false;
    double m_duration = 0;
    std::optional<double> m_pendingSeek;
    bool m_seeking = false; // from a seek's asking until its sound is cleared
    bool m_playing = false;
    bool m_endPending = false;
    double m_anchorTime = 0;
    Clock::time_point m_anchorClock = Clock::now();
    std::optional<QImage> m_picture;
    bool m_picturePosted = false;
    SoundBuffer* m_sound;
    // Atomic because soundAt() reads it on the GUI thread without the lock.
    std::atomic<double> m_soundAt = 0;
    std::thread m_thread; // last: it starts running in the constructor
};

Player::Player()
    : m_sound(std::make_unique<SoundBuffer>(kSoundCapacity, PlayerReader::kSampleRate))
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!device.isNull()) {
        QAudioFormat format;
        format.setSampleRate(PlayerReader::kSampleRate);
        format.setChannelCount(SoundBuffer::kChannels);
        format.setSampleFormat(QAudioFormat::Float);
        if (device.isFormatSupported(format)) {
            m_sink = std::make_unique<QAudioSink>(device, format);
            connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
                if (state == QAudio::StoppedState && m_sink && m_sink->error() != QAudio::NoError)
                    dropSound();
            });
            m_sink->start(m_sound.get());
            m_sink->suspend();
            if (m_sink->error() != QAudio::NoError)
                m_sink.reset();
        }
    }
    m_engine = std::make_unique<Engine>(this, m_sink ? m_sound.get() : nullptr);
    m_follow.setTimerType(Qt::PreciseTimer);
    m_follow.setInterval(kFollowInterval);
    connect(&m_follow, &QTimer::timeout, this, &Player::followSound);
}

Player::~Player()
{
    // Closing the sound device runs the event loop: nothing of this player may answer then.
    m_follow.stop();
    for (const auto& observer : m_observers)
        delete observer.second;
    m_observers.clear();
    disconnect();
    m_engine.reset();
    // What the engine posted before it stopped must not arrive while the device closes.
    QCoreApplication::removePostedEvents(this);
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->stop();
        m_sink.reset();
    }
}

void Player::dropSound()
{
    // Silent playback goes on: the clock does not depend on the device.
    m_follow.stop();
    m_engine->dropSound();
    if (QAudioSink* sink = m_sink.release())
        sink->deleteLater();
}

void Player::replaceCurrentItem(std::shared_ptr<const PlayerItem> item)
{
    m_item = item;
    m_engine->setItem(std::move(item));
    // Only a null item changes the playing state, so only then does the sink need an update.
    if (!m_item)
        updateSink();
}

void Player::play()
{
    m_engine->play();
    updateSink();
}

void Player::pause()
{
    m_engine->pause();
    updateSink();
}

void Player::updateSink()
{
    if (!m_sink)
        return;
    if (m_engine->playing()) {
        m_sink->resume();
        m_follow.start();
    } else {
        m_follow.stop();
        m_sink->suspend();
    }
}

void Player::followSound()
{
    if (!m_sink || !m_engine->playing())
        return;
    // What the device has played, by its own clock: what it was handed less what it still holds.
    const std::int64_t played = m_sink->processedUSecs() * PlayerReader::kSampleRate / 1'000'000;
    m_engine->follow(played, Clock::now());
}

double Player::rate() const
{
    if (!m_item)
        return 0;
    // An end not yet reported still counts as playing, but only if there is an observer to report
    // it.
    return m_engine->playing() || (m_engine->endPending() && !m_observers.empty()) ? 1 : 0;
}

double Player::currentTime() const
{
    return m_item ? m_engine->position() : 0;
}

void Player::seek(double t)
{
    m_engine->seek(t);
}

bool Player::hasSound() const
{
    return m_sink != nullptr;
}

int Player::addPeriodicTimeObserver(double interval, std::function<void(double)> callback)
{
    const int token = m_nextToken++;
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    // Rounded to milliseconds and at least 1, so an interval of 0.0004 s does not become a zero
    // timeout.
    timer->setInterval(std::max(1, int(std::lround(interval * 1000))));
    connect(timer, &QTimer::timeout, this, [this, callback = std::move(callback)] {
        // The tick that reaches the end still reports a moving player at the whole duration;
        // the pause shows from the next one on.
        const bool ending = m_engine->endPending();
        callback(currentTime());
        if (ending) {
            m_engine->confirmEnd();
            updateSink();
        }
    });
    timer->start();
    m_observers.emplace_back(token, timer);
    return token;
}

void Player::removeTimeObserver(int token)
{
    const auto found = std::find_if(
        m_observers.begin(), m_observers.end(), [&](const auto& o) { return o.first == token; });
    if (found == m_observers.end())
        return;
    delete found->second;
    m_observers.erase(found);
}

void Player::takePicture()
{
    if (std::optional<QImage> picture = m_engine->takePicture()) {
        m_picture = std::move(*picture);
        emit pictureChanged();
    }
}
