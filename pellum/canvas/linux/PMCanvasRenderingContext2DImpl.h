// The drawing object behind a 2D canvas on Linux: a Cairo image surface over a bitmap the
// object owns, with Pango (PangoCairo) and fontconfig for text.
//
// It does: filled and outlined text in a named, registered or system font, text measuring,
// filled rectangles, clearing, and a path of straight segments (begun anew by beginPath) that
// is stroked.
// It does not: gradients, patterns, images, transforms, clipping, compositing modes, line caps
// or joins other than the defaults, or drawing on a bitmap it could not create (drawing is then
// a no-op and the bitmap stays zero).
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "base/PMData.h"
#include "base/PMRef.h"
#include "math/PMColor.h"
#include "math/PMGeometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoLayout PangoLayout;

namespace pellum2d {

class CanvasRenderingContext2DImpl : public Ref {
public:
    // Font "Arial" at 30, transparent colours, line width 0, left aligned on the bottom
    // baseline, no bitmap.
    CanvasRenderingContext2DImpl();
    ~CanvasRenderingContext2DImpl() override;

    // A zero-filled bitmap of width x height pixels (each below 1 becomes 1). A bitmap too
    // large to allocate is not made: the canvas then draws nothing and hands over no bytes.
    void recreateBufferWithWidth(int width, int height);

    // The bitmap as red, green, blue, alpha bytes, rows from the top, in one pass: with
    // premultiplied alpha, or straight alpha (as unMultiplyAlpha gives it) when asked.
    Data copyPixels(bool straightAlpha = false) const;

    Size measureText(const std::string& text);
    void fillText(const std::string& text, float x, float y, float maxWidth);
    void strokeText(const std::string& text, float x, float y, float maxWidth);

    // Components 0..1.
    void setFillStyle(float r, float g, float b, float a);
    void setStrokeStyle(float r, float g, float b, float a);

    void updateFont(const std::string& fontName, double fontSize, bool bold);

    void clearRect(float x, float y, float width, float height);
    void fillRect(float x, float y, float width, float height);
    void saveContext();
    void restoreContext();
    void beginPath();
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void stroke();

    // 0 left, 1 center, 2 right.
    int getTextAlign() const { return _textAlign; }
    void setTextAlign(int align) { _textAlign = align; }
    // 0 top, 1 middle, 2 bottom.
    int getTextBaseLine() const { return _textBaseLine; }
    void setTextBaseLine(int baseLine) { _textBaseLine = baseLine; }
    float getLineWidth() const { return _lineWidth; }
    void setLineWidth(float width) { _lineWidth = width; }

    const std::string& getFontName() const { return _fontName; }
    double getFontSize() const { return _fontSize; }
    bool isBold() const { return _bold; }
    // The font in use, as Pango describes it (family, style, weight, size).
    std::string getFontDescription() const;

    int getBitmapWidth() const { return static_cast<int>(_width); }
    int getBitmapHeight() const { return static_cast<int>(_height); }
    const Color4F& getFillStyle() const { return _fillStyle; }
    const Color4F& getStrokeStyle() const { return _strokeStyle; }

private:
    struct PathPoint {
        bool move;
        double x;
        double y;
    };

    PangoFontDescription* createSystemFont() const;
    // A layout of text in the current font, for measuring and drawing.
    PangoLayout* createLayout(const std::string& text) const;
    // Where the layout's top-left corner goes for a text drawn at (x, y).
    void convertDrawPoint(PangoLayout* layout, float x, float y, double* left, double* top) const;
    void drawText(const std::string& text, float x, float y, bool fill);
    void releaseBitmap();

    PangoFontDescription* _font = nullptr;
    PangoContext* _textContext = nullptr;
    std::string _fontName;
    double _fontSize = 0.0;
    double _width = 0.0;
    double _height = 0.0;
    cairo_t* _context = nullptr;
    cairo_surface_t* _surface = nullptr;
    Data _imageData;
    std::vector<PathPoint> _path;
    int _textAlign = 0;
    int _textBaseLine = 2;
    Color4F _fillStyle;
    Color4F _strokeStyle;
    float _lineWidth = 0.0f;
    bool _bold = false;
    // Balanced saves only: Cairo puts a context into a permanent error state on a restore
    // without save.
    int _saveDepth = 0;
};

} // namespace pellum2d
