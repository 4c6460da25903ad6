// The two byte blocks a script label shares with native code: its configuration (change flags and
// font sizes) and its layout settings. Scripts read these offsets from the published field lists,
// so the layouts must not change.
#pragma once

#include <cstddef>
#include <cstdint>

#include "math/PMColor.h"

namespace pellum2d {

struct LabelRendererConfig {
    // Change bits; the renderer writes 0 once it has handled them.
    static constexpr int32_t UPDATE_CONTENT = 1;
    static constexpr int32_t UPDATE_LAYOUT = 2;
    static constexpr int32_t UPDATE_EFFECT = 4;

    int32_t updateFlags;
    float fontSize;
    // The glyph atlas is built at max(fontSize, fontSizeRetina).
    float fontSizeRetina;
};

struct LabelLayoutInfo {
    float lineHeight;
    float outlineSize;
    float spaceX;
    float width;
    float height;
    float anchorX;
    float anchorY;
    float shadowX;
    float shadowY;
    // Negative: no shadow.
    int32_t shadowBlur;
    Color4B shadowColor;
    Color4B color;
    Color4B outlineColor;
    bool wrap;
    bool bold;
    bool italic;
    bool underline;
    // 0 top, 1 centre, 2 bottom.
    int8_t valign;
    // 0 left, 1 centre, 2 right.
    int8_t halign;
    // 0 none, 1 clamp, 2 shrink, 3 resize height.
    int8_t overflow;
};

static_assert(sizeof(LabelRendererConfig) == 12, "configuration block is 12 bytes");
static_assert(sizeof(LabelLayoutInfo) == 60, "layout block is 60 bytes");
static_assert(offsetof(LabelLayoutInfo, shadowBlur) == 36, "layout block offsets");
static_assert(offsetof(LabelLayoutInfo, shadowColor) == 40, "layout block offsets");
static_assert(offsetof(LabelLayoutInfo, wrap) == 52, "layout block offsets");
static_assert(offsetof(LabelLayoutInfo, overflow) == 58, "layout block offsets");

// The contents a fresh label's blocks start with: every change flag set, size 20, and a centred
// label with no shadow, outline, wrap or overflow handling.
void initLabelBlocks(LabelRendererConfig* cfg, LabelLayoutInfo* info);

} // namespace pellum2d
