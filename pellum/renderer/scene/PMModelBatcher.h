// ModelBatcher: merges the geometry that assemblers hand over during the node walk into as few
// draws as possible. It keeps one open batch (effect, culling mask, model matrix, node, input
// assembler) and closes it into a pooled Model added to the frame's scene whenever the next
// piece cannot join it: another effect hash or culling mask, a piece with its own model matrix,
// another mesh buffer, or a change between copied vertices and ready-made input assemblers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "math/Mat4.h"
#include "renderer/gfx/PMVertexFormat.h"
#include "renderer/renderer/PMInputAssembler.h"

namespace pellum2d {
namespace renderer {

class Assembler;
class CustomAssembler;
class EffectVariant;
class MeshBuffer;
class Model;
class NodeProxy;
class RenderFlow;
class StencilManager;

class ModelBatcher {
public:
    enum CommitState : uint8_t {
        COMMIT_NONE = 0,
        COMMIT_VERTICES = 1,
        COMMIT_IA = 2,
    };

    static constexpr size_t INIT_MODEL_COUNT = 16;

    explicit ModelBatcher(RenderFlow* flow);
    ~ModelBatcher();
    ModelBatcher(const ModelBatcher&) = delete;
    ModelBatcher& operator=(const ModelBatcher&) = delete;

    void startBatch();
    // Closes the last batch and uploads every mesh buffer.
    void terminateBatch();
    void reset();

    // Vertex geometry of an assembler's records, copied into mesh buffers.
    void commit(NodeProxy* node, Assembler* assembler, uint32_t cullingMask);
    // The ready-made input assemblers of a custom assembler.
    void commitIA(NodeProxy* node, CustomAssembler* assembler, uint32_t cullingMask);
    void flush();
    void flushIA();
    void changeCommitState(CommitState state)
    {
        if (_commitState != state) {
            switchCommitState(state);
        }
    }

    void setCurrentEffect(EffectVariant* effect);
    EffectVariant* getCurrentEffect() const { return _currentEffect; }
    void setNode(NodeProxy* node);
    // The mesh buffer of a vertex format's layout, created on first request: formats that lay
    // vertices out alike share one.
    MeshBuffer* getBuffer(VertexFormat* format)
    {
        return _buffer != nullptr && _bufferFormat == format ? _buffer : findBuffer(format);
    }
    MeshBuffer* getCurrentBuffer() const { return _buffer; }
    // What the quad fill of piece number n of the walk read: kept from frame to frame, so that
    // while filling piece n the batcher can fetch ahead what piece n + QUAD_LOOKAHEAD read the
    // frame before (walks change little between frames). Only a hint to the memory system: a
    // stale address costs nothing.
    struct QuadHint {
        const void* lines[6];
    };
    static constexpr size_t QUAD_LOOKAHEAD = 6;
    void hintQuad(const void* assembler, const void* node, const void* datas, const void* vertices,
                  const void* indices, const void* dirty)
    {
        // Kept at least QUAD_LOOKAHEAD entries longer than the walk so far: one test a piece.
        const size_t n = _hintCursor++;
        if (n + QUAD_LOOKAHEAD >= _hints.size()) {
            growHints();
        }
        const QuadHint& ahead = _hints[n + QUAD_LOOKAHEAD];
        __builtin_prefetch(ahead.lines[0]);
        __builtin_prefetch(static_cast<const char*>(ahead.lines[0]) + 64);
        __builtin_prefetch(ahead.lines[1]);
        __builtin_prefetch(ahead.lines[2]);
        __builtin_prefetch(ahead.lines[3]);
        __builtin_prefetch(static_cast<const char*>(ahead.lines[3]) + 64);
        __builtin_prefetch(ahead.lines[4]);
        __builtin_prefetch(ahead.lines[5]);
        _hints[n] = QuadHint{{assembler, node, datas, vertices, indices, dirty}};
    }
    // Whether a piece with this effect, culling mask and vertex format (no model matrix) joins
    // the open vertex batch as it is: no break, the open batch has no model matrix of its own,
    // and it lies in the format's buffer.
    bool joinsOpenBatch(const EffectVariant* effect, uint32_t cullingMask, const VertexFormat* format) const
    {
        return _commitState == COMMIT_VERTICES && _currentEffect != nullptr && effect != nullptr &&
               _cullingMask == cullingMask && !_useModel && _buffer != nullptr &&
               (_bufferFormat == format || (format != nullptr && format->sameLayout(*_bufferFormat))) &&
               (effect == _currentEffect || sameHash(effect));
    }
    void setCurrentBuffer(MeshBuffer* buffer);

    RenderFlow* getFlow() const { return _flow; }
    CommitState getCommitState() const { return _commitState; }
    bool isBatching() const { return _batching; }
    int32_t getModelCount() const { return _modelCount; }
    size_t getModelPoolSize() const { return _models.size(); }
    size_t getMeshBufferCount() const { return _meshBuffers.size(); }
    Model* getModel(size_t index) const { return index < _models.size() ? _models[index] : nullptr; }

private:
    MeshBuffer* findBuffer(VertexFormat* format);
    bool sameHash(const EffectVariant* effect) const;
    void growHints();
    void switchCommitState(CommitState state);
    // Closes the open batch of either kind into the next pooled model.
    void closeIntoModel();
    // Opens a new batch for a piece: state of the batch, not yet its geometry.
    void openBatch(NodeProxy* node, EffectVariant* effect, bool useModel, const Mat4& modelMatrix,
                   uint32_t cullingMask);

    int32_t _modelCount = 0;
    uint32_t _cullingMask = 0;
    bool _useModel = false;
    bool _batching = false;
    Mat4 _modelMatrix;
    CommitState _commitState = COMMIT_NONE;
    NodeProxy* _node = nullptr;
    MeshBuffer* _buffer = nullptr;
    // The format of _buffer, kept here so that the common lookup reads no buffer.
    const VertexFormat* _bufferFormat = nullptr;
    EffectVariant* _currentEffect = nullptr;
    RenderFlow* _flow = nullptr;
    StencilManager* _stencilManager = nullptr;
    InputAssembler _inputAssembler;
    std::vector<Model*> _models;
    std::vector<QuadHint> _hints;
    size_t _hintCursor = 0;
    struct LayoutHash {
        size_t operator()(const VertexFormat* format) const { return format->getLayoutHash(); }
    };
    struct SameLayout {
        bool operator()(const VertexFormat* a, const VertexFormat* b) const { return a->sameLayout(*b); }
    };
    // Keyed by the format each buffer holds; found by any format of the same layout.
    std::unordered_map<const VertexFormat*, MeshBuffer*, LayoutHash, SameLayout> _meshBuffers;
};

} // namespace renderer
} // namespace pellum2d
