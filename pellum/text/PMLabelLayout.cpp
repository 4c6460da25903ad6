// Label layout: rows from line feeds and wrapping, row and block placement per alignment and
// overflow mode, underline, clipping, shrinking and the node's content size.
#include "text/PMLabelLayout.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/PMStringUtils.h"
#include "text/PMLabelLayoutInfo.h"
#include "text/PMLabelRenderer.h"
#include "text/PMTTFLabelAtlasCache.h"
#include "text/PMTextRenderGroup.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/gfx/PMTexture2D.h"
#include "renderer/renderer/PMTechnique.h"
#include "renderer/scene/PMCustomAssembler.h"

namespace pellum2d {

namespace {

// Turns a label's text into positioned glyph quads and then into draw data. init loads the atlas
// and, like setString, decodes the text and runs updateContent, which breaks it into rows, aligns
// each row, shifts the whole block to the anchor and stores the result in _rows. fillAssembler
// then applies the row offsets and the shrink scale and writes the quads out, shadow before text.
// It changes the stored quads as it goes, so each fill needs a fresh updateContent before it.
// Settings are read through _info at each step, so that block must outlive the layout.
enum Overflow : int8_t { NONE = 0, CLAMP = 1, SHRINK = 2, RESIZE_HEIGHT = 3 };

Rect scaled(const Rect& r, float s)
{
    return Rect(r.origin.x * s, r.origin.y * s, r.size.width * s, r.size.height * s);
}

// Box sizes are whole numbers (toward zero); trunc keeps values past int's range defined.
float truncated(float v)
{
    return std::trunc(v);
}

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// The text's code points. What is not UTF-8 becomes U+FFFD, one for each broken character: a
// lone surrogate from script arrives as the three bytes that would encode it, and a stray byte
// stands for itself.
std::u32string toCodepoints(const std::string& text)
{
    std::u32string out;
    // Well-formed text takes this one call; the slower walk below runs only when some part of the
    // string fails to convert.
    if (StringUtils::UTF8ToUTF32(text, out)) {
        return out;
    }
    // A failed conversion may have left part of the text in out, and the walk starts again from
    // the first byte.
    out.clear();
    const auto* p = reinterpret_cast<const UTF8*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const int length = getNumBytesForUTF8(*p);
        // The legality check also fails when the sequence would run past end, so a character cut
        // off at the end of the string is not read beyond it.
        if (length <= 4 && isLegalUTF8Sequence(p, end)) {
            const UTF8* from = p;
            UTF32 code = 0;
            UTF32* target = &code;
            ConvertUTF8toUTF32(&from, p + length, &target, target + 1, strictConversion);
            out.push_back(code);
            p += length;
            continue;
        }
        // An encoded surrogate: lead 0xED, then 0xA0 to 0xBF, then a continuation byte.
        const bool surrogate = *p == 0xED && end - p >= 3 && (p[1] & 0xE0) == 0xA0 && (p[2] & 0xC0) == 0x80;
        out.push_back(REPLACEMENT_CHARACTER);
        // The step matches the one replacement just pushed: the bytes 41 ED A0 80 FF 42 give 'A',
        // U+FFFD for the three surrogate bytes, U+FFFD for FF, then 'B'.
        p += surrogate ? 3 : 1;
    }
    return out;
}

} // namespace

LabelLayout::LabelLayout(LabelRenderer* renderer) : _renderer(renderer) {}

LabelLayout::~LabelLayout() = default;

