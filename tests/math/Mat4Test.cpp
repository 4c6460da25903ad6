// Matrix builders, products, inversion, decomposition and vector transforms, checked
// against hand-computed values and exact rational references.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MathTestHelpers.h"

using namespace pellum2d;
using namespace pellum2d::testing;

namespace {

constexpr float kS45 = 0.70710678f; // sin 45 degrees = cos 45 degrees

// Two general non-symmetric matrices (column-major) whose products, determinants and
// inverse were computed exactly with rational arithmetic.
const std::array<float, 16> kA = {2, 0, 1, 3, -1, 4, 0, 2, 5, 1, -2, 0, 3, -2, 6, 1};
const std::array<float, 16> kB = {1, 2, 0, -1, 3, 0, 1, 4, -2, 5, 3, 0, 0, 1, -3, 2};
// Elements are stored column by column, so element 0 is row 0 of A times column 0 of B: 2*1 +
// (-1)*2 + 5*0 + 3*(-1) = -3.
const std::array<float, 16> kAB = {-3, 10, -5, 6, 23, -7, 25, 13, 6, 23, -8, 4, -10, -3, 18, 4};
// This differs from the product in the other order, so swapped operands cannot pass unnoticed. Its
// first element is 1*2 + 3*0 + (-2)*1 + 0*3 = 0.
const std::array<float, 16> kBA = {0, 12, -6, 4, 11, 0, -2, 21, 12, 0, -5, -1, -15, 37, 13, -9};
const std::array<float, 16> kAA = {18, -5, 18, 9, 0, 12, 11, 7, -1, 2, 9, 17, 41, -4, -3, 6};
// inverse(A) * 383 (det A = 383).
const std::array<float, 16> kInvA383 = {-4, -5, 64, 22, -74, 99, 35, 24, -47, 37, -14, 67, 146, -9, -38, -37};

std::array<float, 16> identityValues()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// A target filled with 9 exposes any element a builder fails to write, which a default matrix
// would hide because it already holds the zeros and ones of an identity. Each call gives the same
// contents, so a fresh one also serves as the reference for a target that must stay untouched.
Mat4 garbage()
{
    Mat4 mat;
    for (float& v : mat.m) v = 9.0f;
    return mat;
}

// The builder writes through the pointer it is given. The expected values are left empty by the
// test of degenerate input, which does not read them.
struct BuilderCase {
    std::string name;
    std::function<void(Mat4*)> build;
    std::array<float, 16> expected;
};

} // namespace

