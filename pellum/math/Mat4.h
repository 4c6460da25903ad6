// 4x4 float matrix in column-major order (element = column * 4 + row; the translation
// sits in elements 12, 13 and 14). A product A * B applies B first.
#pragma once

namespace pellum2d {

class Vec3;
class Quaternion;

class Mat4 {
public:
    float m[16];

    constexpr Mat4() : m{1.0f, 0.0f, 0.0f, 0.0f,
                         0.0f, 1.0f, 0.0f, 0.0f,
                         0.0f, 0.0f, 1.0f, 0.0f,
                         0.0f, 0.0f, 0.0f, 1.0f} {}
    Mat4(const Mat4& other) = default;
    Mat4& operator=(const Mat4& other) = default;

    // Builders: each writes the whole of dst. Degenerate arguments leave dst untouched.
    static void createPerspective(float fieldOfView, float aspectRatio, float zNear, float zFar, Mat4* dst);
    static void createOrthographic(float left, float right, float bottom, float top, float zNear, float zFar, Mat4* dst);
    static void createOrthographicOffCenter(float left, float right, float bottom, float top, float zNear, float zFar, Mat4* dst);
    static void createScale(float xScale, float yScale, float zScale, Mat4* dst);
    static void createRotation(const Quaternion& q, Mat4* dst);
    static void createTranslation(const Vec3& translation, Mat4* dst);

    // dst = a * b; dst may be a or b.
    static void multiply(const Mat4& a, const Mat4& b, Mat4* dst);

    void set(const Mat4& other);
    void setIdentity();

    // this = this * other (and likewise with the matrix of a rotation, scale, translation).
    void multiply(const Mat4& other);
    void rotate(const Quaternion& q);
    void scale(float xScale, float yScale, float zScale);
    void translate(float x, float y, float z);
    void translate(const Vec3& t);
    void transpose();

    float determinant() const;
    // Inverts in place; a singular matrix is left unchanged and false is returned.
    bool inverse();
    // An inverted copy (an unchanged copy when the matrix is singular).
    Mat4 getInversed() const;

    // Splits an affine matrix into scale, rotation and translation; null outputs are
    // skipped. False when a rotation is asked for and a scale is zero.
    bool decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const;
    void getTranslation(Vec3* translation) const;

    // dst = the first three components of this * (x, y, z, w), without division.
    void transformVector(float x, float y, float z, float w, Vec3* dst) const;
    // As above with w = 0: a direction, untouched by the translation. v may be *dst.
    void transformVector(const Vec3& v, Vec3* dst) const;

    static const Mat4 IDENTITY;
};

} // namespace pellum2d