bool LabelLayout::init(const std::string& fontPath, const std::string& text, float fontSize, float fontSizeRetina,
                       LabelLayoutInfo* info)
{
    // Set before the load, so it holds even when the font fails. updateContent and fillAssembler
    // then find no atlas or groups and return early.
    _initialised = true;
    _info = info;
    _atlasRequestSize = std::max(fontSize, fontSizeRetina);
    _atlas = TTFLabelAtlasCache::getInstance()->load(fontPath, _atlasRequestSize, info);
    if (!_atlas) {
        return false;
    }
    // Glyph metrics are in atlas pixels and this brings them to label units. An atlas at size 40
    // for a label of size 20 gives 0.5, so an advance of 24 becomes 12.
    _glyphScale = fontSize / _atlas->_fontSize;
    _groups = std::make_shared<TextRenderGroup>();
    // The shadow groups are made only here, so a shadow switched on later in the shared block
    // needs a new layout, not just a content update.
    if (info != nullptr && info->shadowBlur >= 0) {
        _shadowGroups = std::make_shared<TextRenderGroup>();
    }
    _text = text;
    _fontPath = fontPath;
    _labelFontSize = fontSize;
    _codepoints = toCodepoints(text);
    _rows = TextSpaceArray();
    updateContent();
    return true;
}

void LabelLayout::setString(const std::string& text, bool forceUpdate)
{
    if (text == _text) {
        // The text is unchanged but the settings behind _info may not be, so a forced update lays
        // out the same code points again.
        if (forceUpdate) {
            updateContent();
        }
        return;
    }
    _text = text;
    _codepoints = toCodepoints(text);
    updateContent();
}

