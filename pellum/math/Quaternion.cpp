// Quaternion product and Euler-angle conversion.
#include "math/Quaternion.h"

#include <cmath>

#include "base/PMLog.h"
#include "math/Vec3.h"

namespace pellum2d {

namespace {
constexpr float kRadToDeg = 57.29578f;
// Beyond this, x*y + z*w is treated as a pole (gimbal lock) where the general formulas
// lose precision.
constexpr float kPoleTest = 0.499999f;
constexpr float kAngleEpsilon = 1e-6f;
} // namespace

// As a rotation the product applies q2 first and then q1, the same order as for matrices.
void Quaternion::multiply(const Quaternion& q1, const Quaternion& q2, Quaternion* dst)
{
    if (!dst) {
        log("Quaternion::multiply: null destination");
        return;
    }
    // Computed into locals first: dst may alias either operand.
    const float x = q1.w * q2.x + q1.x * q2.w + q1.y * q2.z - q1.z * q2.y;
    const float y = q1.w * q2.y - q1.x * q2.z + q1.y * q2.w + q1.z * q2.x;
    const float z = q1.w * q2.z + q1.x * q2.y - q1.y * q2.x + q1.z * q2.w;
    const float w = q1.w * q2.w - q1.x * q2.x - q1.y * q2.y - q1.z * q2.z;
    dst->x = x;
    dst->y = y;
    dst->z = z;
    dst->w = w;
}

void Quaternion::toEuler(Vec3* e) const
{
    toEuler(*this, e, false);
}

void Quaternion::toEuler(const Quaternion& q, Vec3* e, bool uniform)
{
    if (!e) {
        log("Quaternion::toEuler: null destination");
        return;
    }
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // For a unit quaternion this is half the sine of the z angle, so it runs from -0.5 to 0.5.
    const float test = x * y + z * w;
    // At the pole the x and y turns share one axis, so x is set to 0 and y carries the whole turn.
    // With all four components 0.5, test is 0.5 and the result is (0, 90, 90).
    if (test > kPoleTest) {
        e->x = 0.0f;
        e->y = 2.0f * std::atan2(x, w) * kRadToDeg;
        e->z = 90.0f;
        return;
    }
    if (test < -kPoleTest) {
        e->x = 0.0f;
        e->y = -2.0f * std::atan2(x, w) * kRadToDeg;
        e->z = -90.0f;
        return;
    }
    float bank = std::atan2(2.0f * x * w - 2.0f * y * z, 1.0f - 2.0f * x * x - 2.0f * z * z) * kRadToDeg;
    float heading = std::atan2(2.0f * y * w - 2.0f * x * z, 1.0f - 2.0f * y * y - 2.0f * z * z) * kRadToDeg;
    // The pole branches have taken the extreme values, which keeps the argument of asin inside
    // -1..1.
    float attitude = std::asin(2.0f * test) * kRadToDeg;
    if (uniform) {
        // Moves towards the opposite sign to stay within a turn: 30 becomes -150 and -30 becomes
        // 150. The epsilon makes 0 count as positive, giving -180.
        const auto halfTurn = [](float angle) {
            const float t = angle + kAngleEpsilon;
            if (t > 0.0f) return angle - 180.0f;
            if (t < 0.0f) return angle + 180.0f;
            return angle;
        };
        bank = halfTurn(bank);
        heading = halfTurn(heading);
        const float t = attitude + kAngleEpsilon;
        // Reflects about the half turn of the same sign: 45 becomes 135 and -45 becomes -135.
        const float base = t > 0.0f ? 180.0f : (t < 0.0f ? -180.0f : 0.0f);
        attitude = base - attitude;
    }
    e->x = bank;
    e->y = heading;
    e->z = attitude;
}

} // namespace pellum2d
