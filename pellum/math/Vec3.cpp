// Operations of the 3D vector.
#include "math/Vec3.h"

#include <cmath>

#include "base/PMLog.h"
#include "math/Mat4.h"
#include "math/Quaternion.h"

namespace pellum2d {

namespace {
// Shorter vectors have no usable direction.
constexpr float kTolerance = 2e-37f;
}

const Vec3 Vec3::ZERO;

float Vec3::dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

void Vec3::subtract(const Vec3& a, const Vec3& b, Vec3* dst)
{
    if (!dst) {
        log("Vec3::subtract: null destination");
        return;
    }
    dst->x = a.x - b.x;
    dst->y = a.y - b.y;
    dst->z = a.z - b.z;
}

void Vec3::multiply(const Vec3& v)
{
    x *= v.x;
    y *= v.y;
    z *= v.z;
}

void Vec3::normalize()
{
    float n = x * x + y * y + z * z;
    // Exactly unit length already: keep the components bit for bit.
    if (n == 1.0f) return;
    n = std::sqrt(n);
    if (n < kTolerance) return;
    n = 1.0f / n;
    x *= n;
    y *= n;
    z *= n;
}

void Vec3::transformMat4(const Vec3& v, const Mat4& mat)
{
    const float* m = mat.m;
    // Read v completely first: it may be this vector.
    const float vx = v.x, vy = v.y, vz = v.z;
    float w = m[3] * vx + m[7] * vy + m[11] * vz + m[15];
    const float divisor = (w == 0.0f) ? 1.0f : 1.0f / w;
    x = (m[0] * vx + m[4] * vy + m[8] * vz + m[12]) * divisor;
    y = (m[1] * vx + m[5] * vy + m[9] * vz + m[13]) * divisor;
    z = (m[2] * vx + m[6] * vy + m[10] * vz + m[14]) * divisor;
}

void Vec3::transformQuat(const Quaternion& q)
{
    const float qx = q.x, qy = q.y, qz = q.z, qw = q.w;
    // q * v, then times the conjugate of q.
    const float ix = qw * x + qy * z - qz * y;
    const float iy = qw * y + qz * x - qx * z;
    const float iz = qw * z + qx * y - qy * x;
    const float iw = -qx * x - qy * y - qz * z;
    x = ix * qw - iw * qx - iy * qz + iz * qy;
    y = iy * qw - iw * qy - iz * qx + ix * qz;
    z = iz * qw - iw * qz - ix * qy + iy * qx;
}

Vec3 Vec3::lerp(const Vec3& target, float alpha) const
{
    const float keep = 1.0f - alpha;
    return Vec3(x * keep + target.x * alpha, y * keep + target.y * alpha, z * keep + target.z * alpha);
}

} // namespace pellum2d