bool LabelLayout::updateContent()
{
    if (!_atlas || _info == nullptr) {
        return false;
    }
    const LabelLayoutInfo& info = *_info;
    const float s = _glyphScale;
    const float W = truncated(info.width);
    const float H = truncated(info.height);
    const float aX = info.anchorX;
    const float aY = info.anchorY;
    const float LH = info.lineHeight;
    // In the other cases, shrink among them, rows end only at line feeds.
    const bool wrapping = info.overflow == RESIZE_HEIGHT || (info.overflow == CLAMP && info.wrap);

    FontAtlas* fontAtlas = _atlas->_fontAtlas.get();
    FontFreeType* ttf = _atlas->_ttf.get();
    std::unique_ptr<std::vector<int>> kerning;
    if (_kerningEnabled) {
        kerning = ttf->getHorizontalKerningForUTF32Text(_codepoints);
    }
    fontAtlas->prepareLetters(_codepoints, ttf);

    TextSpaceArray list;
    TextRowSpace row;
    float pen = 0;
    for (size_t i = 0; i < _codepoints.size(); ++i) {
        const char32_t c = _codepoints[i];
        // A carriage return moves the pen back without ending the row, so CR LF makes one break,
        // at the line feed.
        if (c == 13) {
            pen = 0;
            continue;
        }
        if (c == 10) {
            list.addSpace(row);
            pen = 0;
            continue;
        }
        const FontLetterDefinition* g = fontAtlas->getOrLoad(c, ttf);
        if (g == nullptr) {
            continue;
        }
        const Rect r = scaled(g->rect, s);
        if (kerning) {
            // Entry i is the kerning between this character and the one before it, so it has to
            // move the pen before the glyph is placed.
            pen += s * static_cast<float>((*kerning)[i]);
        }
        const float pad = static_cast<float>(g->padding) * s;
        float x = pen - pad + r.origin.x;
        // The glyph rect has y growing downward from the baseline, while rows have y growing
        // upward, so the quad's lower edge is the negated bottom of the rect. Without padding, a
        // rect at y -10 with height 12 gives -2: the glyph reaches 2 below the baseline.
        const float y = pad - (r.origin.y + r.size.height);
        if (wrapping) {
            // Measures the row as if this glyph were already in it. With W 100, a row spanning 0
            // to 90 and a glyph of width 15 at x 88 give 103, so the glyph starts the next row.
            // The break falls between any two characters, not at spaces.
            const float rowWidth = row.hasGlyphs()
                                       ? std::max(row._maxX, x + r.size.width) - std::min(row._minX, x)
                                       : r.size.width;
            if (rowWidth > W) {
                list.addSpace(row);
                pen = 0;
                // Placed again from a pen at 0, which also drops the kerning with the last glyph
                // of the row before.
                x = -pad + r.origin.x;
            }
        }
        row.fillRect(g->pageIndex, Rect(x, y, r.size.width, r.size.height),
                     Rect(g->texU, g->texV, g->texWidth, g->texHeight));
        // spaceX is already in label units, so the glyph scale applies to the advance alone.
        pen += g->xAdvance * s + info.spaceX;
    }
    list.addSpace(row);
    const float maxW = list._widest;

    // A font without '_' has no underline (its missing-glyph box would stand in for one).
    if (info.underline && !list._rows.empty() && ttf->hasGlyph('_')) {
        const FontLetterDefinition* u = fontAtlas->getOrLoad('_', ttf);
        if (u != nullptr) {
            const Rect ur = scaled(u->rect, s);
            const float uw = ur.size.width;
            const float pu = static_cast<float>(u->padding) * s;
            const float tu = u->texU, tv = u->texV, tw = u->texWidth, th = u->texHeight;
            for (TextRowSpace& line : list._rows) {
                // A row without glyphs has no horizontal extent to underline.
                if (!line.hasGlyphs()) {
                    continue;
                }
                const float rowW = line._maxX - line._minX;
                // The '_' glyph is cut into a left end, a middle and a right end, so that only the
                // middle stretches. With uw 10 and a row 100 wide, the ends stay 3 wide each and
                // the middle covers 94. The texture is split in the same 0.3, 0.4, 0.3 shares.
                const Rect base(line._minX - pu, pu - (ur.origin.y + ur.size.height), rowW, ur.size.height);
                line.fillRect(u->pageIndex, Rect(base.origin.x, base.origin.y, 0.3f * uw, base.size.height),
                              Rect(tu, tv, 0.3f * tw, th));
                line.fillRect(u->pageIndex,
                              Rect(base.origin.x + 0.3f * uw, base.origin.y, rowW - 0.6f * uw, base.size.height),
                              Rect(tu + 0.3f * tw, tv, 0.4f * tw, th));
                line.fillRect(u->pageIndex,
                              Rect(base.origin.x + rowW - 0.3f * uw, base.origin.y, 0.3f * uw, base.size.height),
                              Rect(tu + 0.70000005f * tw, tv, 0.3f * tw, th));
            }
        }
    }

    // Rows: each centred on its own glyph box at its alignment and line.
    const float rowCount = static_cast<float>(list._rows.size());
    const float totalH = LH * rowCount;
    Rect bounds(0, 0, 0, 0);
    for (size_t j = 0; j < list._rows.size(); ++j) {
        TextRowSpace& line = list._rows[j];
        // A row without glyphs gets no offset, but j and rowCount still count it, so a blank line
        // keeps its height.
        if (!line.hasGlyphs()) {
            continue;
        }
        const float rowW = line._maxX - line._minX;
        float tx;
        // tx is where the row's centre goes. For left alignment, half the row's width puts its
        // left edge at -aX * maxW whatever its length. Only the rows' positions relative to each
        // other matter for the four overflow modes, since the switch below moves the block as a
        // whole.
        if (info.halign == 1) {
            tx = (0.5f - aX) * W;
        } else if (info.halign == 0) {
            tx = rowW / 2 - aX * maxW;
        } else {
            tx = (1 - aX) * maxW - rowW / 2;
        }
        // Rows run downward from the first. Three rows with a line height of 20 and aY 0.5 are
        // centred at 20, 0 and -20.
        const float ty = (1 - aY) * (totalH - LH) - static_cast<float>(j) * LH;
        line._offset.x += tx - (line._minX + line._maxX) / 2;
        line._offset.y += ty - (line._minY + line._maxY) / 2;
        bounds.merge(Rect(line._minX + line._offset.x, line._minY + line._offset.y, rowW, line._maxY - line._minY));
    }
    const float bx = bounds.origin.x, by = bounds.origin.y, bw = bounds.size.width, bh = bounds.size.height;
    const Vec2 centre(bx + bw / 2, by + bh / 2);

    switch (info.overflow) {
    case NONE:
    case CLAMP:
    case RESIZE_HEIGHT: {
        // Without overflow handling the text's own bounds serve as the box; otherwise it is the
        // label's. With W 100, aX 0.5, left alignment and a block 60 wide, tx is 30 - 50 = -20, so
        // the block spans -50 to 10 and touches the box's left edge.
        const float BW = info.overflow == NONE ? bw : W;
        const float BH = info.overflow == NONE ? bh : H;
        float tx;
        switch (info.halign) {
        case 0: tx = bw / 2 - aX * BW; break;
        case 1: tx = (0.5f - aX) * BW; break;
        case 2: tx = (1 - aX) * BW - bw / 2; break;
        default: tx = bw; break;
        }
        float ty;
        switch (info.valign) {
        case 2: ty = bh / 2 - aY * BH; break;
        case 1: ty = (0.5f - aY) * H; break;
        default: ty = (1 - aY) * BH - bh / 2; break;
        }
        for (TextRowSpace& line : list._rows) {
            line._offset.x += tx - centre.x;
            line._offset.y += ty - centre.y;
        }
        if (info.overflow == CLAMP) {
            // The box is relative to the anchor, as the row offsets now are, so clipping has to
            // wait until the block has been moved.
            const Rect box(-aX * W, -aY * H, W, H);
            for (TextRowSpace& line : list._rows) {
                line.clip(box);
            }
        }
        break;
    }
    case SHRINK: {
        bool hasGlyphs = false;
        for (const TextRowSpace& line : list._rows) hasGlyphs = hasGlyphs || line.hasGlyphs();
        float k = 1;
        if (hasGlyphs) {
            // The tighter direction decides, and starting from 1 means text is never enlarged. A
            // block of 200 x 50 in a box of 100 x 100 gives min(1, 0.5, 2) = 0.5.
            if (bw > 0) k = std::min(k, W / bw);
            if (bh > 0) k = std::min(k, H / bh);
        }
        _shrinkScale = k;
        float tx;
        switch (info.halign) {
        case 0: tx = bw * k / 2 - aX * W; break;
        case 2: tx = (1 - aX) * W - bw * k / 2; break;
        default: tx = (0.5f - aX) * W; break;
        }
        float ty;
        switch (info.valign) {
        case 2: ty = bh * k / 2 - aY * H; break;
        case 1: ty = (0.5f - aY) * H; break;
        case 0: ty = (1 - aY) * H - bh * k / 2; break;
        default: ty = bw; break;
        }
        // A box of no size shrinks the text to nothing; dividing by that would only make NaNs.
        const float divisor = k > 0 ? k : 1;
        // fillAssembler multiplies the offsets by k later, so the target is divided by k here.
        // With k 0.5 and tx 50, the block is centred at 100 now and lands on 50 when drawn.
        for (TextRowSpace& line : list._rows) {
            line._offset.x += tx / divisor - centre.x;
            line._offset.y += ty / divisor - centre.y;
        }
        break;
    }
    default:
        break;
    }

    // The rows are in place before script runs: the node's handler may do anything.
    const float width = info.overflow == NONE ? maxW : W;
    // Clamp and shrink fit the text to the node's size and leave that size alone. Resize height
    // keeps the width W and asks for the height of all rows.
    const bool resize = info.overflow == NONE || info.overflow == RESIZE_HEIGHT;
    _rows = std::move(list);
    if (resize) {
        resizeNode(width, totalH);
    }
    return true;
}

