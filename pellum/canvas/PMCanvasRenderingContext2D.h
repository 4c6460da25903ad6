// The 2D canvas that scripts draw text, rectangles and paths into: an offscreen bitmap whose
// whole content is handed to a callback after every drawing operation, with straight
// (un-premultiplied) alpha unless asked otherwise. The script bindings of the jsb canvas class
// call it; the drawing itself is done by the platform's CanvasRenderingContext2DImpl.
// Main thread only.
#pragma once

#include <functional>
#include <string>

#include "base/PMData.h"
#include "math/PMGeometry.h"

namespace pellum2d {

class CanvasRenderingContext2DImpl;

// Accepted for scripts that ask for gradients; keeps nothing and does not affect drawing.
class CanvasGradient {
public:
    CanvasGradient();
    ~CanvasGradient();
    void addColorStop(float offset, const std::string& color);
};

class CanvasRenderingContext2D {
public:
    // Receives each hand-over's bitmap, made for it alone: the callback may take its bytes.
    using CanvasBufferUpdatedCallback = std::function<void(Data&)>;

    CanvasRenderingContext2D(float width, float height);
    ~CanvasRenderingContext2D();
    CanvasRenderingContext2D(const CanvasRenderingContext2D&) = delete;
    CanvasRenderingContext2D& operator=(const CanvasRenderingContext2D&) = delete;

    // Clears the whole bitmap (not only the rectangle) when width and height are at least 1.
    void clearRect(float x, float y, float width, float height);
    void fillRect(float x, float y, float width, float height);
    void fillText(const std::string& text, float x, float y, float maxWidth = -1.0f);
    void strokeText(const std::string& text, float x, float y, float maxWidth = -1.0f);
    Size measureText(const std::string& text);
    // Always null: gradients are not drawn.
    CanvasGradient* createLinearGradient(float x0, float y0, float x1, float y1);
    void save();
    void restore();
    // Starts a new, empty path: a stroke draws the segments added since.
    void beginPath();
    void closePath();
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void stroke();
    // Accepted and ignored.
    void fill();
    void rect(float x, float y, float width, float height);
    void translate(float x, float y);
    void scale(float x, float y);
    void rotate(float angle);
    void transform(float a, float b, float c, float d, float e, float f);
    void setTransform(float a, float b, float c, float d, float e, float f);
    void _fillImageData(const Data& imageData, float imageWidth, float imageHeight, float offsetX, float offsetY);

    // An empty callback stops the hand-over.
    void setCanvasBufferUpdatedCallback(const CanvasBufferUpdatedCallback& callback);
    void setPremultiply(bool multiply);

    // Size changes re-create the bitmap at once and hand the empty bitmap over.
    void set__width(float width);
    void set__height(float height);
    void set_lineWidth(float lineWidth);
    void set_lineJoin(const std::string& lineJoin);
    void set_lineCap(const std::string& lineCap);
    void set_font(const std::string& font);
    void set_textAlign(const std::string& textAlign);
    void set_textBaseline(const std::string& textBaseline);
    void set_fillStyle(const std::string& fillStyle);
    void set_strokeStyle(const std::string& strokeStyle);
    void set_globalCompositeOperation(const std::string& globalCompositeOperation);

    // The drawing object (for inspection).
    CanvasRenderingContext2DImpl* getImpl() const { return _impl; }

    // Properties as the script set them; the property getters read them.
    float _width = 0.0f;
    float _height = 0.0f;
    float _lineWidth = 1.0f;
    std::string _lineJoin = "miter";
    std::string _lineCap = "butt";
    std::string _font = "10px sans-serif";
    std::string _textAlign = "start";
    std::string _textBaseline = "alphabetic";
    std::string _fillStyle = "#000";
    std::string _strokeStyle = "#000";
    std::string _globalCompositeOperation = "source-over";

private:
    void recreateBuffer();
    void recreateBufferIfNeeded();
    void notifyBufferUpdated();
    void handOver();
    bool isDrawableText(const std::string& text, const char* operation) const;

    CanvasBufferUpdatedCallback _canvasBufferUpdatedCB;
    CanvasRenderingContext2DImpl* _impl = nullptr;
    bool _isBufferSizeDirty = true;
    // Where the hand-over stands: none running; one running; one running and another asked for
    // meanwhile; the one asked for running.
    enum class HandOver { Idle, Running, Asked, Repeating };
    HandOver _handOverState = HandOver::Idle;
    bool _premultiply = false;
};

// Turns premultiplied RGBA pixels into straight ones in place: each colour byte c of a pixel
// with alpha A > 0 becomes min(255, (c / A) * 255); pixels with alpha 0 stay as they are.
void unMultiplyAlpha(unsigned char* bytes, ssize_t length);

} // namespace pellum2d
