// RenderFlow: the per-frame entry of native rendering. It keeps the level lists in which
// node proxies register by depth, and brings every local matrix, world matrix and real
// opacity up to date from the shared node arrays in flat passes, sharing large passes with
// one worker thread. Results are the same bits whichever thread computed a node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pellum2d {
namespace renderer {

class DeviceGraphics;
class Scene;
class ForwardRenderer;
class Camera;
class NodeProxy;
class ParallelTask;
class NodeMemPool;
class ModelBatcher;

class RenderFlow {
public:
    // One node proxy's entry in a level list: where its pass reads and writes.
    struct LevelInfo {
        // The proxy the entry belongs to; entries are found and removed by it.
        const NodeProxy* proxy = nullptr;
        uint32_t* dirty = nullptr;
        uint32_t* parentDirty = nullptr;
        float* parentWorld = nullptr;
        uint8_t* parentRealOpacity = nullptr;
        float* local = nullptr;
        float* world = nullptr;
        uint8_t* opacity = nullptr;
        uint8_t* realOpacity = nullptr;
    };

    // Units (in the common list) above which the local pass is split, and level entries from
    // which a level of the world pass is split.
    static constexpr size_t PARALLEL_UNIT_THRESHOLD = 4;
    static constexpr size_t PARALLEL_LEVEL_THRESHOLD = 500;

    enum ParallelStage : int32_t { NONE = 1, LOCAL_MAT = 2, WORLD_MAT = 4 };

    // The flow becomes the instance and takes in the proxies that wait for a flow. When it goes,
    // the flow made before it (the latest one still alive) becomes the instance again and takes
    // over the proxies registered with this one.
    RenderFlow(DeviceGraphics* device, Scene* scene, ForwardRenderer* forward);
    ~RenderFlow();

    // The frame: a null root does nothing.
    void render(NodeProxy* root, float deltaTime, Camera* camera = nullptr);

    // The self-updating walk over one subtree, feeding this flow's batcher; assemblers use it
    // to draw child nodes in the middle of their own geometry.
    void visit(NodeProxy* root);

    void insertNodeLevel(size_t level, const LevelInfo& info);
    // Removes the entry of proxy from that level, if it has one there.
    void removeNodeLevel(size_t level, const NodeProxy* proxy);

    // The matrix stage of a frame: the local pass, then the world pass unless the local pass
    // found no node it would act on.
    void calculateMatrices();
    // The two matrix passes, each split with the worker above its threshold.
    void calculateLocalMatrices();
    void calculateWorldMatrices();
    // One share of a pass: threadIndex -1 is all the work, 0 the first half, 1 the second.
    void calculateLocalMatrix(int32_t threadIndex);
    void calculateLevelWorldMatrix(int32_t threadIndex);

    // The level calculateLevelWorldMatrix works on.
    void setCurrentLevel(size_t level) { _curLevel = level; }
    const std::vector<std::vector<LevelInfo>>& getLevels() const { return _levels; }
    int32_t getParallelStage() const { return _parallelStage; }
    DeviceGraphics* getDevice() const { return _device; }
    Scene* getScene() const { return _scene; }
    ModelBatcher* getBatcher() const { return _batcher.get(); }

    static RenderFlow* getInstance() { return _instance; }

    static RenderFlow* _instance;

private:
    RenderFlow(const RenderFlow&) = delete;
    RenderFlow& operator=(const RenderFlow&) = delete;
    void runLocalPass();
    // Runs one pass at that stage: on this thread alone (NONE), or shared with the worker.
    void runShare(int32_t stage, void (RenderFlow::*pass)(int32_t));
    // Whether some dirty word of the units asks for the local pass; when none does, records
    // the flags seen as the pass's result.
    bool scanForLocalWork(const NodeMemPool* pool);

    DeviceGraphics* _device = nullptr;
    Scene* _scene = nullptr;
    ForwardRenderer* _forward = nullptr;
    std::unique_ptr<ModelBatcher> _batcher;
    bool _rendering = false;

    size_t _curLevel = 0;
    std::vector<std::vector<LevelInfo>> _levels;
    int32_t _parallelStage = NONE;
    std::unique_ptr<ParallelTask> _parallelTask;

    // Numbers the local passes, so that node arrays can tell whether this pass read them.
    uint64_t _passNumber = 0;
    // Flags seen by the local pass: per thread while it runs, then all of them.
    uint32_t _localPassFlags[2] = {0, 0};
    uint32_t _flagsAfterLocalPass = 0;
};

} // namespace renderer
} // namespace pellum2d
