// Builders and operations of the 4x4 column-major matrix.
#include "math/Mat4.h"

#include <cmath>
#include <cstring>

#include "base/PMLog.h"
#include "math/MathUtil.h"
#include "math/Quaternion.h"
#include "math/Vec3.h"

namespace pellum2d {

namespace {
// Below this a determinant or a scale counts as zero.
constexpr float kTolerance = 2e-37f;
// Guards of angles and of the rotation trace.
constexpr float kEpsilon = 1e-6f;
constexpr float kDegToRad = 0.017453292f;
constexpr float kHalfPi = 1.5707964f;

// Shared body of the two public orthographic builders, which therefore give identical matrices for
// identical arguments.
void writeOrthographic(float left, float right, float bottom, float top, float zNear, float zFar, Mat4* dst)
{
    if (!dst) {
        log("Mat4::createOrthographic: null destination");
        return;
    }
    // Exact comparison: only a zero extent is refused. Swapped bounds such as right < left pass
    // and mirror that axis.
    if (right == left || top == bottom || zNear == zFar) {
        // A flat volume would fill the matrix with infinities.
        log("Mat4::createOrthographic: empty volume (left %g right %g bottom %g top %g near %g far %g)",
            left, right, bottom, top, zNear, zFar);
        return;
    }
    std::memset(dst->m, 0, sizeof(dst->m));
    // Maps left..right onto -1..1 together with element 12. With left 0 and right 800, m[0] is
    // 0.0025 and m[12] is -1, so x = 0 lands on -1 and x = 800 on 1.
    dst->m[0] = 2.0f / (right - left);
    dst->m[5] = 2.0f / (top - bottom);
    // Near minus far, because the view looks down negative z. With near 1 and far 3, m[10] is -1
    // and m[14] is -2: z = -1 gives -1 and z = -3 gives 1.
    dst->m[10] = 2.0f / (zNear - zFar);
    dst->m[12] = (left + right) / (left - right);
    dst->m[13] = (bottom + top) / (bottom - top);
    dst->m[14] = (zNear + zFar) / (zNear - zFar);
    dst->m[15] = 1.0f;
}
} // namespace

// Relies on the default constructor building the identity. That constructor is constexpr, so the
// constant is ready before any dynamic initialiser of another source file runs.
const Mat4 Mat4::IDENTITY;

void Mat4::createPerspective(float fieldOfView, float aspectRatio, float zNear, float zFar, Mat4* dst)
{
    if (!dst) {
        log("Mat4::createPerspective: null destination");
        return;
    }
    // Kept in single precision on purpose: a field of view of 180 degrees must land exactly
    // on the half-turn guard below.
    const float theta = fieldOfView * kDegToRad * 0.5f;
    // Half the field of view is tested against multiples of a quarter turn, so 0, 180 and 360
    // degrees are all refused. fmod keeps the sign of theta, hence the fabs for negative angles.
    if (std::fabs(std::fmod(theta, kHalfPi)) < kEpsilon) {
        // tan would be 0 or infinite: no usable projection.
        return;
    }
    if (aspectRatio == 0.0f || zFar == zNear) {
        log("Mat4::createPerspective: degenerate aspect %g or depth range [%g, %g]", aspectRatio, zNear, zFar);
        return;
    }
    const float f = 1.0f / std::tan(theta);
    const float depth = zFar - zNear;
    std::memset(dst->m, 0, sizeof(dst->m));
    // Only x is divided by the aspect ratio, so the field of view is the vertical one. At 90
    // degrees f is 1, and an aspect of 1.5 gives m[0] of about 0.667.
    dst->m[0] = (1.0f / aspectRatio) * f;
    dst->m[5] = f;
    dst->m[10] = -(zFar + zNear) / depth;
    // Makes the resulting w equal to -z, which is what the later division by w uses for
    // foreshortening. Element 15 must stay 0 for this, unlike in the orthographic matrix.
    dst->m[11] = -1.0f;
    // Together with m[10] this puts the near plane at -1 and the far plane at 1 after the
    // division. With near 1 and far 3 the elements are -2 and -3: z = -3 gives 3 with w = 3, so 1.
    dst->m[14] = -2.0f * zFar * zNear / depth;
}

void Mat4::createOrthographic(float left, float right, float bottom, float top, float zNear, float zFar, Mat4* dst)
{
    writeOrthographic(left, right, bottom, top, zNear, zFar, dst);
}

void Mat4::createOrthographicOffCenter(float left, float right, float bottom, float top, float zNear, float zFar,
                                       Mat4* dst)
{
    writeOrthographic(left, right, bottom, top, zNear, zFar, dst);
}

void Mat4::createScale(float xScale, float yScale, float zScale, Mat4* dst)
{
    if (!dst) {
        log("Mat4::createScale: null destination");
        return;
    }
    *dst = IDENTITY;
    dst->m[0] = xScale;
    dst->m[5] = yScale;
    dst->m[10] = zScale;
}

// Expects a unit quaternion: the diagonal terms are 1 minus doubled squares, and nothing here
// normalises q. Any other length yields a matrix that is not a pure rotation.
void Mat4::createRotation(const Quaternion& q, Mat4* dst)
{
    if (!dst) {
        log("Mat4::createRotation: null destination");
        return;
    }
    const float x2 = q.x + q.x;
    const float y2 = q.y + q.y;
    const float z2 = q.z + q.z;

    const float xx2 = q.x * x2;
    const float yy2 = q.y * y2;
    const float zz2 = q.z * z2;
    const float xy2 = q.x * y2;
    const float xz2 = q.x * z2;
    const float yz2 = q.y * z2;
    const float wx2 = q.w * x2;
    const float wy2 = q.w * y2;
    const float wz2 = q.w * z2;

    float* m = dst->m;
    // Each group of four is one column, the image of one axis. For a quarter turn about z (z = w =
    // 0.7071) zz2 and wz2 are both 1, so the first column becomes (0, 1, 0) and x turns onto y.
    m[0] = 1.0f - yy2 - zz2;
    m[1] = xy2 + wz2;
    m[2] = xz2 - wy2;
    m[3] = 0.0f;

    m[4] = xy2 - wz2;
    m[5] = 1.0f - xx2 - zz2;
    m[6] = yz2 + wx2;
    m[7] = 0.0f;

    m[8] = xz2 + wy2;
    m[9] = yz2 - wx2;
    m[10] = 1.0f - xx2 - yy2;
    m[11] = 0.0f;

    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

void Mat4::createTranslation(const Vec3& translation, Mat4* dst)
{
    if (!dst) {
        log("Mat4::createTranslation: null destination");
        return;
    }
    *dst = IDENTITY;
    dst->m[12] = translation.x;
    dst->m[13] = translation.y;
    dst->m[14] = translation.z;
}

void Mat4::multiply(const Mat4& a, const Mat4& b, Mat4* dst)
{
    if (!dst) {
        log("Mat4::multiply: null destination");
        return;
    }
    MathUtil::multiplyMatrix(a.m, b.m, dst->m);
}

void Mat4::set(const Mat4& other)
{
    // memmove, unlike memcpy, allows the source and destination to be the same matrix, so setting
    // a matrix to itself is harmless.
    std::memmove(m, other.m, sizeof(m));
}

void Mat4::setIdentity()
{
    *this = IDENTITY;
}

void Mat4::multiply(const Mat4& other)
{
    // This matrix is both an operand and the destination, which works because MathUtil builds the
    // product in a local array before writing it.
    multiply(*this, other, this);
}

void Mat4::rotate(const Quaternion& q)
{
    Mat4 r;
    createRotation(q, &r);
    multiply(*this, r, this);
}

// The scale goes on the right, so it acts on a point before what the matrix already held. After
// translate by 10 and then scale by 2, x = 1 becomes 2 and then 12.
void Mat4::scale(float xScale, float yScale, float zScale)
{
    Mat4 s;
    createScale(xScale, yScale, zScale, &s);
    multiply(*this, s, this);
}

void Mat4::translate(float x, float y, float z)
{
    translate(Vec3(x, y, z));
}

void Mat4::translate(const Vec3& t)
{
    Mat4 tm;
    createTranslation(t, &tm);
    // The offset passes through the existing rotation and scale. On a matrix that scales by 2, a
    // translation of 5 along x adds 10 to element 12.
    multiply(*this, tm, this);
}

void Mat4::transpose()
{
    MathUtil::transposeMatrix(m, m);
}

float Mat4::determinant() const
{
    // 2x2 minors of the upper two rows (a) and of the lower two rows (b).
    const float a0 = m[0] * m[5] - m[1] * m[4];
    const float a1 = m[0] * m[6] - m[2] * m[4];
    const float a2 = m[0] * m[7] - m[3] * m[4];
    const float a3 = m[1] * m[6] - m[2] * m[5];
    const float a4 = m[1] * m[7] - m[3] * m[5];
    const float a5 = m[2] * m[7] - m[3] * m[6];
    const float b0 = m[8] * m[13] - m[9] * m[12];
    const float b1 = m[8] * m[14] - m[10] * m[12];
    const float b2 = m[8] * m[15] - m[11] * m[12];
    const float b3 = m[9] * m[14] - m[10] * m[13];
    const float b4 = m[9] * m[15] - m[11] * m[13];
    const float b5 = m[10] * m[15] - m[11] * m[14];
    // Laplace expansion: each minor of the first half is paired with the complementary one of the
    // second, with alternating signs fixed by the column pairs. For the identity only a0 and b5
    // are non-zero, giving 1.
    return a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0;
}

bool Mat4::inverse()
{
    // The same twelve minors as in determinant(), kept here because the cofactors below need them
    // as well.
    const float a0 = m[0] * m[5] - m[1] * m[4];
    const float a1 = m[0] * m[6] - m[2] * m[4];
    const float a2 = m[0] * m[7] - m[3] * m[4];
    const float a3 = m[1] * m[6] - m[2] * m[5];
    const float a4 = m[1] * m[7] - m[3] * m[5];
    const float a5 = m[2] * m[7] - m[3] * m[6];
    const float b0 = m[8] * m[13] - m[9] * m[12];
    const float b1 = m[8] * m[14] - m[10] * m[12];
    const float b2 = m[8] * m[15] - m[11] * m[12];
    const float b3 = m[9] * m[14] - m[10] * m[13];
    const float b4 = m[9] * m[15] - m[11] * m[13];
    const float b5 = m[10] * m[15] - m[11] * m[14];

    const float det = a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0;
    // The determinant shrinks with the cube of a uniform scale, so a scale of 1e-13 gives about
    // 1e-39 and counts as singular. The limit also keeps 1 / det finite.
    if (std::fabs(det) <= kTolerance) return false;

    // The adjugate (transposed cofactors), each cofactor expanded over the same minors.
    float inv[16];
    inv[0] = m[5] * b5 - m[6] * b4 + m[7] * b3;
    inv[1] = -m[1] * b5 + m[2] * b4 - m[3] * b3;
    inv[2] = m[13] * a5 - m[14] * a4 + m[15] * a3;
    inv[3] = -m[9] * a5 + m[10] * a4 - m[11] * a3;

    inv[4] = -m[4] * b5 + m[6] * b2 - m[7] * b1;
    inv[5] = m[0] * b5 - m[2] * b2 + m[3] * b1;
    inv[6] = -m[12] * a5 + m[14] * a2 - m[15] * a1;
    inv[7] = m[8] * a5 - m[10] * a2 + m[11] * a1;

    inv[8] = m[4] * b4 - m[5] * b2 + m[7] * b0;
    inv[9] = -m[0] * b4 + m[1] * b2 - m[3] * b0;
    inv[10] = m[12] * a4 - m[13] * a2 + m[15] * a0;
    inv[11] = -m[8] * a4 + m[9] * a2 - m[11] * a0;

    inv[12] = -m[4] * b3 + m[5] * b1 - m[6] * b0;
    inv[13] = m[0] * b3 - m[1] * b1 + m[2] * b0;
    inv[14] = -m[12] * a3 + m[13] * a1 - m[14] * a0;
    inv[15] = m[8] * a3 - m[9] * a1 + m[10] * a0;

    // m is overwritten only now, since every cofactor above still reads the original elements.
    MathUtil::multiplyMatrix(inv, 1.0f / det, m);
    return true;
}

Mat4 Mat4::getInversed() const
{
    Mat4 copy(*this);
    copy.inverse();
    return copy;
}

bool Mat4::decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const
{
    if (translation) {
        translation->x = m[12];
        translation->y = m[13];
        translation->z = m[14];
    }
    // The translation needs no axes, so asking for it alone succeeds even when a scale is zero.
    if (!scale && !rotation) return true;

    Vec3 xaxis(m[0], m[1], m[2]);
    Vec3 yaxis(m[4], m[5], m[6]);
    Vec3 zaxis(m[8], m[9], m[10]);
    // The first three columns are the transformed axes, so their lengths are the scales. A square
    // root is never negative, which is why a reflection has to be found through the determinant.
    const float scaleX = std::sqrt(Vec3::dot(xaxis, xaxis));
    const float scaleY = std::sqrt(Vec3::dot(yaxis, yaxis));
    float scaleZ = std::sqrt(Vec3::dot(zaxis, zaxis));
    // A mirrored matrix: put the reflection on z so the rest is a proper rotation.
    if (determinant() < 0.0f) scaleZ = -scaleZ;

    // Written before the zero test below, so the caller has valid scale and translation values
    // even when the rotation fails and false is returned.
    if (scale) {
        scale->x = scaleX;
        scale->y = scaleY;
        scale->z = scaleZ;
    }
    if (!rotation) return true;

    if (scaleX < kTolerance || scaleY < kTolerance || std::fabs(scaleZ) < kTolerance) return false;

    float rn = 1.0f / scaleX;
    xaxis = Vec3(xaxis.x * rn, xaxis.y * rn, xaxis.z * rn);
    rn = 1.0f / scaleY;
    yaxis = Vec3(yaxis.x * rn, yaxis.y * rn, yaxis.z * rn);
    // A negative scaleZ also flips the z axis here, which turns a mirrored set of axes into a
    // proper rotation.
    rn = 1.0f / scaleZ;
    zaxis = Vec3(zaxis.x * rn, zaxis.y * rn, zaxis.z * rn);

    // Quaternion from the orthonormal axes; the branch keeps the square root well away
    // from zero.
    const float trace = xaxis.x + yaxis.y + zaxis.z + 1.0f;
    // For a rotation this sum is 4 * w * w, so the branch serves everything except turns close to
    // 180 degrees. The identity gives trace 4, s 0.25 and w 1.
    if (trace > kEpsilon) {
        const float s = 0.5f / std::sqrt(trace);
        rotation->w = 0.25f / s;
        rotation->x = (yaxis.z - zaxis.y) * s;
        rotation->y = (zaxis.x - xaxis.z) * s;
        rotation->z = (xaxis.y - yaxis.x) * s;
    } else if (xaxis.x > yaxis.y && xaxis.x > zaxis.z) {
        // w is near zero here, so the largest diagonal element picks the component to divide by. A
        // half turn about x has the diagonal 1, -1, -1: the root is 2, s is 0.25 and x comes out
        // as 1.
        const float s = 0.5f / std::sqrt(1.0f + xaxis.x - yaxis.y - zaxis.z);
        rotation->w = (yaxis.z - zaxis.y) * s;
        rotation->x = 0.25f / s;
        rotation->y = (yaxis.x + xaxis.y) * s;
        rotation->z = (zaxis.x + xaxis.z) * s;
    } else if (yaxis.y > zaxis.z) {
        const float s = 0.5f / std::sqrt(1.0f + yaxis.y - xaxis.x - zaxis.z);
        rotation->w = (zaxis.x - xaxis.z) * s;
        rotation->x = (yaxis.x + xaxis.y) * s;
        rotation->y = 0.25f / s;
        rotation->z = (zaxis.y + yaxis.z) * s;
    } else {
        // Reached also when diagonal elements tie, since the comparisons above are strict.
        const float s = 0.5f / std::sqrt(1.0f + zaxis.z - xaxis.x - yaxis.y);
        rotation->w = (xaxis.y - yaxis.x) * s;
        rotation->x = (zaxis.x + xaxis.z) * s;
        rotation->y = (zaxis.y + yaxis.z) * s;
        rotation->z = 0.25f / s;
    }
    return true;
}

void Mat4::getTranslation(Vec3* translation) const
{
    if (!translation) return;
    translation->x = m[12];
    translation->y = m[13];
    translation->z = m[14];
}

void Mat4::transformVector(float x, float y, float z, float w, Vec3* dst) const
{
    if (!dst) {
        log("Mat4::transformVector: null destination");
        return;
    }
    float out[3];
    // The components travel by value and the result lands in a local array, so dst may be the
    // vector they were read from.
    MathUtil::transformVec4(m, x, y, z, w, out);
    dst->x = out[0];
    dst->y = out[1];
    dst->z = out[2];
}

void Mat4::transformVector(const Vec3& v, Vec3* dst) const
{
    // A null dst is caught and logged by the overload called here.
    transformVector(v.x, v.y, v.z, 0.0f, dst);
}

} // namespace pellum2d
