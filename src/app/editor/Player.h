#pragma once

#include <functional>
#include <memory>
#include <QImage>
#include <QObject>
#include <QTimer>
#include <utility>
#include <vector>

class PlayerItem;
class QAudioSink;
class SoundBuffer;

// The editor's preview player. Its API runs on the GUI thread; the preview is read on a thread of
// its own, which decodes ahead, paces pictures to a steady clock and feeds the sound device (or
// plays silently when there is none). While sound plays, the clock follows the sound being heard,
// as the device reports it, so that the pictures come with their sound however long the device
// holds it. Seeks are exact to the frame and coalesce: while one runs,
// only the latest later target is kept. At the end of the item it pauses.
class Player : public QObject {
    Q_OBJECT
public:
    Player();
    ~Player() override;

    // Replaces what is shown and played; null shows nothing. Paused or playing stays as it was.
    void replaceCurrentItem(std::shared_ptr<const PlayerItem> item);
    const std::shared_ptr<const PlayerItem>& currentItem() const { return m_item; }

    void play();
    void pause();
    // 1 while playing, 0 when paused, at the end or without an item.
    double rate() const;
    // Output seconds; 0 without an item. The last value before the end pauses is the duration.
    double currentTime() const;
    // Output seconds, clamped to the item; returns at once.
    void seek(double t);

    // The picture to show now; null before the first one.
    const QImage& picture() const { return m_picture; }
    // Whether sound reaches a device; false plays silently (no device, or the device failed).
    bool hasSound() const;

    // Calls `callback` with currentTime() every `interval` seconds on the GUI thread until removed.
    int addPeriodicTimeObserver(double interval, std::function<void(double)> callback);
    void removeTimeObserver(int token);

signals:
    void pictureChanged();
    // A seek has shown its picture; `time` is the target it was asked for.
    void seekShown(double time);

private:
    class Engine;

    void takePicture();
    void updateSink();
    void followSound();
    void dropSound();

    std::shared_ptr<const PlayerItem> m_item;
    std::unique_ptr<SoundBuffer> m_sound;
    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<Engine> m_engine;
    QTimer m_follow; // while playing with sound
    QImage m_picture;
    std::vector<std::pair<int, QTimer*>> m_observers;
    int m_nextToken = 1;
};
