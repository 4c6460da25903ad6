// Vectors and quaternions: normalisation, point and rotation transforms, products and the
// Euler-angle conversion with its poles and the uniform variant.
#include <gtest/gtest.h>

#include "MathTestHelpers.h"

using namespace pellum2d;
using namespace pellum2d::testing;

namespace {
// Sine and cosine of 45 degrees. A quaternion stores half the angle, so this value in one axis and
// in w is a quarter turn.
constexpr float kS45 = 0.70710678f;
// Looser than kTol because toEuler answers in degrees, where a rounding error in radians grows
// about 57 times.
constexpr float kAngleTol = 1e-3f; // degrees
} // namespace

TEST(Vec, DefaultsAndConstants)
{
    EXPECT_EQ(Vec2().x, 0.0f);
    EXPECT_EQ(Vec2().y, 0.0f);
    EXPECT_EQ(Vec2::ZERO.x, 0.0f);
    EXPECT_EQ(Vec2::ZERO.y, 0.0f);
    EXPECT_TRUE(vecNear(Vec3(), 0, 0, 0, 0.0f));
    EXPECT_TRUE(vecNear(Vec3::ZERO, 0, 0, 0, 0.0f));
    const Vec4 v4;
    EXPECT_EQ(v4.x + v4.y + v4.z + v4.w, 0.0f);
    Vec4 set;
    set.set(1, 2, 3, 4);
    EXPECT_EQ(set.x, 1.0f);
    EXPECT_EQ(set.w, 4.0f);
    const Quaternion q;
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(q.w, 1.0f);
}

TEST(Vec3, ArithmeticHelpers)
{
    EXPECT_FLOAT_EQ(Vec3::dot(Vec3(1, 2, 3), Vec3(4, -5, 6)), 12.0f);

    Vec3 v(1, 2, 3);
    v.multiply(Vec3(2, -1, 0.5f));
    EXPECT_TRUE(vecNear(v, 2, -2, 1.5f, 0.0f));

    Vec3 d;
    Vec3::subtract(Vec3(5, 5, 5), Vec3(1, 2, 3), &d);
    EXPECT_TRUE(vecNear(d, 4, 3, 2, 0.0f));
    // The output may be the first operand; each component must come from the old value of a.
    Vec3 a(5, 5, 5);
    Vec3::subtract(a, Vec3(1, 2, 3), &a);
    EXPECT_TRUE(vecNear(a, 4, 3, 2, 0.0f));
    // A null output is accepted. There is no result to compare, so the check is that the call
    // returns.
    Vec3::subtract(a, a, nullptr);

    const Vec3 from(0, 10, -4);
    // Each component moves a quarter of its own distance: 0 + 0.25 * 10 = 2.5, 10 + 0.25 * 10 =
    // 12.5 and -4 + 0.25 * 8 = -2. The factors 0 and 1 below must give the exact end points.
    EXPECT_TRUE(vecNear(from.lerp(Vec3(10, 20, 4), 0.25f), 2.5f, 12.5f, -2.0f));
    EXPECT_TRUE(vecNear(from.lerp(Vec3(10, 20, 4), 0.0f), 0, 10, -4, 0.0f));
    EXPECT_TRUE(vecNear(from.lerp(Vec3(10, 20, 4), 1.0f), 10, 20, 4, 0.0f));
}

TEST(Vec3, Normalize)
{
    const struct {
        const char* name;
        Vec3 in;
        Vec3 expected;
    } cases[] = {
        {"zero stays zero", Vec3(0, 0, 0), Vec3(0, 0, 0)},
        {"unit stays", Vec3(1, 0, 0), Vec3(1, 0, 0)},
        {"3-4-5", Vec3(3, 4, 0), Vec3(0.6f, 0.8f, 0)},
        {"negative axis", Vec3(0, 0, -2), Vec3(0, 0, -1)},
        {"diagonal", Vec3(1, 1, 1), Vec3(0.57735027f, 0.57735027f, 0.57735027f)},
        {"too short to have a direction", Vec3(1e-38f, 0, 0), Vec3(1e-38f, 0, 0)},
    };
    // The last case has a non-zero component whose square underflows to 0 in float, so its
    // computed length is 0 although the vector is not. The tolerance of 1e-6 cannot tell 1e-38
    // from 0, but it does catch a result blown up to unit length, infinity or NaN.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 v = c.in;
        v.normalize();
        EXPECT_TRUE(vecNear(v, c.expected.x, c.expected.y, c.expected.z, 1e-6f));
    }
}

