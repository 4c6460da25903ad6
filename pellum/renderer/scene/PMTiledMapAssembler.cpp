// Tiled-map assembler: child nodes between the tile groups.
#include "renderer/scene/PMTiledMapAssembler.h"

#include "math/Mat4.h"
#include "renderer/scene/PMModelBatcher.h"
#include "renderer/scene/PMNodeProxy.h"
#include "renderer/scene/PMRenderFlow.h"

namespace pellum2d {
namespace renderer {

namespace {
// The walk is single-threaded, so one scratch matrix serves every layer.
Mat4 g_childWorld;
} // namespace

void TiledMapAssembler::handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene)
{
    _node = node;
    _batcher = batcher;
    if (!_nodes.empty() && _nodes.count(_iaDatas.size()) != 0) {
        renderNodes(_iaDatas.size());
    }
    Assembler::handle(node, batcher, scene);
}

void TiledMapAssembler::beforeFillBuffers(size_t index)
{
    renderNodes(index);
}

void TiledMapAssembler::renderNodes(size_t index)
{
    if (_batcher == nullptr) {
        return;
    }
    auto found = _nodes.find(index);
    const Mat4* parentWorld = _node != nullptr ? _node->getWorldMatrix() : nullptr;
    RenderFlow* flow = _batcher->getFlow();
    if (found != _nodes.end() && parentWorld != nullptr && flow != nullptr) {
        // No script runs during the walk, so the list cannot change while it is walked.
        for (const std::string& id : found->second) {
            NodeProxy* child = _node->getChildByID(id);
            if (child == nullptr || !child->isValid()) {
                continue;
            }
            child->retain();
            child->enableVisit(true);
            child->setAutoWorldMatrix(false);
            child->updateLocalMatrix();
            Mat4::multiply(*parentWorld, *child->getLocalMatrix(), &g_childWorld);
            child->updateWorldMatrix(g_childWorld);
            flow->visit(child);
            child->enableVisit(false);
            child->setAutoWorldMatrix(true);
            child->release();
        }
    }
    _batcher->changeCommitState(ModelBatcher::COMMIT_VERTICES);
}

} // namespace renderer
} // namespace pellum2d