// For 60 degrees, element 5 is 1 / tan(30°) = 1.7320508 and element 0 is that divided by the
// aspect 1.5. Depth gives -(100 + 1) / 99 in element 10 and -2 * 100 * 1 / 99 in element 14. The
// asymmetric orthographic rows scale by 2 / (3 - 1) = 1 and 2 / (6 - 2) = 0.5, and their offsets
// are -(3 + 1) / 2 = -2, -(6 + 2) / 4 = -2 and -(5 + 1) / 4 = -1.5.
TEST(Mat4, BuildersWriteEveryElement)
{
    const std::vector<BuilderCase> cases = {
        {"perspective 60 deg, aspect 1.5, near 1, far 100",
         [](Mat4* d) { Mat4::createPerspective(60.0f, 1.5f, 1.0f, 100.0f, d); },
         {1.1547005f, 0, 0, 0, 0, 1.7320508f, 0, 0, 0, 0, -1.0202020f, -1, 0, 0, -2.0202020f, 0}},
        {"perspective 90 deg, aspect 1, near 0.1, far 10",
         [](Mat4* d) { Mat4::createPerspective(90.0f, 1.0f, 0.1f, 10.0f, d); },
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.0202020f, -1, 0, 0, -0.2020202f, 0}},
        {"orthographic symmetric",
         [](Mat4* d) { Mat4::createOrthographic(-2, 2, -1, 1, 0, 10, d); },
         {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.2f, 0, 0, 0, -1, 1}},
        {"orthographic asymmetric",
         [](Mat4* d) { Mat4::createOrthographic(1, 3, 2, 6, 1, 5, d); },
         {1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.5f, 0, -2, -2, -1.5f, 1}},
        {"orthographic off centre, screen",
         [](Mat4* d) { Mat4::createOrthographicOffCenter(0, 800, 0, 600, -1, 1, d); },
         {0.0025f, 0, 0, 0, 0, 0.0033333333f, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1}},
        {"orthographic off centre, asymmetric",
         [](Mat4* d) { Mat4::createOrthographicOffCenter(1, 3, 2, 6, 1, 5, d); },
         {1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.5f, 0, -2, -2, -1.5f, 1}},
        {"scale", [](Mat4* d) { Mat4::createScale(2, 3, 4, d); },
         {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}},
        {"translation", [](Mat4* d) { Mat4::createTranslation(Vec3(5, -6, 7), d); },
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, -6, 7, 1}},
        {"rotation identity", [](Mat4* d) { Mat4::createRotation(Quaternion(), d); }, identityValues()},
        {"rotation 90 deg about z", [](Mat4* d) { Mat4::createRotation(Quaternion(0, 0, kS45, kS45), d); },
         {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"rotation 90 deg about x", [](Mat4* d) { Mat4::createRotation(Quaternion(kS45, 0, 0, kS45), d); },
         {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}},
        {"rotation 120 deg about (1,1,1)",
         [](Mat4* d) { Mat4::createRotation(Quaternion(0.5f, 0.5f, 0.5f, 0.5f), d); },
         {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // None of the expected matrices contains a 9, so a leftover from the fill shows up as a
        // mismatch.
        Mat4 dst = garbage();
        c.build(&dst);
        EXPECT_TRUE(matNear(dst, c.expected));
    }
}

TEST(Mat4, DegenerateBuildersLeaveTargetUntouched)
{
    // 180 degrees halves to a quarter turn, where tan is infinite; 0 and 360 give tan 0.
    const std::vector<BuilderCase> cases = {
        {"perspective 180", [](Mat4* d) { Mat4::createPerspective(180.0f, 1.0f, 1.0f, 100.0f, d); }, {}},
        {"perspective 0", [](Mat4* d) { Mat4::createPerspective(0.0f, 1.0f, 1.0f, 100.0f, d); }, {}},
        {"perspective 360", [](Mat4* d) { Mat4::createPerspective(360.0f, 1.0f, 1.0f, 100.0f, d); }, {}},
        {"perspective aspect 0", [](Mat4* d) { Mat4::createPerspective(60.0f, 0.0f, 1.0f, 100.0f, d); }, {}},
        {"perspective near == far", [](Mat4* d) { Mat4::createPerspective(60.0f, 1.0f, 5.0f, 5.0f, d); }, {}},
        {"orthographic left == right", [](Mat4* d) { Mat4::createOrthographic(1, 1, 0, 1, 0, 1, d); }, {}},
        {"off centre bottom == top", [](Mat4* d) { Mat4::createOrthographicOffCenter(0, 1, 2, 2, 0, 1, d); }, {}},
        {"off centre near == far", [](Mat4* d) { Mat4::createOrthographicOffCenter(0, 1, 0, 1, 3, 3, d); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mat4 dst = garbage();
        c.build(&dst);
        // A rejected call must not write even one element, so the builders have to check their
        // input before they store anything. A caller that reuses a matrix keeps its earlier
        // contents.
        EXPECT_TRUE(bitsEqual(dst, garbage()));
    }
    // Just off the guard the projection is written.
    Mat4 dst = garbage();
    // Half of 179 degrees is 89.5, whose tangent is large but finite at about 114.6, so element 5
    // becomes about 0.0087 instead of the 9 it held before.
    Mat4::createPerspective(179.0f, 1.0f, 1.0f, 100.0f, &dst);
    EXPECT_FLOAT_EQ(dst.m[11], -1.0f);
    EXPECT_NEAR(dst.m[5], 1.0f / std::tan(89.5f * 0.017453292f), 1e-6f);
}

// There is no result to compare: the test passes when each call returns without writing through
// the null pointer.
TEST(Mat4, NullDestinationsAreIgnored)
{
    Mat4::createPerspective(60.0f, 1.0f, 1.0f, 10.0f, nullptr);
    Mat4::createOrthographic(0, 1, 0, 1, 0, 1, nullptr);
    Mat4::createScale(1, 2, 3, nullptr);
    Mat4::createRotation(Quaternion(), nullptr);
    Mat4::createTranslation(Vec3(), nullptr);
    Mat4::multiply(Mat4::IDENTITY, Mat4::IDENTITY, nullptr);
    Mat4::IDENTITY.transformVector(1, 2, 3, 1, nullptr);
    Mat4::IDENTITY.getTranslation(nullptr);
    SUCCEED();
}

TEST(Mat4, DefaultsAndCopies)
{
    // A tolerance of 0 asks for exact values, which an identity can meet because no arithmetic is
    // involved.
    EXPECT_TRUE(matNear(Mat4(), identityValues(), 0.0f));
    EXPECT_TRUE(matNear(Mat4::IDENTITY, identityValues(), 0.0f));
    Mat4 a = makeMat(kA);
    Mat4 b(a);
    EXPECT_TRUE(bitsEqual(a, b));
    Mat4 c;
    c.set(a);
    EXPECT_TRUE(bitsEqual(a, c));
    // Setting a matrix from itself has to leave it intact, so the copy must cope with source and
    // destination being the same memory.
    c.set(c);
    EXPECT_TRUE(bitsEqual(a, c));
    c.setIdentity();
    EXPECT_TRUE(bitsEqual(c, Mat4::IDENTITY));
}

TEST(Mat4, MultiplyTable)
{
    Mat4 t, s;
    Mat4::createTranslation(Vec3(1, 2, 3), &t);
    Mat4::createScale(2, 2, 2, &s);
    const struct {
        const char* name;
        std::array<float, 16> a, b, expected;
    } cases[] = {
        {"A*B", kA, kB, kAB},
        {"B*A", kB, kA, kBA},
        {"A*A", kA, kA, kAA},
        {"A*I", kA, identityValues(), kA},
        {"I*B", identityValues(), kB, kB},
        // Translate after scale: the translation is not scaled.
        {"T*S", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1},
         {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}},
        // Scale after translate: the translation is scaled.
        {"S*T", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1},
         {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mat4 dst = garbage();
        Mat4::multiply(makeMat(c.a), makeMat(c.b), &dst);
        // The inputs are small integers, and so are their products and sums, which float holds
        // exactly. That is why no tolerance is allowed.
        EXPECT_TRUE(matNear(dst, c.expected, 0.0f));

        // The raw-array function has to agree with the matrix class on both layout and operand
        // order. Its result is copied into a matrix just so that the same comparison can be used.
        float raw[16];
        MathUtil::multiplyMatrix(makeMat(c.a).m, makeMat(c.b).m, raw);
        Mat4 viaUtil;
        std::memcpy(viaUtil.m, raw, sizeof(raw));
        EXPECT_TRUE(matNear(viaUtil, c.expected, 0.0f));
    }
}

// Writing results straight into an operand would spoil later sums. In A*B stored into A, element 0
// turns from 2 into -3, and element 4 would then come out as -9 + 0 + 5 + 12 = 8 instead of 6 + 0
// + 5 + 12 = 23. The result must therefore be complete before the operands are overwritten,
// whichever of them is the target.
TEST(Mat4, MultiplyAliasing)
{
    Mat4 a = makeMat(kA);
    Mat4::multiply(a, makeMat(kB), &a);
    EXPECT_TRUE(matNear(a, kAB, 0.0f));

    Mat4 b = makeMat(kB);
    Mat4::multiply(makeMat(kA), b, &b);
    EXPECT_TRUE(matNear(b, kAB, 0.0f));

    Mat4 self = makeMat(kA);
    Mat4::multiply(self, self, &self);
    EXPECT_TRUE(matNear(self, kAA, 0.0f));

    Mat4 member = makeMat(kA);
    member.multiply(member);
    EXPECT_TRUE(matNear(member, kAA, 0.0f));

    Mat4 member2 = makeMat(kB);
    // The member form puts its argument on the right: B multiplied by A gives B*A. Callers that
    // chain transforms rely on this order.
    member2.multiply(makeMat(kA));
    EXPECT_TRUE(matNear(member2, kBA, 0.0f));
}

TEST(Mat4, PostMultiplyingHelpers)
{
    // Each helper applies its transform before the existing one.
    Mat4 t;
    Mat4::createTranslation(Vec3(1, 2, 3), &t);
    // The scale goes to the right of the translation, so the offset column keeps 1, 2, 3 and just
    // the axes are scaled.
    t.scale(2, 3, 4);
    EXPECT_TRUE(matNear(t, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1}));

    Mat4 s;
    Mat4::createScale(2, 3, 4, &s);
    // Here the existing scale acts on the new offset, so a step of 1 on each axis ends up as 2, 3,
    // 4.
    s.translate(1, 1, 1);
    EXPECT_TRUE(matNear(s, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 3, 4, 1}));
    s.setIdentity();
    Mat4::createScale(2, 3, 4, &s);
    // The vector overload must give the same matrix as the one that takes three floats.
    s.translate(Vec3(1, 1, 1));
    EXPECT_TRUE(matNear(s, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 3, 4, 1}));

    // Rotating 90 degrees about z, then translating along local x moves along world y.
    Mat4 r;
    Mat4::createRotation(Quaternion(0, 0, kS45, kS45), &r);
    r.translate(1, 0, 0);
    EXPECT_TRUE(matNear(r, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1}));

    Mat4 tr;
    Mat4::createTranslation(Vec3(1, 0, 0), &tr);
    // The same two kinds of transform in the opposite order: the offset was there first, so it
    // stays at (1, 0, 0) instead of being turned to (0, 1, 0) as above.
    tr.rotate(Quaternion(0, 0, kS45, kS45));
    EXPECT_TRUE(matNear(tr, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1}));
}

