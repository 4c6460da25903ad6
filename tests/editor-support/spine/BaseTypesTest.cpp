// The runtime's base types: strings, vectors, the list map, pools, type records, colours, maths
// and the renderer-object slot.
#include <gtest/gtest.h>

#include <cstring>

#include "spine/spine.h"

using namespace spine;

namespace {

// Counts live copies, so that vector operations can be checked for leaks and double frees.
struct Counted {
    // The counter is shared by every test in the process, so a test that uses it has to bring it
    // back to zero.
    static int live;
    int value = 0;
    Counted(int v = 0) : value(v) { live++; }
    Counted(const Counted& o) : value(o.value) { live++; }
    // Assignment overwrites an object that already exists, so the count must not move here; only
    // constructors and the destructor change it.
    Counted& operator=(const Counted& o) = default;
    ~Counted() { live--; }
    bool operator==(const Counted& o) const { return value == o.value; }
};
int Counted::live = 0;

} // namespace

TEST(SpineString, EmptyFormsAndEquality)
{
    // Two empty forms are kept apart: a null pointer gives a null buffer, "" gives a real buffer
    // holding only the terminator. Both have length 0, yet they do not compare equal.
    String fromNull(nullptr);
    String fromEmpty("");
    EXPECT_EQ(0u, fromNull.length());
    EXPECT_EQ(nullptr, fromNull.buffer());
    EXPECT_EQ(0u, fromEmpty.length());
    ASSERT_NE(nullptr, fromEmpty.buffer());
    EXPECT_FALSE(fromNull == fromEmpty);
    EXPECT_TRUE(String("") == String(""));
    EXPECT_TRUE(String() == String(nullptr));
    EXPECT_TRUE(String("abc") == String("abc"));
    EXPECT_FALSE(String("abc") == String("abd"));
    EXPECT_FALSE(String("abc") == String("ab"));
}

TEST(SpineString, AssignAppendAndOwn)
{
    String s("ab");
    // Self-assignment must not release the buffer before reading from it.
    s = s;
    EXPECT_STREQ("ab", s.buffer());
    // Source and destination are the same string here, so the text has to survive any move of the
    // buffer while it grows.
    s.append(s);
    EXPECT_STREQ("abab", s.buffer());
    s.append(String(""));
    EXPECT_EQ(4u, s.length());
    String copy(s);
    EXPECT_NE(copy.buffer(), s.buffer());
    EXPECT_TRUE(copy == s);
    s = static_cast<const char*>(nullptr);
    EXPECT_EQ(nullptr, s.buffer());

    // Four bytes hold three characters and the terminator. After own() the string holds this very
    // block instead of a copy, so the test does not free it.
    char* owned = SpineExtension::calloc<char>(4, __FILE__, __LINE__);
    strcpy(owned, "xyz");
    String adopted;
    adopted.own(owned);
    EXPECT_EQ(owned, adopted.buffer());
    EXPECT_EQ(3u, adopted.length());
}

TEST(SpineVector, GrowthRule)
{
    Vector<int> v;
    const struct {
        int count;
        // The expected capacities fit a minimum of 8 and then growth by 1.75, rounded down: 8 *
        // 1.75 = 14 and 14 * 1.75 = 24.5, which gives 24.
        size_t capacity;
    } cases[] = {{1, 8}, {8, 8}, {9, 14}, {14, 14}, {15, 24}};
    // Carried over between the cases, so one vector grows through all of them and its elements
    // have to survive each move.
    int added = 0;
    for (const auto& c : cases) {
        while (added < c.count) v.add(added++);
        EXPECT_EQ(c.capacity, v.getCapacity()) << "after " << c.count << " elements";
    }
    for (int i = 0; i < added; i++) EXPECT_EQ(i, v[i]);

    Vector<float> sized;
    // setSize applies the minimum capacity of 8, while reserve below allocates exactly what is
    // asked and leaves the size at 0.
    sized.setSize(3, 0);
    EXPECT_EQ(8u, sized.getCapacity());
    EXPECT_EQ(3u, sized.size());
    EXPECT_EQ(0.0f, sized[2]);

    Vector<float> reserved;
    reserved.reserve(3);
    EXPECT_EQ(3u, reserved.getCapacity());
    EXPECT_EQ(0u, reserved.size());
}

