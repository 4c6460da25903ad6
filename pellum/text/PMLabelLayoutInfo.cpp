// Default contents of a label's shared blocks.
#include "text/PMLabelLayoutInfo.h"

#include <cstring>

namespace pellum2d {

// Writes the starting values into whichever of the two blocks is given; a null block is skipped.
void initLabelBlocks(LabelRendererConfig* cfg, LabelLayoutInfo* info)
{
    if (cfg != nullptr) {
        cfg->updateFlags = -1;
        cfg->fontSize = 20.0f;
        cfg->fontSizeRetina = 0.0f;
    }
    if (info != nullptr) {
        std::memset(static_cast<void*>(info), 0, sizeof(*info));
        info->anchorX = 0.5f;
        info->anchorY = 0.5f;
        // Must follow the zeroing, because a blur of 0 already counts as a shadow.
        info->shadowBlur = -1;
        info->valign = 1;
        info->halign = 1;
    }
}

} // namespace pellum2d