TEST(Mat4, Transpose)
{
    Mat4 a = makeMat(kA);
    a.transpose();
    for (int c = 0; c < 4; ++c) {
        // Row and column indices swap places in the flat array; for example, element 1 of the
        // result is element 4 of A, which is -1.
        for (int r = 0; r < 4; ++r) EXPECT_EQ(a.m[c * 4 + r], kA[r * 4 + c]);
    }
    float dst[16];
    MathUtil::transposeMatrix(makeMat(kA).m, dst);
    // Transposing moves values without computing anything, so both routes have to agree byte for
    // byte.
    EXPECT_EQ(0, std::memcmp(dst, a.m, sizeof(dst)));
}

// The negative value for B checks that the sign survives, which decomposition needs in order to
// detect a reflection. The scale matrix gives the product of its factors, 2 * 3 * 4 = 24.
TEST(Mat4, Determinant)
{
    Mat4 s;
    Mat4::createScale(2, 3, 4, &s);
    const struct {
        const char* name;
        Mat4 mat;
        float expected;
    } cases[] = {
        {"identity", Mat4::IDENTITY, 1.0f},
        {"A", makeMat(kA), 383.0f},
        {"B", makeMat(kB), -230.0f},
        {"scale", s, 24.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.mat.determinant(), c.expected);
    }
}

