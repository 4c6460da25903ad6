// Rotation quaternion (x, y, z, w) and its conversion to Euler angles.
#pragma once

namespace pellum2d {

class Vec3;

class Quaternion {
public:
    float x;
    float y;
    float z;
    float w;

    constexpr Quaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quaternion(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}

    // dst = q1 * q2 (Hamilton product); dst may be q1 or q2.
    static void multiply(const Quaternion& q1, const Quaternion& q2, Quaternion* dst);

    // Euler angles in degrees, as toEuler(*this, e, false).
    void toEuler(Vec3* e) const;
    // Euler angles in degrees of q. With `uniform`, x and y are moved by half a turn and
    // z reflected about the same half turn, giving the equivalent angles the editor uses.
    static void toEuler(const Quaternion& q, Vec3* e, bool uniform);
};

} // namespace pellum2d
