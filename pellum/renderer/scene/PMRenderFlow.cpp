// Render flow: level lists, the local and world matrix passes and the frame entry.
#include "renderer/scene/PMRenderFlow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "renderer/scene/PMMemPool.h"
#include "renderer/scene/PMNodeMath.h"
#include "renderer/scene/PMNodeProxy.h"
#include "renderer/scene/PMParallelTask.h"

namespace pellum2d {
namespace renderer {

RenderFlow* RenderFlow::_instance = nullptr;

namespace {

constexpr uint32_t CLEAR_UPDATED = ~(WORLD_UPDATED | OPACITY_UPDATED);

// The range [begin, end) of n items that thread index t takes: -1 all, 0 the first half,
// 1 the rest.
void shareOf(int32_t t, size_t n, size_t* begin, size_t* end) {
    const size_t half = n / 2;
    *begin = t == 1 ? half : 0;
    *end = t == 0 ? half : n;
}

void localMatricesOfUnit(const UnitCommon* common, const NodeMemPool* pool) {
    if (common == nullptr || !common->isInUse()) {
        return;
    }
    const size_t slots = common->getSlotCount();
    const UnitNode* unit = pool->getUnit(common->_unitIndex);
    // A node unit with room for fewer nodes than the slots it should walk is skipped whole.
    if (slots == 0 || unit == nullptr || unit->getCapacity() < slots) {
        return;
    }
    const NodeArrays& arrays = *unit->getArrays();
    uint32_t* dirty = arrays.dirtyFlags();
    const float* transform = arrays.transform();
    float* local = arrays.localMatrix();
    const uint8_t* is3D = arrays.is3D();
    for (size_t i = 0; i < slots; ++i) {
        if (!common->isSlotInUse(i)) {
            continue;
        }
        const uint32_t f = dirty[i];
        uint32_t next = f & CLEAR_UPDATED;
        if (f & NEEDS_LOCAL) {
            nodemath::composeTRS(transform + i * 10, is3D[i] != 0, local + i * 16);
            next = (next & ~(NEEDS_LOCAL | NEEDS_WORLD)) | NEEDS_WORLD;
        }
        // Untouched words are not written: a clean frame leaves the arrays' cache lines clean.
        if (next != f) {
            dirty[i] = next;
        }
    }
}

inline uint8_t mixedOpacity(uint8_t parent, uint8_t own) {
    return static_cast<uint8_t>(std::trunc(static_cast<float>(parent) * static_cast<float>(own) / 255.0f));
}

} // namespace

RenderFlow::RenderFlow(DeviceGraphics* device, Scene* scene, ForwardRenderer* forward)
    : _device(device), _scene(scene), _forward(forward) {
    _instance = this;
    _parallelTask.reset(new ParallelTask());
    _parallelTask->init(1);
    _parallelTask->pushTask(0, [this](int32_t tid) {
        if (_parallelStage == WORLD_MAT) {
            calculateLevelWorldMatrix(tid);
        } else if (_parallelStage == LOCAL_MAT) {
            calculateLocalMatrix(tid);
        }
    });
    _levels.resize(3);
    for (auto& level : _levels) {
        level.reserve(100);
    }
}

RenderFlow::~RenderFlow() {
    _parallelTask.reset();
    _levels.clear();
    // Proxies that outlive the flow must not reach it through the instance.
    if (_instance == this) {
        _instance = nullptr;
    }
}

void RenderFlow::render(NodeProxy* root, float deltaTime, Camera* camera) {
    if (root == nullptr) {
        return;
    }
    calculateLocalMatrices();
    calculateWorldMatrices();
    NodeProxy::_globalRenderOrder = 0;
    NodeProxy::TraverseFunc traverse = root->_traversal;
    traverse(root, nullptr, _scene);
}

void RenderFlow::insertNodeLevel(size_t level, const LevelInfo& info) {
    if (level >= _levels.size()) {
        _levels.resize(level + 1);
    }
    _levels[level].push_back(info);
}

void RenderFlow::removeNodeLevel(size_t level, float* worldMat) {
    if (level >= _levels.size()) {
        return;
    }
    auto& entries = _levels[level];
    auto iter = std::find_if(entries.begin(), entries.end(),
                             [worldMat](const LevelInfo& info) { return info.world == worldMat; });
    if (iter != entries.end()) {
        entries.erase(iter);
    }
}

void RenderFlow::calculateLocalMatrices() {
    const NodeMemPool* pool = NodeMemPool::_instance;
    if (pool == nullptr) {
        return;
    }
    if (pool->getCommonList().size() > PARALLEL_UNIT_THRESHOLD) {
        _parallelStage = LOCAL_MAT;
        _parallelTask->beginAllThreads();
        calculateLocalMatrix(1);
        _parallelTask->waitAllThreads();
    } else {
        _parallelStage = NONE;
        calculateLocalMatrix(-1);
    }
}

void RenderFlow::calculateWorldMatrices() {
    const size_t levels = _levels.size();
    for (size_t level = 0; level < levels; ++level) {
        _curLevel = level;
        if (_levels[level].size() >= PARALLEL_LEVEL_THRESHOLD) {
            _parallelStage = WORLD_MAT;
            _parallelTask->beginAllThreads();
            calculateLevelWorldMatrix(1);
            _parallelTask->waitAllThreads();
        } else {
            _parallelStage = NONE;
            calculateLevelWorldMatrix(-1);
        }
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
    for (size_t i = begin; i < end; ++i) {
        localMatricesOfUnit(units[i], pool);
    }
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
        if (info.parentDirty != nullptr) {
            if ((f & NEEDS_WORLD) || (*info.parentDirty & WORLD_UPDATED)) {
                nodemath::multiply(info.parentWorld, info.local, info.world);
                *info.dirty = (*info.dirty & ~NEEDS_WORLD) | WORLD_UPDATED;
            }
            if ((*info.parentDirty & OPACITY_UPDATED) || (f & NEEDS_OPACITY)) {
                *info.realOpacity = mixedOpacity(*info.parentRealOpacity, *info.opacity);
                *info.dirty = (*info.dirty & ~NEEDS_OPACITY) | OPACITY_UPDATED;
            }
        } else {
            if (f & NEEDS_WORLD) {
                std::memcpy(info.world, info.local, sizeof(float) * 16);
                *info.dirty = (*info.dirty & ~NEEDS_WORLD) | WORLD_UPDATED;
            }
            if (f & NEEDS_OPACITY) {
                *info.realOpacity = *info.opacity;
                *info.dirty = (*info.dirty & ~NEEDS_OPACITY) | OPACITY_UPDATED;
            }
        }
    }
}

} // namespace renderer
} // namespace pellum2d
