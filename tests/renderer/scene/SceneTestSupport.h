// Shared fixture of the render-scene tests: a started script engine (the node arrays are real
// script typed arrays), a node pool and a render flow, and units of nodes built like the
// scripts build them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "jswrapper/SeApi.h"
#include "renderer/scene/PMAssemblerBase.h"
#include "renderer/scene/PMMemPool.h"
#include "renderer/scene/PMNodeProxy.h"
#include "renderer/scene/PMRenderFlow.h"

namespace scenetest {

using namespace pellum2d::renderer;

// The script arrays of one unit and typed views of their bytes.
struct Unit {
    se::Object* header = nullptr;
    se::Object* slots = nullptr;
    se::Object* node[NodeArrays::COUNT] = {};
    uint16_t* headerWords = nullptr;
    uint16_t* slotWords = nullptr;
    uint32_t* dirty = nullptr;
    float* transform = nullptr;
    float* local = nullptr;
    float* world = nullptr;
    uint32_t* parent = nullptr;
    int32_t* zOrder = nullptr;
    uint8_t* opacity = nullptr;
    uint8_t* is3D = nullptr;
    float* skew = nullptr;
    size_t size = 0;

    // Node i: position, quaternion, scale.
    void setTransform(size_t i, std::initializer_list<float> values) {
        std::copy(values.begin(), values.end(), transform + i * 10);
    }
    void setParent(size_t i, uint32_t unit, uint32_t index) {
        parent[i * 2] = unit;
        parent[i * 2 + 1] = index;
    }
    // All node bytes, to compare two runs.
    std::vector<uint8_t> snapshot() const;
    void restore(const std::vector<uint8_t>& bytes);
};

// A recording assembler: the walk order of handle and postHandle calls.
class RecordingAssembler : public AssemblerBase {
public:
    explicit RecordingAssembler(std::vector<std::string>* log) : _log(log) {}
    void handle(NodeProxy* node, ModelBatcher*, Scene*) override { _log->push_back(node->getName()); }
    void postHandle(NodeProxy* node, ModelBatcher*, Scene*) override { _log->push_back("/" + node->getName()); }

private:
    std::vector<std::string>* _log;
};

class SceneTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // A typed array of the given byte length, owned by the fixture.
    se::Object* makeArray(size_t bytes, se::Object::TypedArrayType type = se::Object::TypedArrayType::UINT8);
    // The object a snippet evaluates to, owned by the fixture.
    se::Object* evalObject(const char* code);

    // A unit of `nodes` nodes handed to the pool; every slot and the unit in use, every node at
    // identity with opacity 255 and NEEDS_LOCAL | NEEDS_OPACITY set.
    Unit addUnit(size_t unitIndex, size_t nodes);
    // A proxy owned by the fixture.
    NodeProxy* makeProxy(size_t unitIndex, size_t index, const char* name);
    // A proxy of node `index` of unit 0 placed in the tree under node `parentIndex` (none when
    // negative) through its parent entry.
    NodeProxy* attachProxy(Unit& u, size_t index, long parentIndex, const char* name);

    se::ScriptEngine* engine = nullptr;
    std::unique_ptr<NodeMemPool> pool;
    std::unique_ptr<RenderFlow> flow;

private:
    std::vector<se::Object*> _objects;
    std::vector<NodeProxy*> _proxies;
};

} // namespace scenetest