TEST(Mat4, InverseOfRegularMatrices)
{
    std::array<float, 16> invA;
    // The table holds integers and the division comes last, so the reference carries just one
    // rounding per element. Row 0 of A times the first stored column is 2*(-4) + (-1)*(-5) + 5*64
    // + 3*22 = 383, which becomes 1 after the division.
    for (int i = 0; i < 16; ++i) invA[i] = kInvA383[i] / 383.0f;

    Mat4 ts;
    Mat4::createTranslation(Vec3(1, 2, 3), &ts);
    // The matrix is translation times scale, so in its inverse the negated offset is divided by
    // the scale: -1/2, -2/4 and -3/8.
    ts.scale(2, 4, 8);
    const struct {
        const char* name;
        Mat4 mat;
        std::array<float, 16> expected;
    } cases[] = {
        {"identity", Mat4::IDENTITY, identityValues()},
        {"A", makeMat(kA), invA},
        // (T * S)^-1 = S^-1 * T^-1.
        {"translate * scale", ts, {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Inversion works in place and reports success, so it gets a copy; the original is still
        // needed for the copying variant and for the product below.
        Mat4 inv = c.mat;
        EXPECT_TRUE(inv.inverse());
        EXPECT_TRUE(matNear(inv, c.expected));
        EXPECT_TRUE(matNear(c.mat.getInversed(), c.expected));

        Mat4 product;
        // Multiplying back to the identity checks the inverse without relying on the reference
        // values.
        Mat4::multiply(c.mat, inv, &product);
        EXPECT_TRUE(matNear(product, identityValues()));
    }
}

TEST(Mat4, InverseOfSingularMatricesLeavesThemUnchanged)
{
    Mat4 zeroRow = makeMat(kA);
    // With column-major storage a row is every fourth element, so these four are row 1, while a
    // column such as 8 to 11 is contiguous.
    zeroRow.m[1] = zeroRow.m[5] = zeroRow.m[9] = zeroRow.m[13] = 0.0f;
    Mat4 zeroColumn = makeMat(kA);
    zeroColumn.m[8] = zeroColumn.m[9] = zeroColumn.m[10] = zeroColumn.m[11] = 0.0f;
    Mat4 allZero = makeMat({});
    Mat4 tiny; // determinant 1e-39: not zero, but below the tolerance
    Mat4::createScale(1e-13f, 1e-13f, 1e-13f, &tiny);
    Mat4 duplicateRows = makeMat(kA);
    // Row 3 becomes a copy of row 0. Two equal rows make the determinant zero although neither row
    // is zero, so looking for empty rows or columns would not catch this one.
    for (int c = 0; c < 4; ++c) duplicateRows.m[c * 4 + 3] = duplicateRows.m[c * 4 + 0];

    const struct {
        const char* name;
        Mat4 mat;
    } cases[] = {
        {"zero row", zeroRow}, {"zero column", zeroColumn}, {"all zero", allZero},
        {"tiny determinant", tiny}, {"two equal rows", duplicateRows},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mat4 m = c.mat;
        EXPECT_FALSE(m.inverse());
        // On failure the matrix must keep its exact contents, so the determinant has to be tested
        // before anything is stored.
        EXPECT_TRUE(bitsEqual(m, c.mat));
        // The copying variant has no way to report failure: for a singular matrix it hands back
        // the original values. A caller that needs to know has to use the in-place form and its
        // return value.
        EXPECT_TRUE(bitsEqual(c.mat.getInversed(), c.mat));
    }
}

TEST(Mat4, DecomposeTranslationRotationScale)
{
    const struct {
        const char* name;
        Vec3 scale;
        Quaternion rotation;
        Vec3 translation;
    } cases[] = {
        {"identity", Vec3(1, 1, 1), Quaternion(), Vec3()},
        {"90 deg about z", Vec3(2, 3, 4), Quaternion(0, 0, kS45, kS45), Vec3(1, 2, 3)},
        {"120 deg about (1,1,1)", Vec3(0.5f, 1, 2), Quaternion(0.5f, 0.5f, 0.5f, 0.5f), Vec3(-4, 0, 9)},
        // Half turns: the trace is 0, so each takes the branch of its largest diagonal.
        {"180 deg about x", Vec3(1, 2, 3), Quaternion(1, 0, 0, 0), Vec3()},
        {"180 deg about y", Vec3(1, 2, 3), Quaternion(0, 1, 0, 0), Vec3()},
        {"180 deg about z", Vec3(1, 2, 3), Quaternion(0, 0, 1, 0), Vec3()},
        {"170 deg about x", Vec3(1, 1, 1), Quaternion(0.9961947f, 0, 0, 0.0871557f), Vec3(1, 1, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mat4 m;
        // The order translation, rotation, scale is the one that decomposition undoes. With the
        // scale applied first, each column is a rotated axis times its factor: for 90 degrees
        // about z and scale (2, 3, 4), the first column is (0, 2, 0) with length 2 and the second
        // is (-3, 0, 0) with length 3.
        Mat4::createTranslation(c.translation, &m);
        m.rotate(c.rotation);
        m.scale(c.scale.x, c.scale.y, c.scale.z);

        Vec3 scale, translation;
        // The starting value is no valid rotation, so a quaternion that was never written cannot
        // pass for the identity.
        Quaternion rotation(9, 9, 9, 9);
        EXPECT_TRUE(m.decompose(&scale, &rotation, &translation));
        EXPECT_TRUE(vecNear(scale, c.scale.x, c.scale.y, c.scale.z));
        EXPECT_TRUE(vecNear(translation, c.translation.x, c.translation.y, c.translation.z));
        EXPECT_TRUE(quatNear(rotation, c.rotation));
    }
}

// A negative determinant says that there is a reflection but not on which axis, so the sign is by
// convention given to z. Scales of other mirrored matrices therefore do not come back as they went
// in, although scale and rotation together still describe the same matrix.
TEST(Mat4, DecomposeNegativeDeterminantPutsReflectionOnZ)
{
    Mat4 mirrorZ;
    Mat4::createScale(2, 3, -4, &mirrorZ);
    Vec3 scale;
    Quaternion rotation;
    EXPECT_TRUE(mirrorZ.decompose(&scale, &rotation, nullptr));
    EXPECT_TRUE(vecNear(scale, 2, 3, -4));
    EXPECT_TRUE(quatNear(rotation, Quaternion()));

    // A mirror in x becomes a mirror in z combined with a half turn about y.
    Mat4 mirrorX;
    // The column lengths are 2, 3 and 4, and the sign goes to z. What remains for the rotation is
    // diag(-1, 1, -1), the half turn about y, and that times (2, 3, -4) gives back (-2, 3, 4).
    Mat4::createScale(-2, 3, 4, &mirrorX);
    EXPECT_TRUE(mirrorX.decompose(&scale, &rotation, nullptr));
    EXPECT_TRUE(vecNear(scale, 2, 3, -4));
    EXPECT_TRUE(quatNear(rotation, Quaternion(0, 1, 0, 0)));
}

// A rotation is found by dividing each column by its length, which is impossible when a length is
// zero or nearly so. One such axis is enough to make the call fail if the rotation is wanted.
TEST(Mat4, DecomposeZeroScale)
{
    const struct {
        const char* name;
        Vec3 scale;
    } cases[] = {
        {"zero x", Vec3(0, 2, 3)},
        {"zero y", Vec3(2, 0, 3)},
        {"zero z", Vec3(2, 3, 0)},
        {"below tolerance", Vec3(1e-38f, 1, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mat4 m;
        Mat4::createTranslation(Vec3(7, 8, 9), &m);
        m.scale(c.scale.x, c.scale.y, c.scale.z);

        Vec3 scale(-1, -1, -1), translation;
        Quaternion rotation(9, 9, 9, 9);
        EXPECT_FALSE(m.decompose(&scale, &rotation, &translation));
        // Translation and scale are still written; the rotation is not.
        EXPECT_TRUE(vecNear(translation, 7, 8, 9));
        EXPECT_TRUE(vecNear(scale, c.scale.x, c.scale.y, c.scale.z));
        // These are still the values set before the call. Callers must check the return value
        // before they use the rotation.
        EXPECT_EQ(rotation.x, 9.0f);
        EXPECT_EQ(rotation.w, 9.0f);

        // Without a rotation asked for there is nothing to fail.
        EXPECT_TRUE(m.decompose(&scale, nullptr, nullptr));
    }
}

TEST(Mat4, DecomposeOptionalOutputs)
{
    // Even an all-zero matrix decomposes successfully when no rotation is requested, since the
    // translation is simply read out. It overwrites the ones set beforehand.
    const Mat4 zero = makeMat({});
    Vec3 translation(1, 1, 1);
    EXPECT_TRUE(zero.decompose(nullptr, nullptr, &translation));
    EXPECT_TRUE(vecNear(translation, 0, 0, 0));
    EXPECT_TRUE(zero.decompose(nullptr, nullptr, nullptr));

    Mat4 m;
    Mat4::createRotation(Quaternion(0, 0, kS45, kS45), &m);
    Quaternion rotation;
    // The rotation has to come out right without a place to store the scale, so the scale has to
    // be handled internally whether or not the caller asks for it.
    EXPECT_TRUE(m.decompose(nullptr, &rotation, nullptr));
    EXPECT_TRUE(quatNear(rotation, Quaternion(0, 0, kS45, kS45)));
}

// Each output is scale times input plus offset times w. On x that is 2 + 5 = 7 for a point, 2 + 0
// = 2 for a direction and 2 + 5 * 2 = 12 for w = 2, where a division by w would have given 6.
TEST(Mat4, TranslationAndVectorTransforms)
{
    Mat4 m;
    Mat4::createTranslation(Vec3(5, 6, 7), &m);
    m.scale(2, 3, 4);

    Vec3 t;
    m.getTranslation(&t);
    EXPECT_TRUE(vecNear(t, 5, 6, 7, 0.0f));

    const struct {
        const char* name;
        float x, y, z, w;
        Vec3 expected;
    } cases[] = {
        {"point", 1, 1, 1, 1, Vec3(7, 9, 11)},
        {"direction", 1, 1, 1, 0, Vec3(2, 3, 4)},
        {"w = 2 is not divided out", 1, 1, 1, 2, Vec3(12, 15, 18)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 dst(-1, -1, -1);
        m.transformVector(c.x, c.y, c.z, c.w, &dst);
        EXPECT_TRUE(vecNear(dst, c.expected.x, c.expected.y, c.expected.z));
    }

    Vec3 v(1, 1, 1);
    m.transformVector(v, &v); // in place: a direction ignores the translation
    EXPECT_TRUE(vecNear(v, 2, 3, 4));

    // A projection's w is ignored by transformVector.
    Mat4 p;
    // With near 1 and far 3, depth maps to -2 * z - 3, so z = -2 gives 1. The full product would
    // have w = 2; the expected (1, 1, 1) shows that no division takes place, since that would give
    // 0.5 on each axis. Callers that need perspective have to divide by w themselves.
    Mat4::createPerspective(90.0f, 1.0f, 1.0f, 3.0f, &p);
    Vec3 projected;
    p.transformVector(1, 1, -2, 1, &projected);
    EXPECT_TRUE(vecNear(projected, 1, 1, 1));
}
