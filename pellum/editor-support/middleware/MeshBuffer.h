// The shared per-frame geometry of one vertex format: a vertex and an index byte buffer, and the
// GPU vertex/index buffer pairs they are uploaded into. When the vertices of one pair would pass
// what 16-bit indices address, the bytes so far go to the current pair and writing goes on in
// the next one.
#pragma once

#include <cstddef>
#include <vector>

#include "editor-support/middleware/IOBuffer.h"

namespace pellum2d {
namespace renderer {
class IndexBuffer;
class VertexBuffer;
class VertexFormat;
} // namespace renderer

namespace middleware {

// Vertex format codes: the code is also the number of 32-bit words of one vertex.
enum VertexFormatCode : int {
    VF_XYUVC = 5,    // position, texture coordinate, colour (20 bytes)
    VF_XYUVCC = 6,   // position, texture coordinate, two colours (24 bytes)
};

class MeshBuffer {
public:
    // Most vertices one GPU pair holds: every index fits in 16 bits.
    static constexpr size_t MAX_VERTEX_COUNT = 65535;
    static constexpr size_t DEFAULT_INDEX_BYTES = 1024000;
    static constexpr size_t INDEX_LIMIT_BYTES = 1024000;

    // formatCode is 5 or 6; no caller passes another, which is taken as 5.
    explicit MeshBuffer(int formatCode);
    MeshBuffer(int formatCode, size_t indexBytes, size_t vertexCount);
    virtual ~MeshBuffer();
    MeshBuffer(const MeshBuffer&) = delete;
    MeshBuffer& operator=(const MeshBuffer&) = delete;

    // Uploads the current pair's written bytes (nothing when none were written).
    void uploadVB();
    void uploadIB();
    // Moves on to the next GPU pair, creating it the first time.
    void next();
    // Uploads what the current pair holds and goes on writing at the start of the next pair (what
    // a vertex buffer that would pass MAX_VERTEX_COUNT does by itself).
    void moveToNextPair();
    // Back to the first pair with empty byte buffers.
    void reset();

    IOBuffer& getVB() { return _vertexData; }
    IOBuffer& getIB() { return _indexData; }
    size_t getBufferPos() const { return _pairIndex; }
    int getFormatCode() const { return _formatCode; }
    // Bytes of one vertex of the format.
    size_t getVertexBytes() const;
    renderer::VertexBuffer* getGLVB() const { return _glVertexBuffers[_pairIndex]; }
    renderer::IndexBuffer* getGLIB() const { return _glIndexBuffers[_pairIndex]; }
    size_t getPairCount() const { return _glVertexBuffers.size(); }

private:
    renderer::VertexFormat* vertexFormat() const;
    void addIndexBuffer();
    void addVertexBuffer();

    std::vector<renderer::IndexBuffer*> _glIndexBuffers;
    std::vector<renderer::VertexBuffer*> _glVertexBuffers;
    size_t _pairIndex = 0;
    IOBuffer _vertexData;
    IOBuffer _indexData;
    int _formatCode = VF_XYUVC;
};

} // namespace middleware
} // namespace pellum2d
