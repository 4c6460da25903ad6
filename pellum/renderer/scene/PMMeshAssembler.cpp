// Mesh assembler: static GPU buffers from script meshes.
#include "renderer/scene/PMMeshAssembler.h"

#include "renderer/gfx/PMDeviceGraphics.h"
#include "renderer/gfx/PMIndexBuffer.h"
#include "renderer/gfx/PMVertexBuffer.h"
#include "renderer/gfx/PMVertexFormat.h"
#include "renderer/renderer/PMInputAssembler.h"
#include "renderer/renderer/PMRefHold.h"
#include "renderer/scene/PMModelBatcher.h"
#include "renderer/scene/PMNodeProxy.h"

namespace pellum2d {
namespace renderer {

// Copies script meshes into static GPU buffers and draws them with a model matrix. updateIAData
// does the copying ahead of drawing: it stores the script arrays in the render data list, then
// creates or refills the buffers of the input assembler at the same index. handle only commits
// what is already there, and reset drops both the input assemblers' state and the held arrays.
MeshAssembler::MeshAssembler()
{
    _useModel = true;
}

MeshAssembler::~MeshAssembler()
{
    holdRef<NodeProxy>(_node, nullptr);
}

void MeshAssembler::setNode(NodeProxy* node)
{
    holdRef(_node, node);
}

void MeshAssembler::handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene)
{
    if (batcher == nullptr || node == nullptr) {
        return;
    }
    // Only the matrix source changes when a node was set; the culling mask still comes from the
    // walked node.
    batcher->commitIA(_node != nullptr ? _node : node, this, node->getCullingMask());
    batcher->flushIA();
}

void MeshAssembler::reset()
{
    CustomAssembler::reset();
    _renderDatas.clear();
}

void MeshAssembler::updateIAData(size_t index, VertexFormat* format, se::Object* vertices, se::Object* indices)
{
    // A refused mesh stops here, before any GPU buffer or input assembler is touched.
    if (!_renderDatas.updateMesh(index, vertices, indices)) {
        return;
    }
    RenderData* data = _renderDatas.getRenderData(index);
    InputAssembler* ia = adjustIA(index);
    if (ia == nullptr || data == nullptr) {
        return;
    }

    // An odd trailing byte is no index.
    const size_t indexBytes = data->getIBytes() & ~static_cast<size_t>(1);
    IndexBuffer* ib = ia->getIndexBuffer();
    if (ib != nullptr) {
        ib->update(0, data->getIndices(), indexBytes);
    } else {
        // The count is in 16-bit indices: 7 bytes are cut to 6 above and give 3 indices.
        ib = new IndexBuffer();
        ib->init(DeviceGraphics::getExistingInstance(), IndexFormat::UINT16, Usage::STATIC, data->getIndices(), indexBytes,
                 static_cast<uint32_t>(indexBytes / 2));
        ia->setIndexBuffer(ib);
        // The input assembler holds the buffer from here on, so the creation reference is given
        // up. The pointer is still used below for the count.
        ib->release();
    }

    VertexBuffer* vb = ia->getVertexBuffer();
    if (vb != nullptr) {
        vb->update(0, data->getVertices(), data->getVBytes());
    } else if (format != nullptr) {
        // Whole vertices only: 410 bytes at 20 bytes per vertex give 20. A format of zero bytes
        // gives 0 instead of dividing by zero.
        const int32_t vertexBytes = format->getBytes();
        const uint32_t vertexCount =
            vertexBytes > 0 ? static_cast<uint32_t>(data->getVBytes() / static_cast<size_t>(vertexBytes)) : 0;
        vb = new VertexBuffer();
        vb->init(DeviceGraphics::getExistingInstance(), format, Usage::STATIC, data->getVertices(), data->getVBytes(), vertexCount);
        ia->setVertexBuffer(vb);
        vb->release();
    }
    ia->setCount(static_cast<int32_t>(ib->getCount()));
}

} // namespace renderer
} // namespace pellum2d
