// The render data of one region or mesh attachment, prepared once when the skeleton data loads:
// the atlas page's texture, one vertex per attachment vertex carrying its texture coordinates,
// and the attachment's triangle indices. The skeleton renderer and the skeleton cache copy from
// it every frame and compute only positions and colours themselves.
#pragma once

#include <cstdint>

namespace pellum2d {
namespace middleware {
class Texture2D;
}
} // namespace pellum2d

namespace spine {

// One vertex of the middleware's XY_UV_Color layout (20 bytes).
struct V2F_T2F_C4B {
    float x, y;
    float u, v;
    uint8_t r, g, b, a;
};
static_assert(sizeof(V2F_T2F_C4B) == 20, "XY_UV_Color is 20 bytes a vertex");

// One vertex of the XY_UV_Two_Color layout (24 bytes): the dark colour follows the light one.
struct V2F_T2F_C4B_C4B {
    float x, y;
    float u, v;
    uint8_t r, g, b, a;
    uint8_t dr, dg, db, da;
};
static_assert(sizeof(V2F_T2F_C4B_C4B) == 24, "XY_UV_Two_Color is 24 bytes a vertex");

struct Triangles {
    V2F_T2F_C4B* verts = nullptr;      // owned
    unsigned short* indices = nullptr; // not owned: the quad list or the mesh's own triangles
    int32_t vertCount = 0;
    int32_t indexCount = 0;
};

class AttachmentVertices {
public:
    // Zeroed positions and colours; the attachment loader writes the texture coordinates. The
    // texture (may be null) is retained.
    AttachmentVertices(pellum2d::middleware::Texture2D* texture, int verticesCount, unsigned short* triangles,
                       int trianglesCount);
    virtual ~AttachmentVertices();
    AttachmentVertices(const AttachmentVertices&) = delete;
    AttachmentVertices& operator=(const AttachmentVertices&) = delete;

    pellum2d::middleware::Texture2D* _texture = nullptr;
    // Points at the record kept beside it, so that one cache line holds both.
    Triangles* _triangles = nullptr;

private:
    Triangles _record;
};

} // namespace spine
