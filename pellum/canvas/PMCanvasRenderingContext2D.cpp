// The canvas state the scripts see (style strings, size, the hand-over) in front of the
// platform drawing object.
#include "canvas/PMCanvasRenderingContext2D.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <regex>

#include "base/PMStringUtils.h"
#include "canvas/CSSColorParser.h"
#include "canvas/linux/PMCanvasRenderingContext2DImpl.h"

namespace pellum2d {

namespace {

// The float size truncated toward zero; values outside int (and NaN) cannot be truncated, and
// are brought to the nearest end first.
int truncateSize(float v) {
    // The negated test also catches NaN, so it becomes 0 along with negative sizes; 100.7 becomes
    // 100.
    if (!(v > 0.0f)) {
        return 0;
    }
    // INT_MAX has no exact float and rounds up to 2147483648, one more than int holds. Hence >=
    // here: a v equal to that float must not reach the cast.
    if (v >= static_cast<float>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(v);
}

// The regular-expression engine recurses per character; font strings are short, and longer
// ones are not read at all rather than risk the stack.
constexpr size_t kMaxFontStringLength = 1024;

} // namespace

CanvasGradient::CanvasGradient() {
    printf("CanvasGradient constructor: %p\n", static_cast<void*>(this));
}

CanvasGradient::~CanvasGradient() {
    printf("CanvasGradient destructor: %p\n", static_cast<void*>(this));
}

void CanvasGradient::addColorStop(float offset, const std::string& color) {
    printf("CanvasGradient::addColorStop: %p\n", static_cast<void*>(this));
}

// Works on whole four-byte pixels with alpha last; one to three leftover bytes at the end are not
// touched. A colour byte 64 under alpha 128 gives 127.5 and is cut to 127.
void unMultiplyAlpha(unsigned char* bytes, ssize_t length) {
    for (ssize_t i = 0; i + 3 < length; i += 4) {
        const unsigned char alpha = bytes[i + 3];
        // Avoids dividing by zero; a fully transparent pixel has no colour to recover.
        if (alpha == 0) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            float v = static_cast<float>(bytes[i + c]) / static_cast<float>(alpha) * 255.0f;
            // A colour byte above its alpha would overflow a byte: 200 under alpha 100 gives 510,
            // held at 255.
            bytes[i + c] = v > 255.0f ? 255 : static_cast<unsigned char>(v);
        }
    }
}

CanvasRenderingContext2D::CanvasRenderingContext2D(float width, float height) : _width(width), _height(height) {
    _impl = new CanvasRenderingContext2DImpl();
    recreateBuffer();
}

// Gives up the object the constructor made, through release() and not delete. Copying is disabled
// in the class because two contexts holding one _impl would both release it.
CanvasRenderingContext2D::~CanvasRenderingContext2D() {
    _impl->release();
}

void CanvasRenderingContext2D::recreateBuffer() {
    _impl->recreateBufferWithWidth(truncateSize(_width), truncateSize(_height));
}

void CanvasRenderingContext2D::recreateBufferIfNeeded() {
    if (_isBufferSizeDirty) {
        // Cleared before the hand-over, because the callback may draw on this canvas and come back
        // here; with the flag still set, that nested call would create the bitmap again.
        _isBufferSizeDirty = false;
        recreateBuffer();
        notifyBufferUpdated();
    }
}

void CanvasRenderingContext2D::notifyBufferUpdated() {
    if (!_canvasBufferUpdatedCB) {
        return;
    }
    // The callback may draw or resize this canvas, which asks for another hand-over. Done at
    // once, that one would run the callback inside itself, which may ask again, copying the whole
    // bitmap at every level: it is done after the running one returns instead, once for all that
    // were asked for meanwhile. What the callback of that repeated hand-over asks for is dropped,
    // so that a callback that always asks cannot keep the drawing call from returning.
    if (_handOverState != HandOver::Idle) {
        // In the Asked state neither branch applies: one repeated hand-over already covers further
        // requests, since it copies the bitmap as it is by then.
        if (_handOverState == HandOver::Running) {
            _handOverState = HandOver::Asked;
        } else if (_handOverState == HandOver::Repeating) {
            fprintf(stderr, "CanvasRenderingContext2D: a hand-over asked for by the callback of a repeated hand-over is dropped\n");
            fflush(stderr);
        }
        return;
    }
    _handOverState = HandOver::Running;
    handOver();
    // The callback may have cleared itself during the first run, and calling an empty
    // std::function throws. When a callback draws once each time it runs, the states go Running,
    // Asked, Repeating, Idle, and the drawing request made during the repeat is the one dropped.
    if (_handOverState == HandOver::Asked && _canvasBufferUpdatedCB) {
        _handOverState = HandOver::Repeating;
        handOver();
    }
    _handOverState = HandOver::Idle;
}

// The caller must have checked that a callback is set. The callback runs synchronously, so the
// drawing call that led here returns only after it does.
void CanvasRenderingContext2D::handOver() {
    // One copy of the bitmap a hand-over, converted as it is copied.
    Data data = _impl->copyPixels(!_premultiply);
    // A copy: the callback may replace or clear itself while it runs.
    CanvasBufferUpdatedCallback callback = _canvasBufferUpdatedCB;
    callback(data);
}

// Only the success of the conversion matters; the converted text is thrown away and the drawing
// object gets the original bytes. The operation name serves the log line alone.
bool CanvasRenderingContext2D::isDrawableText(const std::string& text, const char* operation) const {
    std::u32string converted;
    if (StringUtils::UTF8ToUTF32(text, converted)) {
        return true;
    }
    fprintf(stderr, "CanvasRenderingContext2D::%s failed to convert text to UTF8\n  text:\"%s\"", operation,
            text.c_str());
    fflush(stderr);
    return false;
}

// Does not notify after clearing, unlike fillRect: the cleared pixels reach the callback with the
// next operation that hands over.
void CanvasRenderingContext2D::clearRect(float x, float y, float width, float height) {
    recreateBufferIfNeeded();
    _impl->clearRect(x, y, width, height);
}

void CanvasRenderingContext2D::fillRect(float x, float y, float width, float height) {
    // A pending size change has to be applied before drawing, since a new bitmap made afterwards
    // would lose the rectangle. The hand-over comes last so that its copy contains it.
    recreateBufferIfNeeded();
    _impl->fillRect(x, y, width, height);
    notifyBufferUpdated();
}

void CanvasRenderingContext2D::fillText(const std::string& text, float x, float y, float maxWidth) {
    // Empty or badly encoded text leaves before the bitmap is touched, so it causes no hand-over
    // either.
    if (text.empty() || !isDrawableText(text, "fillText")) {
        return;
    }
    recreateBufferIfNeeded();
    _impl->fillText(text, x, y, maxWidth);
    notifyBufferUpdated();
}

void CanvasRenderingContext2D::strokeText(const std::string& text, float x, float y, float maxWidth) {
    if (text.empty() || !isDrawableText(text, "strokeText")) {
        return;
    }
    recreateBufferIfNeeded();
    _impl->strokeText(text, x, y, maxWidth);
    notifyBufferUpdated();
}

// Unlike the drawing calls, this does not refuse badly encoded text: it measures what UTF8LooseFix
// makes of it, so the script still gets a size. The bitmap is not involved and nothing is handed
// over.
Size CanvasRenderingContext2D::measureText(const std::string& text) {
    std::u32string converted;
    if (StringUtils::UTF8ToUTF32(text, converted)) {
        return _impl->measureText(text);
    }
    std::string fixed;
    StringUtils::UTF8LooseFix(text, fixed);
    return _impl->measureText(fixed);
}

CanvasGradient* CanvasRenderingContext2D::createLinearGradient(float x0, float y0, float x1, float y1) {
    return nullptr;
}

void CanvasRenderingContext2D::save() {
    _impl->saveContext();
}

void CanvasRenderingContext2D::restore() {
    _impl->restoreContext();
}

void CanvasRenderingContext2D::beginPath() {
    _impl->beginPath();
}

void CanvasRenderingContext2D::closePath() {}

void CanvasRenderingContext2D::moveTo(float x, float y) {
    _impl->moveTo(x, y);
}

void CanvasRenderingContext2D::lineTo(float x, float y) {
    _impl->lineTo(x, y);
}

void CanvasRenderingContext2D::stroke() {
    _impl->stroke();
    notifyBufferUpdated();
}

void CanvasRenderingContext2D::fill() {}

void CanvasRenderingContext2D::rect(float x, float y, float width, float height) {}

void CanvasRenderingContext2D::translate(float x, float y) {}

void CanvasRenderingContext2D::scale(float x, float y) {}

void CanvasRenderingContext2D::rotate(float angle) {}

void CanvasRenderingContext2D::transform(float a, float b, float c, float d, float e, float f) {}

void CanvasRenderingContext2D::setTransform(float a, float b, float c, float d, float e, float f) {}

void CanvasRenderingContext2D::_fillImageData(const Data& imageData, float imageWidth, float imageHeight,
                                              float offsetX, float offsetY) {}

// May be called from inside a running callback, because handOver invokes a copy. Setting a
// callback hands nothing over by itself; it first runs with the next notification.
void CanvasRenderingContext2D::setCanvasBufferUpdatedCallback(const CanvasBufferUpdatedCallback& callback) {
    _canvasBufferUpdatedCB = callback;
}

// Read at each hand-over, so a change affects the next copy and not bitmaps already delivered.
void CanvasRenderingContext2D::setPremultiply(bool multiply) {
    _premultiply = multiply;
}

// There is no test for an unchanged value, so assigning the same width also empties the canvas.
// Setting width 200 and then height 100 on a 50 by 50 canvas makes two bitmaps and hands over
// both, 200 by 50 and then 200 by 100.
void CanvasRenderingContext2D::set__width(float width) {
    _width = width;
    _isBufferSizeDirty = true;
    recreateBufferIfNeeded();
}

void CanvasRenderingContext2D::set__height(float height) {
    _height = height;
    _isBufferSizeDirty = true;
    recreateBufferIfNeeded();
}

void CanvasRenderingContext2D::set_lineWidth(float lineWidth) {
    _lineWidth = lineWidth;
    _impl->setLineWidth(lineWidth);
}

void CanvasRenderingContext2D::set_lineJoin(const std::string& lineJoin) {
    _lineJoin = lineJoin;
}

void CanvasRenderingContext2D::set_lineCap(const std::string& lineCap) {
    _lineCap = lineCap;
}

void CanvasRenderingContext2D::set_font(const std::string& font) {
    // Scripts often assign the same font before every text call; this skips the expression search
    // and the font update.
    if (_font == font) {
        return;
    }
    _font = font;
    // Group 1 is the weight, 2 the size with its fraction, 5 the family. In bold 24.5px "Times New
    // Roman" they are bold, 24.5 and the quoted name with its quotes. Unquoted families end at the
    // first space or comma. Static, so the expression is compiled once.
    static const std::regex pattern("(bold)?\\s*((\\d+)([\\.]\\d+)?)px\\s+([\\w-]+|\"[\\w -]+\"$)",
                                    std::regex::ECMAScript);
    std::smatch match;
    // These defaults hold when the string is too long or does not match, for example when the size
    // is not given in px.
    std::string family = "Arial";
    double size = 30.0;
    bool bold = false;
    if (font.size() <= kMaxFontStringLength && std::regex_search(font, match, pattern)) {
        bold = match[1].matched;
        size = atof(match[2].str().c_str());
        family = match[5].str();
    }
    _impl->updateFont(family, size, bold);
}

// Other values, such as "start" or "end", are stored for the getter but leave the drawing object's
// alignment as it was.
void CanvasRenderingContext2D::set_textAlign(const std::string& textAlign) {
    _textAlign = textAlign;
    if (textAlign == "left") {
        _impl->setTextAlign(0);
    } else if (textAlign == "center" || textAlign == "middle") {
        _impl->setTextAlign(1);
    } else if (textAlign == "right") {
        _impl->setTextAlign(2);
    }
}

void CanvasRenderingContext2D::set_textBaseline(const std::string& textBaseline) {
    _textBaseline = textBaseline;
    if (textBaseline == "top") {
        _impl->setTextBaseLine(0);
    } else if (textBaseline == "middle") {
        // The baseline codes run from top to bottom, with "alphabetic" sharing the code of
        // "bottom"; other values change only the stored string.
        _impl->setTextBaseLine(1);
    } else if (textBaseline == "bottom" || textBaseline == "alphabetic") {
        _impl->setTextBaseLine(2);
    }
}

// The string is kept as given even when the parser turns it into opaque black. Channels are scaled
// to 0..1 for the drawing object, so #f80 is passed as 1.0, 0.533 and 0, while alpha is in that
// range already.
void CanvasRenderingContext2D::set_fillStyle(const std::string& fillStyle) {
    _fillStyle = fillStyle;
    CSSColorParser::Color color = CSSColorParser::parse(fillStyle);
    _impl->setFillStyle(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a);
}

void CanvasRenderingContext2D::set_strokeStyle(const std::string& strokeStyle) {
    _strokeStyle = strokeStyle;
    CSSColorParser::Color color = CSSColorParser::parse(strokeStyle);
    _impl->setStrokeStyle(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a);
}

void CanvasRenderingContext2D::set_globalCompositeOperation(const std::string& globalCompositeOperation) {
    _globalCompositeOperation = globalCompositeOperation;
}

} // namespace pellum2d
