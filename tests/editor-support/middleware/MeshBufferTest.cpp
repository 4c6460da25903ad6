// Per-format mesh buffers: their sizes, the switch to a new GPU pair at the vertex limit, and
// what reaches the GPU.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstring>
#include <vector>

#include "MiddlewareTestSupport.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "renderer/gfx/PMIndexBuffer.h"
#include "renderer/gfx/PMVertexBuffer.h"
#include "support/HeadlessGL.h"

namespace middlewaretest {
namespace {

using pellum2d::middleware::MeshBuffer;

class MeshBufferTest : public ::testing::Test {
protected:
    void SetUp() override { pellum2d::test::resetGLState(); }
};

TEST_F(MeshBufferTest, StartsWithOnePairSizedForTheFormat)
{
    struct Case {
        int format;
        size_t vertexBytes;
        size_t vertexCapacity;
    };
    const Case cases[] = {{5, 20, 1310700}, {6, 24, 1572840}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        MeshBuffer buffer(c.format);
        EXPECT_EQ(buffer.getVertexBytes(), c.vertexBytes);
        EXPECT_EQ(buffer.getVB().getCapacity(), c.vertexCapacity);
        EXPECT_EQ(buffer.getVB().getMaxSize(), c.vertexCapacity);
        EXPECT_EQ(buffer.getIB().getCapacity(), 1024000u);
        EXPECT_EQ(buffer.getIB().getMaxSize(), 1024000u);
        EXPECT_EQ(buffer.getPairCount(), 1u);
        EXPECT_EQ(buffer.getBufferPos(), 0u);
        EXPECT_EQ(buffer.getGLVB()->getCount(), 65535u);
        EXPECT_EQ(buffer.getGLVB()->getBytes(), c.vertexCapacity);
        EXPECT_EQ(buffer.getGLIB()->getCount(), 512000u);
        EXPECT_EQ(buffer.getGLIB()->getFormat(), pellum2d::renderer::IndexFormat::UINT16);
    }
}

TEST_F(MeshBufferTest, PassingTheVertexLimitMovesToTheNextPair)
{
    MeshBuffer buffer(5);
    auto& vb = buffer.getVB();
    auto& ib = buffer.getIB();
    // 65,535 vertices fill the first pair exactly.
    EXPECT_FALSE(vb.checkSpace(65535 * 20, true));
    for (int i = 0; i < 65535; ++i) {
        vb.writeFloat32(static_cast<float>(i));
        vb.move(16);
    }
    ib.checkSpace(6, true);
    for (uint16_t index : {uint16_t(0), uint16_t(1), uint16_t(65534)}) {
        ib.writeUint16(index);
    }
    EXPECT_FALSE(vb.isOutRange());
    pellum2d::renderer::VertexBuffer* firstVB = buffer.getGLVB();
    pellum2d::renderer::IndexBuffer* firstIB = buffer.getGLIB();

    // One vertex more: what was written goes to the first pair, writing restarts in a second.
    EXPECT_TRUE(vb.checkSpace(20, true));
    EXPECT_EQ(buffer.getBufferPos(), 1u);
    EXPECT_EQ(buffer.getPairCount(), 2u);
    EXPECT_EQ(vb.getCurPos(), 0u);
    EXPECT_EQ(ib.getCurPos(), 0u);
    EXPECT_NE(buffer.getGLVB(), firstVB);

    std::vector<uint8_t> vertices = readBuffer(GL_ARRAY_BUFFER, firstVB->getHandle(), 65535 * 20);
    float last = 0;
    std::memcpy(&last, vertices.data() + 65534 * 20, 4);
    EXPECT_EQ(last, 65534.0f);
    std::vector<uint8_t> indices = readBuffer(GL_ELEMENT_ARRAY_BUFFER, firstIB->getHandle(), 6);
    uint16_t words[3];
    std::memcpy(words, indices.data(), 6);
    EXPECT_EQ(words[2], 65534);

    // A later frame reuses the second pair instead of making a third.
    buffer.reset();
    EXPECT_EQ(buffer.getBufferPos(), 0u);
    EXPECT_EQ(vb.getCurPos(), 0u);
    buffer.next();
    EXPECT_EQ(buffer.getBufferPos(), 1u);
    EXPECT_EQ(buffer.getPairCount(), 2u);
    buffer.next();
    EXPECT_EQ(buffer.getPairCount(), 3u);
}

TEST_F(MeshBufferTest, ReservingPastTheIndexLimitMovesBothToTheNextPair)
{
    MeshBuffer buffer(5);
    auto& vb = buffer.getVB();
    auto& ib = buffer.getIB();
    EXPECT_FALSE(buffer.reserve(3 * 20, 1024000));
    vb.move(3 * 20);
    ib.move(1024000);
    pellum2d::renderer::VertexBuffer* firstVB = buffer.getGLVB();
    // Indices of the next pair would not address the vertices left in this one.
    EXPECT_TRUE(buffer.reserve(20, 2));
    EXPECT_EQ(buffer.getBufferPos(), 1u);
    EXPECT_EQ(vb.getCurPos(), 0u);
    EXPECT_EQ(ib.getCurPos(), 0u);
    EXPECT_NE(buffer.getGLVB(), firstVB);
    // Past the vertex limit the same.
    vb.move(20 * (MeshBuffer::MAX_VERTEX_COUNT - 1));
    EXPECT_TRUE(buffer.reserve(2 * 20, 6));
    EXPECT_EQ(buffer.getBufferPos(), 2u);
    EXPECT_FALSE(buffer.reserve(2 * 20, 6));
}

TEST_F(MeshBufferTest, UploadsOnlyWhatWasWritten)
{
    MeshBuffer buffer(6);
    pellum2d::renderer::VertexBuffer* vb = buffer.getGLVB();
    // Nothing written: nothing uploaded, the store keeps its first bytes.
    buffer.getVB().writeFloat32(9.0f);
    buffer.uploadVB();
    buffer.reset();
    buffer.uploadVB();
    buffer.uploadIB();
    std::vector<uint8_t> bytes = readBuffer(GL_ARRAY_BUFFER, vb->getHandle(), 4);
    float value = 0;
    std::memcpy(&value, bytes.data(), 4);
    EXPECT_EQ(value, 9.0f);
}

} // namespace
} // namespace middlewaretest
