// Value types of the DragonBones runtime: points, rectangles, 2D affine matrices, decomposed
// transforms and colour transforms.
#pragma once

#include <cmath>
#include <cstdint>

namespace dragonBones {

// Small value types for positions, boxes, poses and colours, which hold no pointers and own
// nothing. A Transform keeps a pose as separate parts; toMatrix turns it into a Matrix, concat
// chains matrices, and fromMatrix takes the result apart again. The defaults are neutral, with
// positions and offsets of 0 and scales and multipliers of 1.
struct Point {
    float x = 0.0f;
    float y = 0.0f;
    Point() = default;
    Point(float px, float py) : x(px), y(py) {}
};

struct Rectangle {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    void clear() { x = y = width = height = 0.0f; }
};

// A point maps to (a * x + c * y + tx, b * x + d * y + ty), so (a, b) is the image of the x axis
// and (c, d) that of the y axis.
class Matrix {
public:
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, tx = 0.0f, ty = 0.0f;

    void identity()
    {
        a = d = 1.0f;
        b = c = tx = ty = 0.0f;
    }
    void invert();
    // Inline: bones compose one per frame each.
    void concat(const Matrix& v)
    {
        // The product applies this matrix first and v second, so a child passes its parent's
        // matrix as v. The results go to locals because later formulas still read the old values.
        const float aa = a * v.a + b * v.c;
        const float bb = a * v.b + b * v.d;
        const float cc = c * v.a + d * v.c;
        const float dd = c * v.b + d * v.d;
        const float ttx = tx * v.a + ty * v.c + v.tx;
        const float tty = tx * v.b + ty * v.d + v.ty;
        a = aa;
        b = bb;
        c = cc;
        d = dd;
        tx = ttx;
        ty = tty;
    }
    void transformPoint(float x, float y, Point& result, bool delta = false) const;
};

class Transform {
public:
    static const float PI;
    static const float PI_D;
    static const float PI_H;
    static const float PI_Q;
    static const float DEG_RAD;
    static const float RAD_DEG;

    static float normalizeRadian(float value);

    float x = 0.0f, y = 0.0f, skew = 0.0f, rotation = 0.0f, scaleX = 1.0f, scaleY = 1.0f;

    void identity()
    {
        x = y = skew = rotation = 0.0f;
        scaleX = scaleY = 1.0f;
    }
    // Positions and angles add up while scales multiply, so adding an identity transform changes
    // nothing.
    Transform& add(const Transform& value);
    void toMatrix(Matrix& m) const
    {
        if (rotation == 0.0f) toMatrix(m, 1.0f, 0.0f);
        else toMatrix(m, std::cos(rotation), std::sin(rotation));
    }
    // The same with the rotation's cosine and sine already worked out.
    void toMatrix(Matrix& m, float cosRotation, float sinRotation) const
    {
        m.a = cosRotation;
        m.b = sinRotation;
        if (skew == 0.0f) {
            m.c = -m.b;
            m.d = m.a;
        } else {
            // The y axis turns by skew + rotation, the x axis by rotation alone. Without skew both
            // turn together, which spares this second sine and cosine.
            m.c = -std::sin(skew + rotation);
            m.d = std::cos(skew + rotation);
        }
        if (scaleX != 1.0f) {
            m.a *= scaleX;
            m.b *= scaleX;
        }
        if (scaleY != 1.0f) {
            m.c *= scaleY;
            m.d *= scaleY;
        }
        m.tx = x;
        m.ty = y;
    }
    Transform& fromMatrix(const Matrix& matrix);

    // Accessors the script layer uses.
    float getRotation() const { return rotation; }
    void setRotation(float value) { rotation = value; }
    float getSkew() const { return skew; }
    void setSkew(float value) { skew = value; }
};

class ColorTransform {
public:
    float alphaMultiplier = 1.0f, redMultiplier = 1.0f, greenMultiplier = 1.0f, blueMultiplier = 1.0f;
    std::int32_t alphaOffset = 0, redOffset = 0, greenOffset = 0, blueOffset = 0;

    void identity()
    {
        alphaMultiplier = redMultiplier = greenMultiplier = blueMultiplier = 1.0f;
        alphaOffset = redOffset = greenOffset = blueOffset = 0;
    }
};

} // namespace dragonBones
