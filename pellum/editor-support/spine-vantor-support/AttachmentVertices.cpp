// Render data of one attachment.
#include "editor-support/spine-vantor-support/AttachmentVertices.h"

#include "editor-support/middleware/Texture2D.h"

namespace spine {

// Allocates and owns the vertex array of one attachment, points at triangle indices that it does
// not own, and holds a reference to the texture, if there is one, until destruction.
AttachmentVertices::AttachmentVertices(pellum2d::middleware::Texture2D* texture, int verticesCount,
                                       unsigned short* triangles, int trianglesCount)
    : _texture(texture), _triangles(&_record)
{
    // A negative count cast to size_t would ask for an enormous array.
    if (verticesCount < 0) verticesCount = 0;
    if (trianglesCount < 0) trianglesCount = 0;
    // Value-initialised: every position, texture coordinate and colour starts at zero.
    _triangles->verts = new V2F_T2F_C4B[static_cast<size_t>(verticesCount)]();
    _triangles->vertCount = verticesCount;
    _triangles->indices = triangles;
    _triangles->indexCount = trianglesCount;
    if (_texture) _texture->retain();
}

AttachmentVertices::~AttachmentVertices()
{
    delete[] _triangles->verts;
    if (_texture) _texture->release();
}

} // namespace spine
