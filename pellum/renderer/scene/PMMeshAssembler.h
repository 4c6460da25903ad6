// MeshAssembler: draws script meshes. Per input-assembler index it turns a pair of script typed
// arrays (vertices, 16-bit indices) into static GPU buffers, created once and updated in place,
// and draws them with their own model matrix as a batch of their own.
#pragma once

#include <cstddef>

#include "renderer/scene/PMCustomAssembler.h"
#include "renderer/scene/PMRenderDataList.h"

namespace se {
class Object;
}

namespace pellum2d {
namespace renderer {

class VertexFormat;

class MeshAssembler : public CustomAssembler {
public:
    MeshAssembler();
    ~MeshAssembler() override;

    void handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;
    // Also lets go of the script arrays.
    void reset() override;

    // Drawn with this node's world matrix instead of the walked node's.
    void setNode(NodeProxy* node);
    NodeProxy* getNode() const { return _node; }
    void updateIAData(size_t index, VertexFormat* format, se::Object* vertices, se::Object* indices);
    RenderDataList& getRenderDatas() { return _renderDatas; }

private:
    NodeProxy* _node = nullptr;
    RenderDataList _renderDatas;
};

} // namespace renderer
} // namespace pellum2d
