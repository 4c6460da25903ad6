// Script typed arrays as byte buffers, and their pool: sizes, limits, restarts.
#include "MiddlewareTestSupport.h"

#include <vector>

#include "editor-support/middleware/IOTypedArray.h"
#include "editor-support/middleware/TypedArrayPool.h"

namespace middlewaretest {
namespace {

using pellum2d::middleware::IOTypedArray;
using pellum2d::middleware::TypedArrayPool;
using Type = se::Object::TypedArrayType;

// Gives the size in bytes, not in elements. The data pointer is fetched only because the call
// returns both.
size_t byteLength(se::Object* arr)
{
    uint8_t* data = nullptr;
    size_t length = 0;
    arr->getTypedArrayData(&data, &length);
    return length;
}

using TypedArrayPoolTest = ScriptTest;
using IOTypedArrayTest = ScriptTest;

// Sizes are rounded up to a multiple of 1,024 bytes, and that rounded size together with the
// element type is the key for pushing and finding arrays. A request of 5,000 bytes thus yields an
// array of 5 * 1,024 = 5,120.
TEST_F(TypedArrayPoolTest, PopRoundsUpAndPushedArraysAreFoundByTheirRoundedSize)
{
    auto* pool = TypedArrayPool::getInstance();
    struct Case {
        size_t request;
        size_t bytes;
    };
    const Case sizes[] = {{1, 1024}, {1024, 1024}, {1025, 2048}, {1500, 2048}, {2048, 2048}, {5000, 5120}};
    for (const auto& c : sizes) {
        se::Object* arr = pool->pop(Type::FLOAT32, c.request);
        ASSERT_NE(arr, nullptr);
        EXPECT_EQ(byteLength(arr), c.bytes) << c.request;
        EXPECT_TRUE(arr->isRooted());
        // The array goes back under its real size, not the requested one, because the pool files
        // it under the size given here.
        pool->push(Type::FLOAT32, c.bytes, arr);
    }

    // One array of 2,048 bytes serves every pop from 1,025 to 2,048 bytes, last in first out.
    se::Object* arr = pool->pop(Type::UINT8, 1500);
    pool->push(Type::UINT8, 2048, arr);
    // Each round pushes the array back, so the next pop can find it again; all three requests
    // round up to 2,048.
    for (size_t request : {1025u, 1600u, 2048u}) {
        se::Object* again = pool->pop(Type::UINT8, request);
        EXPECT_EQ(again, arr) << request;
        pool->push(Type::UINT8, 2048, again);
    }
    se::Object* other = pool->pop(Type::UINT8, 1024);  // another key
    EXPECT_NE(other, arr);
    se::Object* otherType = pool->pop(Type::INT16, 2048);  // another element type
    EXPECT_NE(otherType, arr);
    pool->push(Type::UINT8, 1024, other);
    pool->push(Type::INT16, 2048, otherType);
}

TEST_F(TypedArrayPoolTest, KeepsFiftyArraysPerKeyAndNoDuplicates)
{
    auto* pool = TypedArrayPool::getInstance();
    // The pool is a shared instance and the counts below are absolute, so the key has to be empty
    // at the start.
    const size_t before = pool->count(Type::UINT32, 3072);
    ASSERT_EQ(before, 0u);
    std::vector<se::Object*> arrays;
    for (int i = 0; i < 51; ++i) {
        // Made directly and not popped, so that there are 51 distinct arrays. They are rooted
        // because arrays from pop are rooted too.
        arrays.push_back(se::Object::createTypedArray(Type::UINT32, nullptr, 3072));
        arrays.back()->root();
    }
    pool->push(Type::UINT32, 3072, arrays[0]);
    // The same array pushed twice is stored once; otherwise two later pops could hand one array to
    // two users.
    pool->push(Type::UINT32, 3072, arrays[0]);
    EXPECT_EQ(pool->count(Type::UINT32, 3072), 1u);
    // Hold one count of the 51st so that its release can be seen.
    arrays[50]->incRef();
    // One array is already stored, so indices 1 to 49 fill the key to 50, and index 50 meets a
    // full key. That one is unrooted and loses the count it came with, which leaves the one taken
    // above.
    for (int i = 1; i < 51; ++i) {
        pool->push(Type::UINT32, 3072, arrays[i]);
    }
    EXPECT_EQ(pool->count(Type::UINT32, 3072), 50u);
    EXPECT_FALSE(arrays[50]->isRooted());
    EXPECT_EQ(arrays[50]->getRefCount(), 1);
    arrays[50]->decRef();
    pool->push(Type::UINT32, 3072, nullptr);
    EXPECT_EQ(pool->count(Type::UINT32, 3072), 50u);
}

// Follows one array that is in the pool and one that is out of it while the engine stops, then
// checks that pooling works again after the start.
TEST_F(TypedArrayPoolTest, ReleasesEverythingAcrossAnEngineRestart)
{
    auto* pool = TypedArrayPool::getInstance();
    pool->push(Type::FLOAT32, 1024, pool->pop(Type::FLOAT32, 1024));
    ASSERT_GE(pool->count(Type::FLOAT32, 1024), 1u);
    // Taken out again so that it is in use during the cleanup. The extra count below keeps the
    // object readable after the pool has released it.
    se::Object* kept = pool->pop(Type::FLOAT32, 1024);
    kept->incRef();

    engine->cleanup();
    EXPECT_FALSE(pool->isAccepting());
    EXPECT_EQ(pool->count(Type::FLOAT32, 1024), 0u);
    // Between cleanup and start, what comes back is released.
    pool->push(Type::FLOAT32, 1024, kept);
    EXPECT_EQ(pool->count(Type::FLOAT32, 1024), 0u);
    // The push dropped the count that came with the pop, so only the test's own is left.
    EXPECT_EQ(kept->getRefCount(), 1);
    kept->decRef();

    engine->addRegisterCallback([](se::Object*) { return true; });
    ASSERT_TRUE(engine->start());
    EXPECT_TRUE(pool->isAccepting());
    se::Object* fresh = pool->pop(Type::FLOAT32, 1024);
    pool->push(Type::FLOAT32, 1024, fresh);
    EXPECT_EQ(pool->count(Type::FLOAT32, 1024), 1u);

    // And again: the pool re-armed its hooks.
    engine->cleanup();
    // The array pushed after the restart must be gone as well. Hooks that ran for the first
    // cleanup only would leave the count at 1.
    EXPECT_EQ(pool->count(Type::FLOAT32, 1024), 0u);
    engine->addRegisterCallback([](se::Object*) { return true; });
    // Leaves a started engine behind, which TearDown then cleans up.
    ASSERT_TRUE(engine->start());
    EXPECT_TRUE(pool->isAccepting());
}

TEST_F(IOTypedArrayTest, ScriptsSeeWhatNativeCodeWrites)
{
    IOTypedArray buffer(Type::FLOAT32, 4096);
    ASSERT_NE(buffer.getTypeArray(), nullptr);
    EXPECT_EQ(buffer.getCapacity(), 4096u);
    EXPECT_TRUE(buffer.getTypeArray()->isRooted());
    buffer.writeFloat32(1.5f);
    buffer.writeFloat32(2.25f);
    engine->getGlobalObject()->setProperty("shared", se::Value(buffer.getTypeArray()));
    EXPECT_EQ(evalNumber("shared.length"), 1024);
    EXPECT_EQ(evalNumber("shared[0] + shared[1]"), 3.75);

    // Growing swaps in a new script array, with the old bytes when asked.
    se::Object* old = buffer.getTypeArray();
    // The 4,096 bytes are too few for 8,000, so the buffer grows to 8,192, the next multiple of
    // 1,024.
    buffer.checkSpace(8000, true);
    EXPECT_EQ(buffer.getCapacity(), 8192u);
    EXPECT_NE(buffer.getTypeArray(), old);
    EXPECT_EQ(byteLength(buffer.getTypeArray()), 8192u);
    // The script variable still refers to the old array after the growth, so it has to be set
    // again before the script can see the new one.
    engine->getGlobalObject()->setProperty("shared", se::Value(buffer.getTypeArray()));
    EXPECT_EQ(evalNumber("shared[0] + shared[1]"), 3.75);
    // The write position survives the growth: two floats of 4 bytes each, so the next write
    // follows them.
    EXPECT_EQ(buffer.getCurPos(), 8u);
}

// With the third constructor argument true, the buffer takes its array from the pool and gives it
// back when it goes out of scope. The scopes below make those moments visible in the pool's
// counts.
TEST_F(IOTypedArrayTest, PooledArraysComeBackToThePool)
{
    auto* pool = TypedArrayPool::getInstance();
    se::Object* first = nullptr;
    {
        IOTypedArray buffer(Type::UINT8, 1500, true);
        EXPECT_EQ(buffer.getCapacity(), 2048u);
        first = buffer.getTypeArray();
        buffer.writeUint32(0xFFFFFFFFu);
    }
    EXPECT_EQ(pool->count(Type::UINT8, 2048), 1u);
    {
        // 1,100 rounds up to 2,048 like the 1,500 before it, so this buffer gets the very array
        // the first one returned, and the key is empty again.
        IOTypedArray again(Type::UINT8, 1100, true);
        EXPECT_EQ(again.getTypeArray(), first);
        EXPECT_EQ(pool->count(Type::UINT8, 2048), 0u);
        // Growing a pooled buffer hands the old array back under its size.
        again.resize(3000, false);
        EXPECT_EQ(again.getCapacity(), 3072u);
        EXPECT_EQ(pool->count(Type::UINT8, 2048), 1u);
    }
    // The array is returned under the size it had grown to, not under the size the buffer was
    // built with.
    EXPECT_EQ(pool->count(Type::UINT8, 3072), 1u);
}

} // namespace
} // namespace middlewaretest
