#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <QImage>

// One picture of a preview at its output time (seconds in the edited movie).
struct PlayerFrame {
    double time = 0;
    QImage image;
};

// Reads one preview in output time; made and used on the player's own thread.
class PlayerReader {
public:
    virtual ~PlayerReader() = default;

    // Repositions pictures and sound at output time t: the next picture is the one shown at t
    // exactly, the next sound starts at t.
    virtual void seek(double t) = 0;
    // The next picture in output order; none after the last.
    virtual std::optional<PlayerFrame> nextPicture() = 0;
    // Up to `frames` frames of interleaved stereo float sound at kSampleRate from the current
    // position; fewer at the end, silence where the edit has none.
    virtual std::size_t readSound(float* out, std::size_t frames) = 0;

    static constexpr int kSampleRate = 48000;
};

// A built preview of one edit, as the player installs it.
class PlayerItem {
public:
    virtual ~PlayerItem() = default;

    // Output seconds.
    virtual double duration() const = 0;
    // A fresh reader; throws when the source cannot be read any more.
    virtual std::unique_ptr<PlayerReader> open() const = 0;
};
