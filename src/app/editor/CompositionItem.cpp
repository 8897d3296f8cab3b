/*
 * Plays a built edit: the item keeps the Built value, and each open() makes a fresh reader with
 * its own position, whose pictures and sound are pulled separately after a seek.
 */
#include "app/editor/CompositionItem.h"

#include "platform/media/CompositionReader.h"

#include <span>

namespace {

// Pictures at the reader's frame rate from the last seek on, each the frame shown at its time;
// sound straight on from the seek.
class CompositionPlayerReader : public PlayerReader {
public:
    explicit CompositionPlayerReader(const EditRenderer::Built& built)
        : m_reader(built.composition, built.videoComposition, built.audioMix)
        , m_frame(1.0 / std::max(1, m_reader.frameRate()))
    {
    }

    void seek(double t) override
    {
        m_start = t;
        m_index = 0;
        m_reader.seekAudio(t);
    }

    std::optional<PlayerFrame> nextPicture() override
    {
        // Worked out from the index, not summed, so rounding does not pile up: after seek(2) at 30
        // frames a second the fourth picture is at 2 + 3/30 = 2.1 s.
        const double time = m_start + double(m_index) * m_frame;
        // The first picture after a seek skips the end check, so seeking to the very end still
        // asks for one.
        if (!m_reader.hasVideo() || (m_index > 0 && time >= m_reader.duration()))
            return std::nullopt;
        ++m_index;
        std::optional<QImage> image = m_reader.image(time);
        if (!image)
            return std::nullopt;
        return PlayerFrame {time, std::move(*image)};
    }

    std::size_t readSound(float* out, std::size_t frames) override
    {
        // out must hold two floats for each frame.
        return std::size_t(m_reader.readAudio(std::span<float>(out, frames * 2)));
    }

private:
    media::CompositionReader m_reader;
    const double m_frame;
    double m_start = 0;
    std::int64_t m_index = 0;
};

} // namespace

CompositionItem::CompositionItem(EditRenderer::Built built)
    : m_built(std::move(built))
{
}

double CompositionItem::duration() const
{
    return m_built.composition.duration();
}

std::unique_ptr<PlayerReader> CompositionItem::open() const
{
    return std::make_unique<CompositionPlayerReader>(m_built);
}
