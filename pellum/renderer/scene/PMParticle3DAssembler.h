// Particle3DAssembler: copies script-built 3D particle geometry (input assembler 0) and trail
// geometry (input assemblers 1 and up, in a second vertex format) into the batcher's mesh
// buffers as they are, without transform.
#pragma once

#include <cstddef>
#include <cstdint>

#include "renderer/scene/PMAssembler.h"

namespace pellum2d {
namespace renderer {

class Particle3DAssembler : public Assembler {
public:
    Particle3DAssembler() = default;
    ~Particle3DAssembler() override;

    void fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index) override;

    void setTrailVertexFormat(VertexFormat* format);
    VertexFormat* getTrailVertexFormat() const { return _trailVfmt; }
    // Kept for the scripts; the fill does not read them.
    void setParticleSpace(int32_t space) { _particleSpace = static_cast<uint8_t>(space); }
    void setTrailSpace(int32_t space) { _trailSpace = static_cast<uint8_t>(space); }
    void setTrailModuleEnable(bool enable) { _trailModuleEnable = enable; }
    uint8_t getParticleSpace() const { return _particleSpace; }
    uint8_t getTrailSpace() const { return _trailSpace; }
    bool isTrailModuleEnable() const { return _trailModuleEnable; }

private:
    uint8_t _particleSpace = 1;
    uint8_t _trailSpace = 1;
    uint32_t _trailBytesPerVertex = 0;
    bool _trailModuleEnable = false;
    VertexFormat* _trailVfmt = nullptr;
};

} // namespace renderer
} // namespace pellum2d
