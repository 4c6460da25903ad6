// A label's text laid out in rows of glyph quads from its shared glyph atlas: line breaks,
// wrapping, kerning, alignment, the four overflow modes and the underline. Runs when the text or
// the layout changes, never per frame; fillAssembler turns the rows into draw data.
#pragma once

#include <memory>
#include <string>

#include "text/PMTextRowSpace.h"

namespace pellum2d {

namespace renderer {
class CustomAssembler;
class EffectVariant;
} // namespace renderer

struct LabelLayoutInfo;
class LabelRenderer;
class TTFLabelAtlas;
class TextRenderGroup;

class LabelLayout {
public:
    explicit LabelLayout(LabelRenderer* renderer);
    virtual ~LabelLayout();
    LabelLayout(const LabelLayout&) = delete;
    LabelLayout& operator=(const LabelLayout&) = delete;

    // False when the font cannot be loaded; the layout then draws nothing.
    bool init(const std::string& fontPath, const std::string& text, float fontSize, float fontSizeRetina,
              LabelLayoutInfo* info);
    void setString(const std::string& text, bool forceUpdate);
    bool updateContent();
    // Resets the assembler and fills it with one input assembler per atlas page (shadow ones first).
    void fillAssembler(renderer::CustomAssembler* assembler, renderer::EffectVariant* effect);

    bool isInitialised() const { return _initialised; }
    const TextSpaceArray& getRows() const { return _rows; }
    float getGlyphScale() const { return _glyphScale; }
    float getShrinkScale() const { return _shrinkScale; }
    const std::shared_ptr<TTFLabelAtlas>& getAtlas() const { return _atlas; }

private:
    void resizeNode(float width, float height);

    std::string _text;
    std::u32string _codepoints;
    std::string _fontPath;
    float _labelFontSize = 0;
    float _atlasRequestSize = 0;
    float _glyphScale = 1;
    float _shrinkScale = 1;
    LabelLayoutInfo* _info = nullptr;
    std::shared_ptr<TTFLabelAtlas> _atlas;
    bool _kerningEnabled = true;
    bool _initialised = false;
    TextSpaceArray _rows;
    std::shared_ptr<TextRenderGroup> _groups;
    std::shared_ptr<TextRenderGroup> _shadowGroups;
    LabelRenderer* _renderer = nullptr;
};

} // namespace pellum2d
