// Three-component float vector: node positions, scales and directions.
#pragma once

namespace pellum2d {

class Mat4;
class Quaternion;

class Vec3 {
public:
    float x;
    float y;
    float z;

    constexpr Vec3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vec3(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}

    static float dot(const Vec3& a, const Vec3& b);
    // dst = a - b.
    static void subtract(const Vec3& a, const Vec3& b, Vec3* dst);

    // Component-wise product, in place.
    void multiply(const Vec3& v);
    // Scales to unit length; a vector already of length 1, or too short to have a
    // direction, is left as it is.
    void normalize();
    // this = the point v transformed by m, divided by the resulting w (unless w is 0).
    // v may be this vector.
    void transformMat4(const Vec3& v, const Mat4& m);
    // Rotates this vector by the unit quaternion q.
    void transformQuat(const Quaternion& q);
    // this * (1 - alpha) + target * alpha.
    Vec3 lerp(const Vec3& target, float alpha) const;

    static const Vec3 ZERO;
};

} // namespace pellum2d