TEST(SpineVector, RemoveAtAddOfOwnElementAndLifetimes)
{
    {
        // The inner scope destroys both vectors and the copy before the final count is read.
        Vector<Counted> v;
        v.add(Counted(1));
        v.add(Counted(2));
        v.add(Counted(3));
        EXPECT_EQ(3, Counted::live);
        // The later elements move down in order and exactly one object dies: 1, 2, 3 becomes 2, 3.
        v.removeAt(0);
        ASSERT_EQ(2u, v.size());
        EXPECT_EQ(2, v[0].value);
        EXPECT_EQ(3, v[1].value);
        EXPECT_EQ(2, Counted::live);

        Vector<Counted> full;
        // Eight elements with the values 10 to 17 fill the first allocation, so the next add has
        // to reallocate.
        for (int i = 0; i < 8; i++) full.add(Counted(10 + i));
        ASSERT_EQ(full.size(), full.getCapacity());
        // The argument refers to storage that this very call replaces. Its value must be taken
        // before the old block goes, or element 8 would not be 10.
        full.add(full[0]);
        EXPECT_EQ(10, full[8].value);
        EXPECT_TRUE(full.contains(Counted(17)));
        Vector<Counted> copy(full);
        EXPECT_EQ(full.getCapacity(), copy.getCapacity());
        EXPECT_EQ(17, copy[7].value);
    }
    EXPECT_EQ(0, Counted::live);
}

TEST(SpineHashMap, PutReplacesAndNewestFirst)
{
    HashMap<int, float> map;
    map.put(1, 1.0f);
    map.put(2, 2.0f);
    // Putting key 1 again changes its value in place: the size stays 2 and key 1 still comes after
    // the newer key 2 in the iteration.
    map.put(1, 3.0f);
    EXPECT_EQ(2u, map.size());
    EXPECT_TRUE(map.hasKey(1));
    EXPECT_FALSE(map.hasKey(5));
    EXPECT_EQ(3.0f, map.get(1));
    HashMap<int, float>::Entries entries = map.getEntries();
    ASSERT_TRUE(entries.hasNext());
    EXPECT_EQ(2, entries.next().key);
    EXPECT_EQ(1, entries.next().key);
    EXPECT_FALSE(entries.hasNext());
    map.clear();
    EXPECT_EQ(0u, map.size());
}

TEST(SpinePool, LastFreedFirstReusedAndNoDuplicates)
{
    Pool<Vector<int>> pool;
    Vector<int>* a = pool.obtain();
    Vector<int>* b = pool.obtain();
    pool.free(a);
    // A second free of the same object must be ignored, otherwise two later obtain calls could
    // hand out one object twice.
    pool.free(a);
    EXPECT_EQ(1u, pool.size());
    pool.free(b);
    EXPECT_EQ(b, pool.obtain());
    EXPECT_EQ(a, pool.obtain());
    pool.free(a);
    pool.free(b);
}

TEST(SpineRTTI, InstanceOfFollowsParentsExactlyComparesNames)
{
    EXPECT_TRUE(MeshAttachment::rtti.instanceOf(VertexAttachment::rtti));
    EXPECT_TRUE(MeshAttachment::rtti.instanceOf(Attachment::rtti));
    EXPECT_FALSE(MeshAttachment::rtti.isExactly(VertexAttachment::rtti));
    EXPECT_FALSE(RegionAttachment::rtti.instanceOf(VertexAttachment::rtti));
    EXPECT_TRUE(Bone::rtti.instanceOf(Updatable::rtti));
    EXPECT_TRUE(PathConstraint::rtti.instanceOf(Updatable::rtti));
    EXPECT_TRUE(AtlasAttachmentLoader::rtti.instanceOf(AttachmentLoader::rtti));
    // A separate record at another address: isExactly still matches it because the names are
    // equal.
    RTTI sameName("MeshAttachment");
    EXPECT_TRUE(MeshAttachment::rtti.isExactly(sameName));
    EXPECT_STREQ("ClippingAttachment", ClippingAttachment::rtti.getClassName());
}

