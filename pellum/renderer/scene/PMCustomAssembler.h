// CustomAssembler: draws geometry that already sits in GPU buffers, as a pool of input
// assemblers each drawn with the effect of the same index. Native producers (labels, particles,
// skeletons) reset it and refill input assemblers 0, 1, 2 ... every time they render; scripts
// can fill it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "renderer/scene/PMAssemblerBase.h"

namespace pellum2d {
namespace renderer {

class EffectVariant;
class IndexBuffer;
class InputAssembler;
class VertexBuffer;

class CustomAssembler : public AssemblerBase {
public:
    CustomAssembler();
    ~CustomAssembler() override;

    void handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;
    void postHandle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override {}
    // Empties the pooled input assemblers; the effects stay.
    void reset() override;
    virtual void updateIARange(size_t index, int32_t start, int32_t count);
    virtual void updateIABuffer(size_t index, VertexBuffer* vb, IndexBuffer* ib);
    virtual size_t getIACount() const { return _iaCount; }
    // The pooled input assembler for index: a new one at the pool's end, null (logged) beyond.
    virtual InputAssembler* adjustIA(size_t index);
    // Appends at index == count, replaces below it; beyond the count it is logged and dropped.
    // A null effect is never appended; replacing an entry with null leaves that draw out.
    virtual void updateEffect(size_t index, EffectVariant* effect);
    virtual void clearEffect();

    InputAssembler* getIA(size_t index) const { return index < _iaCount ? _iaPool[index] : nullptr; }
    EffectVariant* getEffect(size_t index) const
    {
        return index < _effects.size() ? _effects[index] : nullptr;
    }
    size_t getEffectCount() const { return _effects.size(); }
    size_t getIAPoolSize() const { return _iaPool.size(); }
    // Whether IA index has a range a draw can take (a range from script may be negative); the
    // first IA that has not is reported once.
    bool isDrawable(size_t index);

protected:
    std::vector<InputAssembler*> _iaPool;
    // Each held with one reference; entries may be null.
    std::vector<EffectVariant*> _effects;
    size_t _iaCount = 0;
    bool _reportedBadRange = false;
};

} // namespace renderer
} // namespace pellum2d
