#include "app/editor/EditorEngine.h"

#include "app/editor/CompositionItem.h"
#include "platform/media/MediaError.h"

namespace {

[[noreturn]] void noExporter()
{
    throw media::MediaError("This build can’t export edits");
}

} // namespace

std::shared_ptr<const EditorEngine> EditorEngine::standard()
{
    static const auto engine = std::make_shared<const EditorEngine>(EditorEngine {
        [](const std::filesystem::path& source,
            const EditDecision& edit) -> std::shared_ptr<const PlayerItem> {
            return std::make_shared<CompositionItem>(EditRenderer::build(source, edit));
        },
        EditRenderer::thumbnails,
        [](const std::filesystem::path&, const EditDecision&, Codec, const std::filesystem::path&,
            const Progress&) { noExporter(); },
        [](const std::filesystem::path&, const EditDecision&, const std::filesystem::path&, const Progress&) {
            noExporter();
        },
    });
    return engine;
}
