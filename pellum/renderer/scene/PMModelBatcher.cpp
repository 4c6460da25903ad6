// Model batcher: the batch-break rules, closing batches into pooled models and the per-frame
// life of the mesh buffers.
#include "renderer/scene/PMModelBatcher.h"

#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/renderer/PMModel.h"
#include "renderer/renderer/PMRefHold.h"
#include "renderer/renderer/PMScene.h"
#include "renderer/renderer/PMStencilManager.h"
#include "renderer/scene/PMAssembler.h"
#include "renderer/scene/PMCustomAssembler.h"
#include "renderer/scene/PMMemPool.h"
#include "renderer/scene/PMMeshBuffer.h"
#include "renderer/scene/PMNodeProxy.h"
#include "renderer/scene/PMRenderFlow.h"

namespace pellum2d {
namespace renderer {

namespace {

// Batching runs between startBatch and terminateBatch. Assemblers hand over their pieces through
// commit or commitIA, which compare each piece with the open batch and, where it cannot join,
// flush that batch and open another. Both kinds of batch end in closeIntoModel, which fills the
// next pooled model from the shared batch state and adds it to the flow's scene. The flushes do
// nothing useful unless _batching is set and an effect is held, so the batch state must be opened
// before geometry is written and closed before it is changed.
uint32_t nodeFlags(const NodeProxy* node)
{
    const uint32_t* flags = node->getDirtyFlags();
    return flags != nullptr ? *flags : 0;
}

// The node's world matrix, identity for a node without arrays.
const Mat4& worldOf(const NodeProxy* node)
{
    const Mat4* world = node->getWorldMatrix();
    return world != nullptr ? *world : Mat4::IDENTITY;
}

} // namespace

ModelBatcher::ModelBatcher(RenderFlow* flow) : _flow(flow)
{
    _modelMatrix.setIdentity();
    _models.reserve(INIT_MODEL_COUNT);
    for (size_t i = 0; i < INIT_MODEL_COUNT; ++i) {
        _models.push_back(new Model());
    }
    _stencilManager = StencilManager::getInstance();
}

ModelBatcher::~ModelBatcher()
{
    holdRef<EffectVariant>(_currentEffect, nullptr);
    holdRef<NodeProxy>(_node, nullptr);
    for (Model* model : _models) {
        delete model;
    }
    for (auto& entry : _meshBuffers) {
        delete entry.second;
    }
}

void ModelBatcher::startBatch()
{
    // reset clears _batching, so the flag can only be set after it. _hints is left alone and only
    // its cursor goes back to 0, since the entries of the last walk are what the new walk fetches
    // ahead.
    reset();
    _hintCursor = 0;
    _batching = true;
}

void ModelBatcher::terminateBatch()
{
    // Each flush tests _commitState, so at most one of the two closes a batch. The upload follows
    // once the last range has been recorded.
    flush();
    flushIA();
    for (auto& entry : _meshBuffers) {
        entry.second->uploadData();
    }
    _batching = false;
}

void ModelBatcher::reset()
{
    // Only the first _modelCount models were handed out since the last reset; the rest of the pool
    // has nothing to undo.
    for (int32_t i = 0; i < _modelCount; ++i) {
        _models[static_cast<size_t>(i)]->reset();
    }
    if (_flow != nullptr && _flow->getScene() != nullptr) {
        _flow->getScene()->removeModels();
    }
    _modelCount = 0;
    for (auto& entry : _meshBuffers) {
        entry.second->reset();
    }
    // This also drops the cached _bufferFormat, so the next getBuffer goes through findBuffer
    // instead of matching a buffer of the previous frame.
    setCurrentBuffer(nullptr);
    _commitState = COMMIT_NONE;
    holdRef<EffectVariant>(_currentEffect, nullptr);
    holdRef<NodeProxy>(_node, nullptr);
    _inputAssembler.clear();
    _cullingMask = 0;
    _useModel = false;
    _batching = false;
    _modelMatrix.setIdentity();
    _stencilManager->reset();
}

// The flush has to come before both assignments: it checks _commitState and hands _currentEffect
// to the model. Dropping the effect afterwards means that the first piece of the new kind finds no
// batch to join and opens its own.
void ModelBatcher::switchCommitState(CommitState state)
{
    if (_commitState == COMMIT_VERTICES) {
        flush();
    } else if (_commitState == COMMIT_IA) {
        flushIA();
    }
    holdRef<EffectVariant>(_currentEffect, nullptr);
    _commitState = state;
}

void ModelBatcher::setCurrentEffect(EffectVariant* effect)
{
    holdRef(_currentEffect, effect);
}

void ModelBatcher::setNode(NodeProxy* node)
{
    holdRef(_node, node);
}

void ModelBatcher::setCurrentBuffer(MeshBuffer* buffer)
{
    _buffer = buffer;
    _bufferFormat = buffer != nullptr ? buffer->getFormat() : nullptr;
}

// Reads both effects without a test, so callers check _currentEffect and effect for null first.
bool ModelBatcher::sameHash(const EffectVariant* effect) const
{
    return _currentEffect->getHash() == effect->getHash();
}

// Starts at 1024 entries and then doubles: with a QUAD_LOOKAHEAD of 6, piece 1018 is the first to
// need entry 1024 and brings the size to 2048. One growth per call is enough because the cursor
// moves by one piece at a time.
void ModelBatcher::growHints()
{
    // Entries never filled point nowhere, which a prefetch ignores.
    _hints.resize(_hints.empty() ? 1024 : _hints.size() * 2, QuadHint{});
}

MeshBuffer* ModelBatcher::findBuffer(VertexFormat* format)
{
    if (format == nullptr) {
        return nullptr;
    }
    auto found = _meshBuffers.find(format);
    if (found != _meshBuffers.end()) {
        return found->second;
    }
    // The map reads its keys again on later lookups, to hash and compare layouts, so the key is
    // the format held by the buffer and not the pointer the caller passed. Buffers stay in the map
    // until the destructor; reset only rewinds them.
    auto* buffer = new MeshBuffer(this, format);
    _meshBuffers.emplace(buffer->getFormat(), buffer);
    return buffer;
}

// The previous batch must already be flushed: its pending geometry would otherwise be closed with
// the effect, matrix and mask written here.
void ModelBatcher::openBatch(NodeProxy* node, EffectVariant* effect, bool useModel, const Mat4& modelMatrix,
                             uint32_t cullingMask)
{
    // Only a batch with its own model matrix is one node's geometry; merged batches hold
    // world-space geometry of many nodes, so they carry none.
    setNode(useModel ? node : nullptr);
    setCurrentEffect(effect);
    _modelMatrix = modelMatrix;
    _useModel = useModel;
    _cullingMask = cullingMask;
}

void ModelBatcher::commit(NodeProxy* node, Assembler* assembler, uint32_t cullingMask)
{
    changeCommitState(COMMIT_VERTICES);
    const bool useModel = assembler->getUseModel();
    const bool opacityDirty = (assembler->isDirty(AssemblerBase::DIRTY_OPACITY) ||
                               (nodeFlags(node) & OPACITY_UPDATED) != 0) &&
                              !assembler->isIgnoreOpacityFlag();
    const size_t count = assembler->getIACount();
    for (size_t i = 0; i < count; ++i) {
        assembler->beforeFillBuffers(i);
        EffectVariant* effect = assembler->getEffect(i);
        if (effect == nullptr) {
            continue;
        }
        // The same effect object needs no look at its hash: runs of one effect are the common case.
        if (_currentEffect == nullptr || (_currentEffect != effect && _currentEffect->getHash() != effect->getHash()) ||
            _cullingMask != cullingMask || useModel || _useModel) {
            // A piece with its own model matrix breaks the batch before it and, through _useModel,
            // the one after it. An assembler with three such records therefore opens three
            // batches, even if they share one effect.
            flush();
            const Mat4* matrix = &Mat4::IDENTITY;
            if (useModel && !assembler->isIgnoreWorldMatrix()) {
                // A custom matrix wins over the node's world matrix. With isIgnoreWorldMatrix the
                // piece still gets a batch of its own, but with identity.
                const Mat4* custom = assembler->getCustomWorldMatrix();
                matrix = custom != nullptr ? custom : &worldOf(node);
            }
            openBatch(node, effect, useModel, *matrix, cullingMask);
        }
        if (opacityDirty) {
            assembler->updateOpacity(i, node->getRealOpacity());
        }
        // Runs last, when the batch is open and the record's opacity is up to date, because the
        // indices added here count towards whichever batch is open.
        assembler->fillBuffers(node, this, i);
    }
}

void ModelBatcher::commitIA(NodeProxy* node, CustomAssembler* assembler, uint32_t cullingMask)
{
    changeCommitState(COMMIT_IA);
    const size_t effectCount = assembler->getEffectCount();
    if (effectCount == 0 || assembler->getEffect(0) == nullptr || assembler->getIA(0) == nullptr) {
        return;
    }
    const size_t count = assembler->getIACount();
    const bool useModel = assembler->getUseModel();
    const Mat4* matrix = &Mat4::IDENTITY;
    if (useModel) {
        const Mat4* custom = assembler->getCustomWorldMatrix();
        matrix = custom != nullptr ? custom : &worldOf(node);
    }

    for (size_t i = 0; i < count; ++i) {
        EffectVariant* effect = assembler->getEffect(i);
        InputAssembler* ia = assembler->getIA(i);
        if (effect == nullptr || ia == nullptr || !assembler->isDrawable(i)) {
            continue;
        }
        // Only record 0 can extend the batch left open by an earlier commitIA; each later drawable
        // record opens its own.
        const bool joins = i == 0 && _currentEffect != nullptr && _currentEffect->getHash() == effect->getHash() &&
                           _cullingMask == cullingMask && !useModel && !_useModel &&
                           _inputAssembler.isMergeable(*ia);
        if (!joins) {
            flushIA();
            openBatch(node, effect, useModel, *matrix, cullingMask);
            _inputAssembler.setVertexBuffer(ia->getVertexBuffer());
            _inputAssembler.setIndexBuffer(ia->getIndexBuffer());
            _inputAssembler.setStart(ia->getStart());
            // The count starts at 0 because the line after the branch adds the piece's primitives
            // in both cases. If an open batch of 6 is joined by a piece of 12, the count becomes
            // 18 and the start stays as it was.
            _inputAssembler.setCount(0);
        }
        _inputAssembler.setCount(_inputAssembler.getCount() + ia->getPrimitiveCount());
    }
}

void ModelBatcher::flush()
{
    if (_commitState != COMMIT_VERTICES || !_batching || _currentEffect == nullptr || _buffer == nullptr) {
        return;
    }
    // The pending batch is the index range from the buffer's start mark to its write offset. With
    // a start of 12 and an offset of 30, it draws 18 indices from 12, and the mark then moves to
    // 30 for the next batch. An empty range makes no model.
    const uint32_t indexStart = _buffer->getIndexStart();
    const uint32_t indexEnd = _buffer->getIndexOffset();
    if (indexEnd <= indexStart) {
        return;
    }
    _inputAssembler.setVertexBuffer(_buffer->getCurrentVB());
    _inputAssembler.setIndexBuffer(_buffer->getCurrentIB());
    _inputAssembler.setStart(static_cast<int32_t>(indexStart));
    _inputAssembler.setCount(static_cast<int32_t>(indexEnd - indexStart));
    closeIntoModel();
    _buffer->setIndexStart(indexEnd);
}

void ModelBatcher::flushIA()
{
    if (_commitState != COMMIT_IA) {
        return;
    }
    if (!_batching || _currentEffect == nullptr || _inputAssembler.getCount() <= 0) {
        // What was collected cannot be drawn, so it is dropped here and does not leak into the
        // next batch.
        _inputAssembler.clear();
        return;
    }
    closeIntoModel();
}

void ModelBatcher::closeIntoModel()
{
    // The pool grows by one model when a frame needs more than it holds, so the 17th batch creates
    // the 17th model. reset sets _modelCount back to 0 and the models are used again.
    if (static_cast<size_t>(_modelCount) >= _models.size()) {
        _models.push_back(new Model());
    }
    Model* model = _models[static_cast<size_t>(_modelCount)];
    ++_modelCount;
    model->_worldMatrix = _modelMatrix;
    model->_cullingMask = static_cast<int32_t>(_cullingMask);
    model->setEffect(_currentEffect);
    model->setNode(_node);
    model->setInputAssembler(_inputAssembler);
    // The stencil state is read when the batch closes, not when it opens, so geometry collected
    // under one state has to be flushed before the state changes.
    model->_stencil = _stencilManager->getState();
    _inputAssembler.clear();
    if (_flow != nullptr && _flow->getScene() != nullptr) {
        _flow->getScene()->addModel(model);
    }
}

} // namespace renderer
} // namespace pellum2d
