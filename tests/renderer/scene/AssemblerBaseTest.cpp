// Assembler base: the shared dirty word, its replacement, and the custom world matrix.
#include "SceneTestSupport.h"
#include "math/Mat4.h"

namespace scenetest {
namespace {

// The word lives in the script array's memory, so either side sees the other's writes at once.
// With no array nothing is dirty. The array is rooted while held, which keeps the collector from
// freeing it.
TEST_F(SceneTest, DirtyWordIsSharedWithTheScriptArray) {
    auto* assembler = new AssemblerBase();
    EXPECT_FALSE(assembler->isDirty(1));
    EXPECT_TRUE(assembler->setDirty(nullptr));
    EXPECT_FALSE(assembler->isDirty(1));
    assembler->disableDirty(1);  // without an array: nothing

    se::Object* first = makeArray(4, se::Object::TypedArrayType::UINT32);
    uint8_t* bytes = nullptr;
    size_t length = 0;
    first->getTypedArrayData(&bytes, &length);
    ASSERT_TRUE(assembler->setDirty(first));
    EXPECT_EQ(first->getRootCount(), 1u);
    ASSERT_TRUE(assembler->setDirty(first));  // the one held: nothing changes
    EXPECT_EQ(first->getRootCount(), 1u);
    *reinterpret_cast<uint32_t*>(bytes) = AssemblerBase::DIRTY_OPACITY | AssemblerBase::DIRTY_VERTICES;
    EXPECT_TRUE(assembler->isDirty(AssemblerBase::DIRTY_VERTICES));
    // Only the given bit is cleared; the opacity bit must survive.
    assembler->disableDirty(AssemblerBase::DIRTY_VERTICES);
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(bytes), AssemblerBase::DIRTY_OPACITY);

    // Arrays that cannot hold the word are refused and the held one stays.
    EXPECT_FALSE(assembler->setDirty(makeArray(3)));
    EXPECT_FALSE(assembler->setDirty(evalObject("new ArrayBuffer(4)")));
    EXPECT_FALSE(assembler->setDirty(evalObject("new Uint8Array(new ArrayBuffer(8), 1)")));
    EXPECT_TRUE(assembler->isDirty(AssemblerBase::DIRTY_OPACITY));

    // The replacement is rooted and the old array unrooted. Its word is zero, so the earlier
    // opacity bit no longer shows.
    se::Object* second = makeArray(8);
    ASSERT_TRUE(assembler->setDirty(second));
    EXPECT_EQ(first->getRootCount(), 0u);
    EXPECT_FALSE(assembler->isDirty(AssemblerBase::DIRTY_OPACITY));
    assembler->release();
    EXPECT_EQ(second->getRootCount(), 0u);
}

TEST_F(SceneTest, CustomWorldMatrixIsAllocatedOnceAndCleared) {
    auto* assembler = new AssemblerBase();
    assembler->clearCustomWorldMatirx();
    EXPECT_EQ(assembler->getCustomWorldMatrix(), nullptr);
    pellum2d::Mat4 m;
    m.m[12] = 3;
    assembler->setCustomWorldMatrix(m);
    // The second set copies into the same allocation, so this pointer stays valid until the clear.
    const pellum2d::Mat4* held = assembler->getCustomWorldMatrix();
    m.m[12] = 4;
    assembler->setCustomWorldMatrix(m);
    EXPECT_EQ(assembler->getCustomWorldMatrix(), held);
    EXPECT_EQ(held->m[12], 4);
    assembler->clearCustomWorldMatirx();
    EXPECT_EQ(assembler->getCustomWorldMatrix(), nullptr);
    assembler->setUseModel(true);
    EXPECT_TRUE(assembler->getUseModel());
    assembler->release();
}

} // namespace
} // namespace scenetest
