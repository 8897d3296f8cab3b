/*
 * Binds the engine's four operations to EditRenderer, wrapping a built edit in a CompositionItem.
 * The single instance is created on first use and shared by later callers.
 */
#include "app/editor/EditorEngine.h"

#include "app/editor/CompositionItem.h"

std::shared_ptr<const EditorEngine> EditorEngine::standard()
{
    static const auto engine = std::make_shared<const EditorEngine>(EditorEngine {
        [](const std::filesystem::path& source,
            const EditDecision& edit) -> std::shared_ptr<const PlayerItem> {
            return std::make_shared<CompositionItem>(EditRenderer::build(source, edit));
        },
        EditRenderer::thumbnails,
        EditRenderer::exportMovie,
        EditRenderer::exportGIF,
    });
    return engine;
}