TEST(Vec3, TransformMat4)
{
    Mat4 translate;
    Mat4::createTranslation(Vec3(5, 6, 7), &translate);
    Mat4 projection; // f = 1, m10 = -2, m14 = -3, m11 = -1
    // With these terms z' = -2z - 3 and w = -z. The point (1, 1, -2) gives z' = 1 and w = 2, hence
    // 0.5 in every component. At z = -1 the result is -1 / 1 = -1, at z = -3 it is 3 / 3 = 1.
    Mat4::createPerspective(90.0f, 1.0f, 1.0f, 3.0f, &projection);

    // w comes out 0: no division.
    Mat4 wZero;
    // The other elements keep the identity of a default Mat4, so an undivided result equals the
    // input point.
    wZero.m[15] = 0.0f;
    Mat4 wCancels; // w = x - 1 = 0 for x = 1
    wCancels.m[3] = 1.0f;
    wCancels.m[15] = -1.0f;
    Mat4 halving; // w = 2 for every point
    halving.m[15] = 2.0f;

    const struct {
        const char* name;
        Mat4 m;
        Vec3 in;
        Vec3 expected;
    } cases[] = {
        {"translation", translate, Vec3(1, 2, 3), Vec3(6, 8, 10)},
        {"perspective divide", projection, Vec3(1, 1, -2), Vec3(0.5f, 0.5f, 0.5f)},
        {"near plane maps to -1", projection, Vec3(0, 0, -1), Vec3(0, 0, -1)},
        {"far plane maps to 1", projection, Vec3(0, 0, -3), Vec3(0, 0, 1)},
        {"w = 0 from m15", wZero, Vec3(1, 2, 3), Vec3(1, 2, 3)},
        {"w = 0 from cancelling terms", wCancels, Vec3(1, 2, 3), Vec3(1, 2, 3)},
        {"w = 2", halving, Vec3(2, 4, 6), Vec3(1, 2, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from values no case expects, so a call that writes nothing fails.
        Vec3 out(-9, -9, -9);
        out.transformMat4(c.in, c.m);
        EXPECT_TRUE(vecNear(out, c.expected.x, c.expected.y, c.expected.z));
        // In place: v is read completely before it is written.
        Vec3 self = c.in;
        self.transformMat4(self, c.m);
        EXPECT_TRUE(vecNear(self, c.expected.x, c.expected.y, c.expected.z));
    }
}

TEST(Vec3, TransformQuat)
{
    // The cyclic case is a turn of 120 degrees about (1, 1, 1): x goes to y, y to z and z to x, so
    // (1, 2, 3) becomes (3, 1, 2). It catches swapped axes that the quarter turns might hide. The
    // half turn has w = cos 90 = 0.
    const struct {
        const char* name;
        Quaternion q;
        Vec3 in;
        Vec3 expected;
    } cases[] = {
        {"identity", Quaternion(), Vec3(1, 2, 3), Vec3(1, 2, 3)},
        {"x to y about z", Quaternion(0, 0, kS45, kS45), Vec3(1, 0, 0), Vec3(0, 1, 0)},
        {"y to z about x", Quaternion(kS45, 0, 0, kS45), Vec3(0, 1, 0), Vec3(0, 0, 1)},
        {"z to x about y", Quaternion(0, kS45, 0, kS45), Vec3(0, 0, 1), Vec3(1, 0, 0)},
        {"cyclic axes", Quaternion(0.5f, 0.5f, 0.5f, 0.5f), Vec3(1, 2, 3), Vec3(3, 1, 2)},
        {"half turn about z", Quaternion(0, 0, 1, 0), Vec3(1, 2, 3), Vec3(-1, -2, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 v = c.in;
        v.transformQuat(c.q);
        EXPECT_TRUE(vecNear(v, c.expected.x, c.expected.y, c.expected.z));

        // The same rotation through its matrix.
        Mat4 r;
        // Both paths have to agree on handedness and element order; a transposed matrix would turn
        // the quarter-turn cases the other way.
        Mat4::createRotation(c.q, &r);
        Vec3 viaMatrix;
        r.transformVector(c.in, &viaMatrix);
        EXPECT_TRUE(vecNear(viaMatrix, c.expected.x, c.expected.y, c.expected.z));
    }
}

TEST(Quaternion, HamiltonProduct)
{
    // Swapping i and j flips the sign of k, which fixes the operand order as a * b. In the general
    // case x = 4*5 + 1*8 + 2*7 - 3*6 = 24 and w = 4*8 - 1*5 - 2*6 - 3*7 = -6.
    const struct {
        const char* name;
        Quaternion a, b, expected;
    } cases[] = {
        {"i*j = k", Quaternion(1, 0, 0, 0), Quaternion(0, 1, 0, 0), Quaternion(0, 0, 1, 0)},
        {"j*i = -k", Quaternion(0, 1, 0, 0), Quaternion(1, 0, 0, 0), Quaternion(0, 0, -1, 0)},
        {"i*i = -1", Quaternion(1, 0, 0, 0), Quaternion(1, 0, 0, 0), Quaternion(0, 0, 0, -1)},
        {"identity", Quaternion(), Quaternion(1, 2, 3, 4), Quaternion(1, 2, 3, 4)},
        // (1,2,3,4) * (5,6,7,8) worked by hand from the product's four formulas.
        {"general", Quaternion(1, 2, 3, 4), Quaternion(5, 6, 7, 8), Quaternion(24, 48, 48, -6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Quaternion out;
        Quaternion::multiply(c.a, c.b, &out);
        EXPECT_FLOAT_EQ(out.x, c.expected.x);
        EXPECT_FLOAT_EQ(out.y, c.expected.y);
        EXPECT_FLOAT_EQ(out.z, c.expected.z);
        EXPECT_FLOAT_EQ(out.w, c.expected.w);

        // Each operand in turn doubles as the output. Writing x before y, z and w are computed
        // would spoil the later components.
        Quaternion first = c.a;
        Quaternion::multiply(first, c.b, &first);
        Quaternion second = c.b;
        Quaternion::multiply(c.a, second, &second);
        for (const Quaternion* aliased : {&first, &second}) {
            EXPECT_FLOAT_EQ(aliased->x, c.expected.x);
            EXPECT_FLOAT_EQ(aliased->y, c.expected.y);
            EXPECT_FLOAT_EQ(aliased->z, c.expected.z);
            EXPECT_FLOAT_EQ(aliased->w, c.expected.w);
        }
    }
    Quaternion::multiply(Quaternion(), Quaternion(), nullptr);
}

TEST(Quaternion, ToEuler)
{
    // Sine and cosine of 15 degrees, the half angle for a turn of 30.
    const float s15 = 0.25881905f, c15 = 0.96592583f;
    // Away from the poles the uniform x and y are the plain angle moved by half a turn (90 becomes
    // -90, -60 becomes 120), while z is taken from 180 with its sign kept (30 becomes 150, -30
    // becomes -150). At the poles both columns are equal: x is 0 and y is twice atan2(x, w),
    // negated at the south pole. For the last row atan2(0.5, -0.5) is 135 degrees, giving -270,
    // which is not wrapped into +-180.
    const struct {
        const char* name;
        Quaternion q;
        Vec3 plain;
        Vec3 uniform;
    } cases[] = {
        {"identity", Quaternion(), Vec3(0, 0, 0), Vec3(-180, -180, 180)},
        {"30 deg about z", Quaternion(0, 0, s15, c15), Vec3(0, 0, 30), Vec3(-180, -180, 150)},
        {"-30 deg about z", Quaternion(0, 0, -s15, c15), Vec3(0, 0, -30), Vec3(-180, -180, -150)},
        {"90 deg about x", Quaternion(kS45, 0, 0, kS45), Vec3(90, 0, 0), Vec3(-90, -180, 180)},
        {"90 deg about y", Quaternion(0, kS45, 0, kS45), Vec3(0, 90, 0), Vec3(-180, -90, 180)},
        {"-60 deg about y", Quaternion(0, -0.5f, 0, 0.8660254f), Vec3(0, -60, 0), Vec3(-180, 120, 180)},
        // Poles: x*y + z*w beyond +-0.499999.
        {"north pole", Quaternion(kS45, kS45, 0, 0), Vec3(0, 180, 90), Vec3(0, 180, 90)},
        {"south pole", Quaternion(kS45, -kS45, 0, 0), Vec3(0, -180, -90), Vec3(0, -180, -90)},
        {"north pole through z*w", Quaternion(0, 0, kS45, kS45), Vec3(0, 0, 90), Vec3(0, 0, 90)},
        {"south pole with x", Quaternion(0.5f, -0.5f, 0.5f, -0.5f), Vec3(0, -270, -90), Vec3(0, -270, -90)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 7s are in no expected column, so a component left unwritten shows up, above all at
        // the poles.
        Vec3 e(7, 7, 7);
        Quaternion::toEuler(c.q, &e, false);
        EXPECT_TRUE(vecNear(e, c.plain.x, c.plain.y, c.plain.z, kAngleTol));

        Vec3 member(7, 7, 7);
        // The member form without a flag has to match the plain variant.
        c.q.toEuler(&member);
        EXPECT_TRUE(vecNear(member, c.plain.x, c.plain.y, c.plain.z, kAngleTol));

        Vec3 u(7, 7, 7);
        Quaternion::toEuler(c.q, &u, true);
        EXPECT_TRUE(vecNear(u, c.uniform.x, c.uniform.y, c.uniform.z, kAngleTol));
    }
    Quaternion::toEuler(Quaternion(), nullptr, true);
}
