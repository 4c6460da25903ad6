// One draw call's geometry with its material: the node, its world matrix, the effect variant, the
// input assembler and the culling mask views match against. Models belong to the model batcher,
// which resets and refills them every frame.
#pragma once

#include "math/Mat4.h"
#include "renderer/renderer/PMInputAssembler.h"
#include "renderer/renderer/PMStencilManager.h"

#include <cstdint>

namespace pellum2d {
namespace renderer {

struct DrawItem;
class EffectVariant;
class NodeProxy;
class Scene;

class Model {
public:
    Model() = default;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;
    ~Model();

    // Each holds one reference on what it keeps.
    void setNode(NodeProxy* node);
    void setEffect(EffectVariant* effect);
    void setInputAssembler(const InputAssembler& ia) { _inputAssembler = ia; }
    NodeProxy* getNode() const { return _node; }
    EffectVariant* getEffect() const { return _effect; }
    const InputAssembler& getInputAssembler() const { return _inputAssembler; }

    // Drops the node, the effect, the geometry and the stencil state; the world matrix and
    // culling mask stay.
    void reset();
    // The item points into this model.
    void extractDrawItem(DrawItem& out) const;

    NodeProxy* _node = nullptr;
    // The scene listing the model (set and cleared by the scene), left when the model is freed.
    Scene* _scene = nullptr;
    Mat4 _worldMatrix;
    EffectVariant* _effect = nullptr;
    InputAssembler _inputAssembler;
    int32_t _cullingMask = -1;
    // The stencil state of the mask step the model's batch was closed in.
    StencilState _stencil;
};

} // namespace renderer
} // namespace pellum2d
