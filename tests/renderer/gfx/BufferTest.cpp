// Vertex formats, vertex buffers and index buffers: layout, growth, refusals and the GL store.
#include "GfxTestSupport.h"

#include "base/PMAutoreleasePool.h"

#include <algorithm>
#include <cstring>

namespace pellum2d {
namespace test {
namespace {

using namespace renderer;

// The bytes of the GL store of buffer, read back through a mapping.
std::vector<uint8_t> storeOf(GLenum target, GLuint buffer)
{
    // The read goes through the binding point of target, which ends up at 0, so whatever a caller
    // had bound there is gone afterwards.
    pmBindBuffer(target, buffer);
    GLint size = 0;
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // GL rejects a mapping of zero length, so an empty store skips it and comes back as an empty
    // vector. If the mapping fails, the bytes stay zero and the caller's comparison shows it.
    if (size > 0) {
        void* mapped = glMapBufferRange(target, 0, size, GL_MAP_READ_BIT);
        if (mapped) memcpy(bytes.data(), mapped, bytes.size());
        glUnmapBuffer(target);
    }
    pmBindBuffer(target, 0);
    return bytes;
}

using BufferTest = DeviceTest;

TEST_F(BufferTest, VertexFormatLaysOutElementsInOrder)
{
    struct Case {
        const VertexFormat* format;
        size_t hash;
        size_t offset;
        int32_t bytes;
    };
    // Offsets add up the sizes of the elements before: in XY_UV_Color the position takes 8 bytes
    // and the UV 8, so the colour starts at 16 and its 4 bytes end the vertex at 20. A second
    // colour starts there and makes 24.
    const std::vector<Case> cases = {
        {&VertexFormat::XY_UV_Color, ATTRIB_NAME_POSITION_HASH, 0, 20},
        {&VertexFormat::XY_UV_Color, ATTRIB_NAME_UV0_HASH, 8, 20},
        {&VertexFormat::XY_UV_Color, ATTRIB_NAME_COLOR_HASH, 16, 20},
        {&VertexFormat::XY_UV_Two_Color, ATTRIB_NAME_COLOR0_HASH, 20, 24},
        {&VertexFormat::XY_Color, ATTRIB_NAME_COLOR_HASH, 8, 12},
    };
    for (const Case& c : cases) {
        const VertexFormat::Element* element = c.format->getElement(c.hash);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->offset, c.offset);
        // Elements are interleaved, so the stride of each one is the size of the whole vertex.
        EXPECT_EQ(element->stride, static_cast<uint32_t>(c.bytes));
        EXPECT_EQ(c.format->getBytes(), c.bytes);
    }
    EXPECT_EQ(VertexFormat::XY_UV_Color.getElement(ATTRIB_NAME_NORMAL_HASH), nullptr);
    EXPECT_TRUE(VertexFormat::XY_Color.getElement(ATTRIB_NAME_COLOR_HASH)->normalize);

