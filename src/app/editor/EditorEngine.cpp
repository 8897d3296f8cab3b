#include "app/editor/EditorEngine.h"

#include "platform/media/FrameReader.h"
#include "platform/media/MediaError.h"
#include "platform/media/MovieInfo.h"

#include <cmath>

namespace {

constexpr int kThumbnailBox = 240;

std::vector<Thumbnail> sampleThumbnails(const std::filesystem::path& source, int count)
{
    std::vector<Thumbnail> thumbnails;
    if (count <= 0)
        return thumbnails;
    try {
        const double duration = media::probe(source).duration;
        if (!(duration > 0))
            return thumbnails;
        media::FrameReader reader(source);
        for (int i = 0; i < count; ++i) {
            const double time = std::round(duration * (i + 0.5) / count * 600) / 600;
            if (std::optional<QImage> image = reader.frameAt(time, QSize(kThumbnailBox, kThumbnailBox)))
                thumbnails.push_back({time, std::move(*image)});
        }
    } catch (const media::MediaError&) {
        thumbnails.clear();
    }
    return thumbnails;
}

[[noreturn]] void unavailable()
{
    throw media::MediaError("The editor’s renderer is not available");
}

} // namespace

std::shared_ptr<const EditorEngine> EditorEngine::standard()
{
    static const auto engine = std::make_shared<const EditorEngine>(EditorEngine {
        [](const std::filesystem::path&, const EditDecision&) -> std::shared_ptr<const PlayerItem> {
            unavailable();
        },
        sampleThumbnails,
        [](const std::filesystem::path&, const EditDecision&, Codec, const std::filesystem::path&,
            const Progress&) { unavailable(); },
        [](const std::filesystem::path&, const EditDecision&, const std::filesystem::path&, const Progress&) {
            unavailable();
        },
    });
    return engine;
}
