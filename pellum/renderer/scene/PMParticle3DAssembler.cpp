// 3D particle assembler: particles and trails in their two vertex formats.
#include "renderer/scene/PMParticle3DAssembler.h"

#include "renderer/renderer/PMRefHold.h"
#include "renderer/scene/PMMeshBuffer.h"
#include "renderer/scene/PMModelBatcher.h"

namespace pellum2d {
namespace renderer {

// Copies script-built particle and trail geometry into the batcher's buffer for the matching
// vertex format. Index 0 uses the inherited format and stride, higher indices the trail pair set
// by setTrailVertexFormat, whose format is held until replaced or until destruction.
Particle3DAssembler::~Particle3DAssembler()
{
    holdRef<VertexFormat>(_trailVfmt, nullptr);
}

void Particle3DAssembler::setTrailVertexFormat(VertexFormat* format)
{
    if (format == _trailVfmt) {
        return;
    }
    holdRef(_trailVfmt, format);
    // A null format leaves the old stride behind; fillBuffers tests the format too, so that stride
    // is not used.
    if (_trailVfmt != nullptr) {
        _trailBytesPerVertex = static_cast<uint32_t>(_trailVfmt->getBytes());
    }
}

void Particle3DAssembler::fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index)
{
    VertexFormat* format = index == 0 ? _vfmt : _trailVfmt;
    const uint32_t stride = index == 0 ? _bytesPerVertex : _trailBytesPerVertex;
    if (_datas == nullptr || format == nullptr || stride == 0) {
        return;
    }
    Slice slice;
    if (!resolveSlice(index, stride, &slice)) {
        return;
    }
    size_t vertexByte = 0;
    copySlice(batcher->getBuffer(format), slice, stride, &vertexByte);
}

} // namespace renderer
} // namespace pellum2d
