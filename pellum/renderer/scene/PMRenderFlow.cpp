// Render flow: level lists, the local and world matrix passes and the frame entry.
#include "renderer/scene/PMRenderFlow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>

#include "base/PMLog.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "renderer/gfx/PMDeviceGraphics.h"
#include "renderer/renderer/PMForwardRenderer.h"

#include "renderer/scene/PMMemPool.h"
#include "renderer/scene/PMModelBatcher.h"
#include "renderer/scene/PMNodeMath.h"
#include "renderer/scene/PMNodeProxy.h"
#include "renderer/scene/PMParallelTask.h"

namespace pellum2d {
namespace renderer {

RenderFlow* RenderFlow::_instance = nullptr;

namespace {

// Every flow alive, oldest first: when the instance goes, the latest of the others takes over.
std::vector<RenderFlow*>& liveFlows() {
    static std::vector<RenderFlow*> flows;
    return flows;
}

constexpr uint32_t CLEAR_UPDATED = ~(WORLD_UPDATED | OPACITY_UPDATED);

// The range [begin, end) of n items that thread index t takes: -1 all, 0 the first half,
// 1 the rest.
void shareOf(int32_t t, size_t n, size_t* begin, size_t* end) {
    const size_t half = n / 2;
    *begin = t == 1 ? half : 0;
    *end = t == 0 ? half : n;
}

// The flags the world pass acts on, on a node or on its parent.
constexpr uint32_t WORLD_PASS_FLAGS = NEEDS_WORLD | NEEDS_OPACITY | WORLD_UPDATED | OPACITY_UPDATED;
// A word without these needs nothing from the local pass, whatever its slot holds.
constexpr uint32_t LOCAL_PASS_FLAGS = NEEDS_LOCAL | WORLD_UPDATED | OPACITY_UPDATED;

// Blocks of the local pass: a whole block is a loop of fixed length, which the compiler turns
// into vector code.
constexpr size_t BLOCK = 64;

uint32_t flagsOf(const uint32_t* words, size_t begin, size_t end) {
    uint32_t seen = 0;
    size_t i = begin;
    for (; i + BLOCK <= end; i += BLOCK) {
        uint32_t block = 0;
        for (size_t k = 0; k < BLOCK; ++k) {
            block |= words[i + k];
        }
        seen |= block;
    }
    for (; i < end; ++i) {
        seen |= words[i];
    }
    return seen;
}

// The local pass over one unit. Returns every flag its dirty words hold afterwards (the slots
// walked and the rest of the unit), and marks the unit's arrays as read in this pass.
uint32_t localMatricesOfUnit(const UnitCommon* common, const NodeMemPool* pool, uint64_t passNumber) {
    const UnitNode* unit = common != nullptr ? pool->getUnit(common->_unitIndex) : nullptr;
    if (unit == nullptr || !unit->getArrays()) {
        return 0;
    }
    NodeArrays& arrays = *unit->getArrays();
    uint32_t* dirty = arrays.dirtyFlags();
    const size_t slots = common->getSlotCount();
    uint32_t seen = 0;
    size_t walked = 0;
    // A node unit with room for fewer nodes than the slots it should walk is skipped whole.
    if (common->isInUse() && slots > 0 && arrays.capacity >= slots) {
        walked = slots;
        const float* transform = arrays.transform();
        float* local = arrays.localMatrix();
        const uint8_t* is3D = arrays.is3D();
        // Blocks whose words carry no flag of this pass are only read (a clean frame is a scan).
        for (size_t start = 0; start < slots; start += BLOCK) {
            const size_t end = std::min(slots, start + BLOCK);
            const uint32_t blockFlags = flagsOf(dirty, start, end);
            if (!(blockFlags & LOCAL_PASS_FLAGS)) {
                seen |= blockFlags;
                continue;
            }
            for (size_t i = start; i < end; ++i) {
                const uint32_t f = dirty[i];
                if (!(f & LOCAL_PASS_FLAGS) || !common->isSlotInUse(i)) {
                    seen |= f;
                    continue;
                }
                uint32_t next = f & CLEAR_UPDATED;
                if (f & NEEDS_LOCAL) {
                    nodemath::composeTRS(transform + i * 10, is3D[i] != 0, local + i * 16);
                    next = (next & ~(NEEDS_LOCAL | NEEDS_WORLD)) | NEEDS_WORLD;
                }
                dirty[i] = next;
                seen |= next;
            }
        }
    }
    seen |= flagsOf(dirty, walked, arrays.capacity);
    arrays.scannedPass = passNumber;
    return seen;
}

inline uint8_t mixedOpacity(uint8_t parent, uint8_t own) {
    return static_cast<uint8_t>(std::trunc(static_cast<float>(parent) * static_cast<float>(own) / 255.0f));
}

} // namespace

RenderFlow::RenderFlow(DeviceGraphics* device, Scene* scene, ForwardRenderer* forward)
    : _device(device), _scene(scene), _forward(forward) {
    // The flow hands its device to the mesh buffers it fills: it keeps it alive (a script may
    // destroy the device, which then only ends when its last holder lets go).
    if (_device != nullptr) _device->retain();
    _instance = this;
    _parallelTask.reset(new ParallelTask());
    try {
        _parallelTask->init(1);
    } catch (const std::system_error& e) {
        // Out of threads (scripts can make many flows): this flow computes everything itself.
        log("RenderFlow: no worker thread (%s); passes run on the calling thread", e.what());
        _parallelTask.reset();
    }
    if (_parallelTask) {
        _parallelTask->pushTask(0, [this](int32_t tid) {
            if (_parallelStage == WORLD_MAT) {
                calculateLevelWorldMatrix(tid);
            } else if (_parallelStage == LOCAL_MAT) {
                calculateLocalMatrix(tid);
            }
        });
    }
    _levels.resize(3);
    _batcher.reset(new ModelBatcher(this));
    for (auto& level : _levels) {
        level.reserve(100);
    }
    liveFlows().push_back(this);
    NodeProxy::adoptWaiting(this);
}

RenderFlow::~RenderFlow() {
    _parallelTask.reset();
    _batcher.reset();
    // The proxies registered here keep their place in the tree: they move to the flow that
    // takes over, or wait for the next one.
    std::vector<NodeProxy*> registered;
    for (const auto& level : _levels) {
        for (const LevelInfo& info : level) {
            registered.push_back(const_cast<NodeProxy*>(info.proxy));
        }
    }
    _levels.clear();
    if (_device != nullptr) _device->release();
    auto& flows = liveFlows();
    flows.erase(std::remove(flows.begin(), flows.end(), this), flows.end());
    if (_instance == this) {
        _instance = flows.empty() ? nullptr : flows.back();
    }
    for (NodeProxy* proxy : registered) {
        proxy->loseFlow();
    }
    if (_instance != nullptr) {
        NodeProxy::adoptWaiting(_instance);
    }
}

void RenderFlow::render(NodeProxy* root, float deltaTime, Camera* camera) {
    // A frame started from inside a frame (a script callback of a middleware object) would
    // restart the batch the outer frame is filling: it is not drawn.
    if (root == nullptr || _rendering) {
        return;
    }
    _rendering = true;
    middleware::MiddlewareManager::getInstance()->update(deltaTime);
    calculateMatrices();
    _batcher->startBatch();
    // Middleware objects read their nodes' render order of the previous walk here.
    middleware::MiddlewareManager::getInstance()->render(deltaTime);
    NodeProxy::_globalRenderOrder = 0;
    NodeProxy::TraverseFunc traverse = root->_traversal;
    traverse(root, _batcher.get(), _scene);
    _batcher->terminateBatch();
    if (_forward != nullptr && _scene != nullptr) {
        if (camera != nullptr) {
            _forward->renderCamera(camera, _scene);
        } else {
            _forward->render(_scene, deltaTime);
        }
    }
    _rendering = false;
}

void RenderFlow::visit(NodeProxy* root) {
    if (root != nullptr) {
        NodeProxy::visit(root, _batcher.get(), _scene);
    }
}

void RenderFlow::insertNodeLevel(size_t level, const LevelInfo& info) {
    if (level >= _levels.size()) {
        _levels.resize(level + 1);
    }
    _levels[level].push_back(info);
}

void RenderFlow::removeNodeLevel(size_t level, const NodeProxy* proxy) {
    if (level >= _levels.size()) {
        return;
    }
    auto& entries = _levels[level];
    auto iter = std::find_if(entries.begin(), entries.end(),
                             [proxy](const LevelInfo& info) { return info.proxy == proxy; });
    if (iter != entries.end()) {
        entries.erase(iter);
    }
}

void RenderFlow::calculateMatrices() {
    calculateLocalMatrices();
    // Every dirty word a level entry can reach was read by the local pass: when none holds a
    // flag the world pass acts on, that pass would change nothing.
    if (_flagsAfterLocalPass & WORLD_PASS_FLAGS) {
        calculateWorldMatrices();
    }
}

void RenderFlow::calculateLocalMatrices() {
    ++_passNumber;
    _localPassFlags[0] = 0;
    _localPassFlags[1] = 0;
    runLocalPass();
    uint32_t seen = _localPassFlags[0] | _localPassFlags[1];
    // Arrays the pass did not reach: units without a common unit in use, and arrays that
    // proxies still hold after the scripts replaced or removed them.
    for (const NodeArrays* arrays : NodeArrays::getLiveSets()) {
        if (arrays->scannedPass != _passNumber) {
            seen |= flagsOf(arrays->dirtyFlags(), 0, arrays->capacity);
        }
    }
    _flagsAfterLocalPass = seen;
}

bool RenderFlow::scanForLocalWork(const NodeMemPool* pool) {
    uint32_t seen = 0;
    for (const UnitCommon* common : pool->getCommonList()) {
        const UnitNode* unit = pool->getUnit(common->_unitIndex);
        if (unit == nullptr || !unit->getArrays()) {
            continue;
        }
        NodeArrays& arrays = *unit->getArrays();
        const uint32_t flags = flagsOf(arrays.dirtyFlags(), 0, arrays.capacity);
        if (flags & LOCAL_PASS_FLAGS) {
            return true;
        }
        seen |= flags;
        arrays.scannedPass = _passNumber;
    }
    _localPassFlags[1] = seen;
    return false;
}

void RenderFlow::runLocalPass() {
    const NodeMemPool* pool = NodeMemPool::_instance;
    if (pool == nullptr) {
        return;
    }
    if (pool->getCommonList().size() > PARALLEL_UNIT_THRESHOLD) {
        // Waking the worker costs more than reading every dirty word: when no word asks for
        // the local pass, that reading is the whole pass.
        if (!scanForLocalWork(pool)) {
            _parallelStage = NONE;
            return;
        }
        runShare(LOCAL_MAT, &RenderFlow::calculateLocalMatrix);
    } else {
        runShare(NONE, &RenderFlow::calculateLocalMatrix);
    }
}

void RenderFlow::runShare(int32_t stage, void (RenderFlow::*pass)(int32_t)) {
    _parallelStage = stage;
    if (stage == NONE || !_parallelTask) {
        (this->*pass)(-1);
        return;
    }
    // The worker takes the first half, this thread the second.
    _parallelTask->beginAllThreads();
    (this->*pass)(1);
    _parallelTask->waitAllThreads();
}

void RenderFlow::calculateWorldMatrices() {
    const size_t levels = _levels.size();
    for (size_t level = 0; level < levels; ++level) {
        _curLevel = level;
        const bool split = _levels[level].size() >= PARALLEL_LEVEL_THRESHOLD;
        runShare(split ? WORLD_MAT : NONE, &RenderFlow::calculateLevelWorldMatrix);
    }
}

void RenderFlow::calculateLocalMatrix(int32_t threadIndex) {
    const NodeMemPool* pool = NodeMemPool::_instance;
    if (pool == nullptr) {
        return;
    }
    const auto& units = pool->getCommonList();
    size_t begin = 0;
    size_t end = 0;
    shareOf(threadIndex, units.size(), &begin, &end);
    uint32_t seen = 0;
    for (size_t i = begin; i < end; ++i) {
        seen |= localMatricesOfUnit(units[i], pool, _passNumber);
    }
    // Each thread has its own word; they are combined after the pass.
    _localPassFlags[threadIndex == 0 ? 0 : 1] |= seen;
}

void RenderFlow::calculateLevelWorldMatrix(int32_t threadIndex) {
    if (_curLevel >= _levels.size()) {
        return;
    }
    const auto& entries = _levels[_curLevel];
    size_t begin = 0;
    size_t end = 0;
    shareOf(threadIndex, entries.size(), &begin, &end);
    for (size_t i = begin; i < end; ++i) {
        const LevelInfo& info = entries[i];
        const uint32_t f = *info.dirty;
        uint32_t next = f;
        if (info.parentDirty != nullptr) {
            // The parent's word belongs to the level before, finished before this one started.
            const uint32_t pf = *info.parentDirty;
            if ((f & NEEDS_WORLD) || (pf & WORLD_UPDATED)) {
                nodemath::multiply(info.parentWorld, info.local, info.world);
                next = (next & ~NEEDS_WORLD) | WORLD_UPDATED;
            }
            if ((pf & OPACITY_UPDATED) || (f & NEEDS_OPACITY)) {
                *info.realOpacity = mixedOpacity(*info.parentRealOpacity, *info.opacity);
                next = (next & ~NEEDS_OPACITY) | OPACITY_UPDATED;
            }
        } else {
            if (f & NEEDS_WORLD) {
                std::memcpy(info.world, info.local, sizeof(float) * 16);
                next = (next & ~NEEDS_WORLD) | WORLD_UPDATED;
            }
            if (f & NEEDS_OPACITY) {
                *info.realOpacity = *info.opacity;
                next = (next & ~NEEDS_OPACITY) | OPACITY_UPDATED;
            }
        }
        if (next != f) {
            *info.dirty = next;
        }
    }
}

} // namespace renderer
} // namespace pellum2d
