#pragma once

#include "app/editor/EditRenderer.h"
#include "app/editor/PlayerItem.h"

// The preview of a built edit, read through media::CompositionReader.
class CompositionItem : public PlayerItem {
public:
    explicit CompositionItem(EditRenderer::Built built);

    double duration() const override;
    std::unique_ptr<PlayerReader> open() const override;

private:
    const EditRenderer::Built m_built;
};