void LabelLayout::fillAssembler(renderer::CustomAssembler* assembler, renderer::EffectVariant* effect)
{
    if (assembler == nullptr) {
        return;
    }
    assembler->reset();
    // init makes _groups only after the atlas has loaded, so this check also covers the use of
    // _atlas below. The assembler has been reset by now, so nothing stale stays in it.
    if (!_groups || _info == nullptr || effect == nullptr) {
        return;
    }
    _groups->reset();
    if (_rows._rows.empty()) {
        return;
    }
    if (_shadowGroups) {
        _shadowGroups->reset();
    }
    assembler->setUseModel(true);

    const LabelLayoutInfo& info = *_info;
    const float k = _shrinkScale;
    const bool italic = info.italic;
    FontAtlas* atlas = _atlas->_fontAtlas.get();
    auto pageTexture = [atlas](int pageIndex) -> renderer::Texture* {
        return atlas->frameAt(pageIndex)->getTexture();
    };
    // The outline settings of the slots [from, to): the colour only when there is an outline.
    auto setOutline = [&](int from, int to, const Color4B& outlineColor) {
        using Parameter = renderer::Technique::Parameter;
        const float size[1] = {info.outlineSize};
        const float color[4] = {outlineColor.r / 255.0f, outlineColor.g / 255.0f, outlineColor.b / 255.0f,
                                outlineColor.a / 255.0f};
        for (int i = from; i < to; ++i) {
            renderer::EffectVariant* slotEffect = assembler->getEffect(static_cast<size_t>(i));
            if (slotEffect == nullptr) continue;
            if (info.outlineSize > 0) {
                slotEffect->setProperty("outlineColor", Parameter("outlineColor", Parameter::Type::COLOR4, color, 1),
                                        -1);
            }
            slotEffect->setProperty("outlineSize", Parameter("outlineSize", Parameter::Type::FLOAT, size, 1), -1);
        }
    };

    int n = 0;
    if (_shadowGroups && info.shadowBlur >= 0) {
        for (const TextRowSpace& row : _rows._rows) {
            if (row._culled || !row.hasGlyphs()) continue;
            for (const TextRowSpace::GlyphBlock& block : row._glyphs) {
                if (block.clipped) continue;
                // The shadow offset is added before scaling and so shrinks with the text: a
                // shadowX of 4 at k 0.5 moves the shadow by 2.
                const Rect quad((info.shadowX + block.quad.origin.x + row._offset.x) * k,
                                (info.shadowY + block.quad.origin.y + row._offset.y) * k, block.quad.size.width * k,
                                block.quad.size.height * k);
                _shadowGroups->addRect(pageTexture(block.pageIndex), quad, block.texRect, info.shadowColor, italic);
            }
        }
        // fill returns the slot after its last one. The text groups start there, which keeps the
        // shadow in the earlier slots.
        n = _shadowGroups->fill(assembler, 0, this, effect);
        setOutline(0, n, info.shadowColor);
    }

    for (TextRowSpace& row : _rows._rows) {
        if (row._culled || !row.hasGlyphs()) continue;
        for (TextRowSpace::GlyphBlock& block : row._glyphs) {
            if (block.clipped) continue;
            // Overwriting the stored quad is why the shadow pass comes first: it needs the
            // unshifted positions. With x 10, offset -30 and k 0.5 the quad goes to -10; a second
            // pass over the same rows would move it to -20.
            block.quad = Rect((block.quad.origin.x + row._offset.x) * k, (block.quad.origin.y + row._offset.y) * k,
                              block.quad.size.width * k, block.quad.size.height * k);
            _groups->addRect(pageTexture(block.pageIndex), block.quad, block.texRect, info.color, italic);
        }
    }
    const int m = _groups->fill(assembler, n, this, effect);
    setOutline(n, m, info.outlineColor);
}

void LabelLayout::resizeNode(float width, float height)
{
    if (_renderer == nullptr) {
        return;
    }
    _renderer->setNodeContentSize(width, height);
}

} // namespace pellum2d
