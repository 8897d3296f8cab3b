#pragma once

#include "app/editor/EditRenderer.h"
#include "kit/Codec.h"
#include "kit/EditDecision.h"
#include "platform/media/FilePlacement.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <QImage>
#include <stop_token>
#include <vector>

class PlayerItem;

// One picture of the source for the filmstrip, at a source time.
using Thumbnail = EditRenderer::Thumbnail;

// What the editor asks of the media engine. Every operation blocks and may run on any thread;
// failures throw (media::MediaError, RecError) with the text the user reads. standard() is the
// real engine; a model made with another one (a renderer that fails on cue) shows how the editor
// copes with it.
struct EditorEngine {
    using Progress = std::function<void(double)>;

    // The preview of one edit; the player reads it on its own thread.
    std::function<std::shared_ptr<const PlayerItem>(
        const std::filesystem::path& source, const EditDecision& edit)>
        build;
    // count pictures over the whole source, ascending by time; empty when none can be read.
    std::function<std::vector<Thumbnail>(
        const std::filesystem::path& source, int count, EditRenderer::Pictures pictures)>
        thumbnails;
    // The exports write a new file under the first free name of the destination and return it;
    // nothing is replaced, and nothing stays behind when they fail or are stopped.
    std::function<std::filesystem::path(const std::filesystem::path& source, const EditDecision& edit,
        Codec codec, const media::Destination& destination, const Progress& progress, std::stop_token stop)>
        exportMovie;
    std::function<std::filesystem::path(const std::filesystem::path& source, const EditDecision& edit,
        const media::Destination& destination, const Progress& progress, std::stop_token stop)>
        exportGIF;

    static std::shared_ptr<const EditorEngine> standard();
};
