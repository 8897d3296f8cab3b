#pragma once

#include "kit/Rect.h"

class OverlayPanel;

// The white dashed frame just outside the area being recorded. The recorder orders its panel
// out when the recording ends or a start is abandoned.
class AreaOutline {
public:
    // The frame lies in the band this far outside the area.
    static constexpr double kGrowth = 4;

    static AreaOutline& shared();

    OverlayPanel* panel() const { return m_panel; }

    // area: global points.
    void show(const Rect& area);

private:
    AreaOutline() = default;

    OverlayPanel* m_panel = nullptr;
};