TEST(SpineMath, ConstantsNanAndInterpolations)
{
    EXPECT_FLOAT_EQ(57.295776f, MathUtil::Rad_Deg);
    EXPECT_FLOAT_EQ(0.017453292f, MathUtil::Deg_Rad);
    // Every NaN encoding counts (0/0 gives 0xFFC00000 here); infinities and numbers do not.
    const struct {
        uint32_t bits;
        bool nan;
    } encodings[] = {
        {0x7FC00000u, true},  {0xFFC00000u, true},  {0x7F800001u, true},  {0xFFFFFFFFu, true},
        {0x7F800000u, false}, {0xFF800000u, false}, {0x3F800000u, false}, {0x00000000u, false},
    };
    for (const auto& e : encodings) {
        float v;
        // Copies the bit pattern as it is; a cast would convert the integer's value instead.
        memcpy(&v, &e.bits, 4);
        EXPECT_EQ(e.nan, MathUtil::isNan(v)) << std::hex << e.bits;
    }
    // volatile keeps the compiler from working out 0/0 at compile time.
    volatile float zero = 0;
    EXPECT_TRUE(MathUtil::isNan(zero / zero));
    EXPECT_EQ(0.0f, MathUtil::sign(0.0f));
    EXPECT_EQ(-1.0f, MathUtil::sign(-3.0f));
    EXPECT_EQ(2.0f, MathUtil::clamp(5.0f, 0, 2));

    PowInterpolation pow2(2);
    PowOutInterpolation powOut2(2);
    // The curve eases at both ends and is mirrored at 0.5: 0.25 gives (2 * 0.25)^2 / 2 = 0.125,
    // and 0.75 gives 1 - 0.125.
    EXPECT_FLOAT_EQ(0.875f, pow2.apply(0.75f));
    EXPECT_FLOAT_EQ(0.125f, pow2.apply(0.25f));
    EXPECT_FLOAT_EQ(0.75f, powOut2.apply(0.5f));
    EXPECT_FLOAT_EQ(15.0f, pow2.interpolate(10, 20, 0.5f));
    for (int i = 0; i < 100; i++) {
        float r = MathUtil::randomTriangular(-2, 2);
        EXPECT_GE(r, -2.0f);
        EXPECT_LE(r, 2.0f);
    }
}

TEST(SpineColor, EveryOperationClamps)
{
    Color c(2, -1, 0.5f, 1);
    EXPECT_EQ(1.0f, c.r);
    EXPECT_EQ(0.0f, c.g);
    // Red is held at 1 instead of reaching 1.7. Green gives 0.2 only because the constructor
    // stored 0 and not -1.
    c.add(0.7f, 0.2f, 0, 0);
    EXPECT_EQ(1.0f, c.r);
    EXPECT_FLOAT_EQ(0.2f, c.g);
    c.set(-5, 5, 0.25f, 0.5f);
    EXPECT_EQ(0.0f, c.r);
    EXPECT_EQ(1.0f, c.g);
}

TEST(SpineRendererObject, DisposeOnReplaceAndDestruction)
{
    // Being static, it can be used by the lambdas without a capture, which keeps them convertible
    // to plain function pointers.
    static int disposed;
    disposed = 0;
    int first = 0, second = 0;
    {
        HasRendererObject holder;
        holder.setRendererObject(&first, [](void*) { disposed++; });
        // Setting the same pointer again is not a replacement, so nothing is disposed. The first
        // disposal comes with the other pointer, the second with the holder's destruction.
        holder.setRendererObject(&first, [](void*) { disposed++; });
        EXPECT_EQ(0, disposed);
        holder.setRendererObject(&second, [](void*) { disposed++; });
        EXPECT_EQ(1, disposed);
    }
    EXPECT_EQ(2, disposed);
}
