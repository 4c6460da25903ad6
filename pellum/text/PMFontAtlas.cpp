// Shelf packing of glyph bitmaps into atlas pages and lazy row uploads of the page textures.
#include "text/PMFontAtlas.h"

#include <algorithm>
#include <cstring>

#include "renderer/gfx/PMDeviceGraphics.h"
#include "renderer/gfx/PMTexture2D.h"

namespace pellum2d {

// The frame owns one reference to its texture. The move operations below hand it over and null the
// source's pointer, so a moved-from frame releases nothing here.
FontAtlasFrame::~FontAtlasFrame()
{
    if (_texture != nullptr) {
        _texture->release();
    }
}

FontAtlasFrame::FontAtlasFrame(FontAtlasFrame&& other) noexcept
    : _buffer(std::move(other._buffer)), _dirty(other._dirty), _dirtyRect(other._dirtyRect), _width(other._width),
      _height(other._height), _cursorY(other._cursorY), _cursorX(other._cursorX), _rowHeight(other._rowHeight),
      _pixelMode(other._pixelMode), _texture(other._texture)
{
    other._buffer.clear();
    other._texture = nullptr;
    other._dirty = false;
}

FontAtlasFrame& FontAtlasFrame::operator=(FontAtlasFrame&& other) noexcept
{
    if (this != &other) {
        if (_texture != nullptr) {
            _texture->release();
        }
        _buffer = std::move(other._buffer);
        _dirty = other._dirty;
        _dirtyRect = other._dirtyRect;
        _width = other._width;
        _height = other._height;
        _cursorY = other._cursorY;
        _cursorX = other._cursorX;
        _rowHeight = other._rowHeight;
        _pixelMode = other._pixelMode;
        _texture = other._texture;
        other._buffer.clear();
        other._texture = nullptr;
        other._dirty = false;
    }
    return *this;
}

// Starts an empty page and returns its texture. prepareLetter calls this right after moving the
// full page away, so the frame holds no texture then and getTexture creates one from the zeroed
// buffer, which leaves nothing to mark as dirty.
renderer::Texture2D* FontAtlasFrame::reinit(PixelMode mode, int width, int height)
{
    _width = width;
    _height = height;
    _pixelMode = mode;
    _cursorX = 2;
    _cursorY = 2;
    _rowHeight = 0;
    _buffer.assign(static_cast<size_t>(width) * height * PixelModeSize(mode), 0);
    _dirty = false;
    return getTexture();
}

renderer::Texture2D* FontAtlasFrame::getTexture()
{
    const int bpp = PixelModeSize(_pixelMode);
    if (_texture == nullptr) {
        auto* texture = new renderer::Texture2D();
        renderer::Texture::Options options;
        options.images.push_back({_buffer.data(), _buffer.size()});
        options.width = static_cast<uint16_t>(_width);
        options.height = static_cast<uint16_t>(_height);
        options.glInternalFormat = GL_ALPHA;
        options.glFormat = GL_ALPHA;
        options.glType = GL_UNSIGNED_BYTE;
        options.bpp = static_cast<uint8_t>(8 * bpp);
        options.wrapS = GL_CLAMP_TO_EDGE;
        options.wrapT = GL_CLAMP_TO_EDGE;
        options.minFilter = renderer::Texture::LINEAR;
        options.magFilter = renderer::Texture::LINEAR;
        options.mipFilter = renderer::Texture::NONE;
        options.hasMipmap = false;
        options.anisotropy = 1;
        texture->init(renderer::DeviceGraphics::getInstance(), options);
        _texture = texture;
        // The whole buffer went up with the texture.
        _dirty = false;
    }
    if (_dirty) {
        // Whole rows are sent even when the dirty rectangle is narrower: full rows lie back to
        // back in the buffer, so one pointer and one length describe them. Rows 2 to 21 of a
        // 1024-wide one-byte page start at byte 2048 and take 20480 bytes.
        const int y = static_cast<int>(_dirtyRect.origin.y);
        const int h = static_cast<int>(_dirtyRect.size.height);
        renderer::Texture::SubImageOption sub;
        sub.x = 0;
        sub.y = static_cast<uint16_t>(y);
        sub.width = static_cast<uint16_t>(_width);
        sub.height = static_cast<uint16_t>(h);
        sub.level = 0;
        sub.data = _buffer.data() + static_cast<size_t>(y) * _width * bpp;
        sub.length = static_cast<uint32_t>(static_cast<size_t>(h) * _width * bpp);
        sub.flipY = false;
        sub.premultiplyAlpha = false;
        _texture->updateSubImage(sub);
    }
    _dirty = false;
    return _texture;
}

// Tests the current row first, then a new one. It is a step of placing a glyph rather than a plain
// query: on success it may have moved the cursor, and append writes at the position it leaves.
bool FontAtlasFrame::hasSpace(int width, int height)
{
    if (width + 2 <= _width - _cursorX && height + 2 <= _height - _cursorY) {
        return true;
    }
    if (width + 2 > _width) {
        return false;
    }
    // The next row begins below the tallest glyph of this one, plus the gap. With the cursor at 2
    // and a row height of 30, rowStart is 32 and the new row is at 34.
    const int rowStart = _cursorY + _rowHeight;
    if (height + 2 > _height - rowStart) {
        return false;
    }
    _cursorY = rowStart + 2;
    _cursorX = 2;
    _rowHeight = 0;
    return true;
}

bool FontAtlasFrame::append(int width, int height, const std::vector<uint8_t>& pixels, Rect& placed)
{
    if (!hasSpace(width, height)) {
        return true;
    }
    const size_t bpp = static_cast<size_t>(PixelModeSize(_pixelMode));
    const size_t rowBytes = static_cast<size_t>(width) * bpp;
    if (pixels.size() >= rowBytes * height) {
        for (int r = 0; r < height; ++r) {
            std::memcpy(_buffer.data() + (static_cast<size_t>(_cursorY + r) * _width + _cursorX) * bpp,
                        pixels.data() + r * rowBytes, rowBytes);
        }
    }
    const Rect written(static_cast<float>(_cursorX), static_cast<float>(_cursorY), static_cast<float>(width),
                       static_cast<float>(height));
    if (_dirty) {
        _dirtyRect.merge(written);
    } else {
        _dirty = true;
        _dirtyRect = written;
    }
    placed = written;
    _cursorX += width + 2;
    _rowHeight = std::max(_rowHeight, height);
    return false;
}

FontAtlas::FontAtlas(PixelMode mode, int width, int height, bool useSDF)
    : _width(width), _height(height), _pixelMode(mode), _useSDF(useSDF)
{
}

FontAtlas::~FontAtlas() = default;

bool FontAtlas::init()
{
    _currentFrame.reinit(_pixelMode, _width, _height);
    _letterDefinitions.clear();
    _refused.clear();
    return true;
}

// Loads letters ahead of use. One that is refused does not stop the rest, and the result is true
// either way; getOrLoad tells whether a given letter exists.
bool FontAtlas::prepareLetters(const std::u32string& text, FontFreeType* font)
{
    for (char32_t c : text) {
        getOrLoad(static_cast<unsigned long>(c), font);
    }
    return true;
}

// Looks for the code itself, then for the shared missing-glyph entry, then among the refusals, and
// only then renders. The returned pointer survives later insertions, since an unordered_map keeps
// its elements in place when it grows, but init clears the map and ends it.
FontLetterDefinition* FontAtlas::getOrLoad(unsigned long code, FontFreeType* font)
{
    auto it = _letterDefinitions.find(code);
    if (it != _letterDefinitions.end()) {
        return &it->second;
    }
    if (font == nullptr) {
        return nullptr;
    }
    // Every character the font has no glyph for shows the same missing-glyph box: it is
    // rendered and packed once.
    const uint64_t key = font->hasGlyph(code) ? code : MISSING_GLYPH;
    if (key != code) {
        it = _letterDefinitions.find(key);
        if (it != _letterDefinitions.end()) {
            return &it->second;
        }
    }
    if (_refused.count(key) != 0) {
        return nullptr;
    }
    // An empty page takes a glyph with 2 pixels of room on each side.
    std::shared_ptr<GlyphBitmap> bitmap = font->getGlyphBitmap(code, _useSDF, _width - 4, _height - 4);
    // The refusal is stored under the key, not the code, so once the missing-glyph box is refused,
    // other characters the font lacks are turned away without rendering.
    if (!bitmap || !prepareLetter(key, bitmap)) {
        _refused.insert(key);
        return nullptr;
    }
    return &_letterDefinitions.find(key)->second;
}

bool FontAtlas::prepareLetter(unsigned long code, const std::shared_ptr<GlyphBitmap>& bitmap)
{
    if (_letterDefinitions.count(code) != 0) {
        return true;
    }
    const int w = bitmap->getWidth();
    const int h = bitmap->getHeight();
    // A bitmap of another pixel size would be copied with the wrong stride, and one that no empty
    // page can hold would open pages without end: both are refused like a missing glyph.
    if (bitmap->getPixelMode() != _pixelMode || w < 0 || h < 0 || w + 4 > _width || h + 4 > _height ||
        bitmap->getPixels().size() < static_cast<size_t>(w) * h * PixelModeSize(_pixelMode)) {
        return false;
    }
    Rect placed;
    // True from append means the page is full. It is stored as finished and the count rises before
    // the letter is defined, so addLetterDef records the new page. The size check above guarantees
    // that a fresh page takes the glyph, so the loop opens at most one.
    while (_currentFrame.append(w, h, bitmap->getPixels(), placed)) {
        _frames.push_back(std::move(_currentFrame));
        ++_frameCount;
        _currentFrame.reinit(_pixelMode, _width, _height);
    }
    addLetterDef(code, bitmap, placed);
    return true;
}

void FontAtlas::addLetterDef(unsigned long code, const std::shared_ptr<GlyphBitmap>& bitmap, const Rect& placed)
{
    const float W = static_cast<float>(_width);
    const float H = static_cast<float>(_height);
    FontLetterDefinition& def = _letterDefinitions[code];
    // The quad reaches half a pixel beyond the glyph on each side, into the blank gap, so linear
    // filtering can fade its border. A glyph 20 pixels wide at x = 2 spans 1.5 to 22.5, while its
    // right neighbour, placed at 24, starts at 23.5.
    def.texU = (placed.origin.x - 0.5f) / W;
    def.texV = (placed.origin.y - 0.5f) / H;
    def.texWidth = (placed.size.width + 1) / W;
    def.texHeight = (placed.size.height + 1) / H;
    def.rect = bitmap->getRect();
    def.pageIndex = _frameCount;
    def.xAdvance = static_cast<float>(bitmap->getXAdvance());
    def.padding = bitmap->getPadding();
    def.valid = true;
}

// Do not keep the pointer across getOrLoad: a new page may reallocate _frames, and _currentFrame
// then stands for that new page instead of the one asked for.
FontAtlasFrame* FontAtlas::frameAt(int index)
{
    if (index == _frameCount) {
        return &_currentFrame;
    }
    return &_frames.at(static_cast<size_t>(index));
}

} // namespace pellum2d