    const std::string out = captureStdout([] {
        // 0x140A is the 5130 of the warning. An element of unknown type adds no bytes: a_y starts
        // at 0 and its single float makes up the whole 4.
        Owned<VertexFormat> odd(new VertexFormat({{"a_x", uint16_t(0x140A), 2}, {"a_y", AttribType::FLOAT32, 1}}));
        EXPECT_EQ(odd->getBytes(), 4);
        EXPECT_EQ(odd->getElement(nameHash("a_y"))->offset, 0u);
    });
    EXPECT_EQ(out, "W/renderer (47): Unknown ATTR_TYPE: 5130\n");
}

TEST_F(BufferTest, VertexBufferGrowsAtOffsetZeroAndRefusesElsewhere)
{
    // Enough for 20 vertices of 12 bytes, each byte holding its own index so that a misplaced one
    // shows; init uploads only the first 10 vertices.
    std::vector<uint8_t> bytes(240);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    Owned<VertexBuffer> buffer(new VertexBuffer());
    buffer->init(_device, &VertexFormat::XY_Color, Usage::STATIC, bytes.data(), 120, 10);
    EXPECT_EQ(buffer->getBytes(), 120u);
    EXPECT_EQ(pmGetBoundVertexBuffer(), 0);

    // 12 + 240 = 252 bytes do not fit in 120, and a write past offset zero may not grow the store.
    const std::string refused = captureStdout([&] { buffer->update(12, bytes.data(), 240); });
    EXPECT_EQ(refused, "E/renderer (98): Failed to update vertex buffer data, bytes exceed.\n");
    EXPECT_EQ(buffer->getBytes(), 120u);

    // At offset zero the data replaces the store as a whole, so size and count follow it: 240 / 12
    // = 20.
    buffer->update(0, bytes.data(), 240);
    EXPECT_EQ(buffer->getBytes(), 240u);
    EXPECT_EQ(buffer->getCount(), 20u);
    EXPECT_EQ(storeOf(GL_ARRAY_BUFFER, buffer->getHandle()), bytes);
}

TEST_F(BufferTest, AFirstUploadCreatesTheWholeStoreAndWritesAtItsOffset)
{
    // Sized for 10 vertices, created without data: the store does not exist yet.
    Owned<VertexBuffer> buffer(new VertexBuffer());
    buffer->init(_device, &VertexFormat::XY_Color, Usage::DYNAMIC, nullptr, 0, 10);
    const std::vector<uint8_t> vertex(12, 0xAB);
    // Offset 24 is the start of the third vertex; the store must still span all 10 * 12 = 120
    // bytes.
    buffer->update(24, vertex.data(), vertex.size());
    const std::vector<uint8_t> store = storeOf(GL_ARRAY_BUFFER, buffer->getHandle());
    ASSERT_EQ(store.size(), 120u);
    EXPECT_TRUE(std::equal(vertex.begin(), vertex.end(), store.begin() + 24));

    // Data shorter than the declared size: the store keeps its full size, GL reads only the
    // bytes given.
    Owned<IndexBuffer> indices(new IndexBuffer());
    const uint16_t two[] = {7, 9};
    // Six indices of 2 bytes declare 12 bytes, while the data holds only 4.
    indices->init(_device, IndexFormat::UINT16, Usage::STATIC, two, sizeof(two), 6);
    const std::vector<uint8_t> indexStore =
        storeOf(GL_ELEMENT_ARRAY_BUFFER, indices->getHandle());
    ASSERT_EQ(indexStore.size(), 12u);
    // Looks at the low byte of each index, which comes first on a little-endian machine.
    EXPECT_EQ(indexStore[0], 7);
    EXPECT_EQ(indexStore[2], 9);
}

TEST_F(BufferTest, IndexBufferFormatsAndRefusals)
{
    const uint32_t six[6] = {0, 1, 2, 3, 4, 5};
    Owned<IndexBuffer> wide(new IndexBuffer());
    wide->init(_device, IndexFormat::UINT32, Usage::STATIC, six, sizeof(six), 6);
    EXPECT_EQ(wide->getBytes(), 24u);
    // Once the buffer has its data, a new format leaves the index width at 4 bytes.
    wide->setFormat(IndexFormat::UINT16);
    EXPECT_EQ(wide->getBytesPerIndex(), 4u);

    std::string out = captureStdout([&] { wide->update(4, six, sizeof(six)); });
    EXPECT_EQ(out, "E/renderer (97): Failed to update index buffer data, bytes exceed.\n");

    Owned<IndexBuffer> unknown(new IndexBuffer());
    // An unknown format has a width of 0, so the declared size is 0 too. The update then grows the
    // buffer to 24 bytes, but the count stays 0 as no width divides them.
    unknown->init(_device, static_cast<IndexFormat>(0x1406), Usage::STATIC, nullptr, 0, 6);
    EXPECT_EQ(unknown->getBytesPerIndex(), 0u);
    unknown->update(0, six, sizeof(six));
    EXPECT_EQ(unknown->getBytes(), 24u);
    EXPECT_EQ(unknown->getCount(), 0u);

    // After destroy, a null index update still reports; a null vertex update does not.
    Owned<VertexBuffer> vertices(new VertexBuffer());
    vertices->init(_device, &VertexFormat::XY_Color, Usage::STATIC, nullptr, 0, 1);
    vertices->destroy();
    wide->destroy();
    EXPECT_EQ(vertices->getFormat(), nullptr);
    out = captureStdout([&] {
        vertices->update(0, nullptr, 0);
        wide->update(0, nullptr, 0);
    });
    EXPECT_EQ(out, "E/renderer (85): The buffer is destroyed\n");
    // With data to write, the destroyed vertex buffer does report.
    out = captureStdout([&] { vertices->update(0, six, 4); });
    EXPECT_EQ(out, "E/renderer (86): The buffer is destroyed\n");
}

TEST_F(BufferTest, CreateHandsTheBufferToTheAutoreleasePool)
{
    VertexBuffer* buffer =
        VertexBuffer::create(_device, &VertexFormat::XY_Color, Usage::STATIC, nullptr, 0, 4);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->getReferenceCount(), 1u);
    // Taken while the buffer holds its reference to the format, hence one less at the end.
    const unsigned formatRefs = VertexFormat::XY_Color.getReferenceCount();
    // This second reference keeps the buffer alive when the pool drops its own.
    buffer->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(buffer->getReferenceCount(), 1u);
    buffer->release();
    EXPECT_EQ(VertexFormat::XY_Color.getReferenceCount(), formatRefs - 1);
}

TEST_F(BufferTest, AFormatGivenToABufferNeverInitialisedGoesWithIt)
{
    auto* buffer = new VertexBuffer();
    const unsigned formatRefs = VertexFormat::XY_Color.getReferenceCount();
    // The buffer retains the format here, without init or a device, and its destruction has to
    // give that reference back.
    buffer->setFormat(&VertexFormat::XY_Color);
    EXPECT_EQ(VertexFormat::XY_Color.getReferenceCount(), formatRefs + 1);
    buffer->release();
    EXPECT_EQ(VertexFormat::XY_Color.getReferenceCount(), formatRefs);
}

} // namespace
} // namespace test
} // namespace pellum2d
