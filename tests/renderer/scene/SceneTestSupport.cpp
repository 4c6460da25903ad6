// Render-scene test fixture.
#include "SceneTestSupport.h"

namespace scenetest {

namespace {

// The length is in bytes whatever the element type, so an array of six 16-bit indices gives 12.
size_t byteLength(se::Object* obj) {
    uint8_t* data = nullptr;
    size_t length = 0;
    obj->getTypedArrayData(&data, &length);
    return length;
}

// Points into the array's own storage, so a test writing through it changes what the script array
// holds. The pointer is good only while the fixture keeps its reference to the array.
uint8_t* bytesOf(se::Object* obj) {
    uint8_t* data = nullptr;
    size_t length = 0;
    obj->getTypedArrayData(&data, &length);
    return data;
}

} // namespace

// Joins the node arrays in index order without any separators. The header and slot arrays are not
// part of it.
std::vector<uint8_t> Unit::snapshot() const {
    std::vector<uint8_t> bytes;
    for (se::Object* arr : node) {
        const uint8_t* data = bytesOf(arr);
        bytes.insert(bytes.end(), data, data + byteLength(arr));
    }
    return bytes;
}

// Cuts the bytes up again in snapshot's order. The lengths come from this unit's arrays and not
// from the vector, so the snapshot must be of a unit with the same number of nodes.
void Unit::restore(const std::vector<uint8_t>& bytes) {
    size_t offset = 0;
    for (se::Object* arr : node) {
        const size_t length = byteLength(arr);
        std::memcpy(bytesOf(arr), bytes.data() + offset, length);
        offset += length;
    }
}

void SceneTest::SetUp() {
    engine = se::ScriptEngine::getInstance();
    // The engine starts once some module registers; these tests only need typed arrays.
    engine->addRegisterCallback([](se::Object*) { return true; });
    ASSERT_TRUE(engine->start());
    pool.reset(new NodeMemPool());
    flow.reset(new RenderFlow(nullptr, nullptr, nullptr));
}

// Takes things down in dependency order: proxies while the pool still exists, then the flow and
// the pool, then the script arrays, and the engine last because the arrays are its objects.
void SceneTest::TearDown() {
    for (NodeProxy* proxy : _proxies) {
        proxy->release();
    }
    _proxies.clear();
    flow.reset();
    pool.reset();
    for (se::Object* obj : _objects) {
        obj->decRef();
    }
    _objects.clear();
    engine->cleanup();
}

se::Object* SceneTest::makeArray(size_t bytes, se::Object::TypedArrayType type) {
    se::Object* obj = se::Object::createTypedArray(type, nullptr, bytes);
    _objects.push_back(obj);
    return obj;
}

se::Object* SceneTest::evalObject(const char* code) {
    se::Value result;
    EXPECT_TRUE(engine->evalString(code, -1, &result));
    EXPECT_TRUE(result.isObject()) << code;
    se::Object* obj = result.toObject();
    // This reference is the one TearDown gives back with decRef, so the object outlives the local
    // result value.
    obj->incRef();
    _objects.push_back(obj);
    return obj;
}

Unit SceneTest::addUnit(size_t unitIndex, size_t nodes) {
    Unit u;
    u.size = nodes;
    u.header = makeArray(8);
    u.slots = makeArray(nodes * 4);
    // Each array has its own stride in bytes per node, so a stride of 40 and 16 nodes would give
    // 640 bytes.
    for (size_t i = 0; i < NodeArrays::COUNT; ++i) {
        u.node[i] = makeArray(nodes * NodeArrays::STRIDE[i]);
    }
    u.headerWords = reinterpret_cast<uint16_t*>(bytesOf(u.header));
    u.slotWords = reinterpret_cast<uint16_t*>(bytesOf(u.slots));
    u.dirty = reinterpret_cast<uint32_t*>(bytesOf(u.node[NodeArrays::DIRTY_FLAGS]));
    u.transform = reinterpret_cast<float*>(bytesOf(u.node[NodeArrays::TRANSFORM]));
    u.local = reinterpret_cast<float*>(bytesOf(u.node[NodeArrays::LOCAL_MATRIX]));
    u.world = reinterpret_cast<float*>(bytesOf(u.node[NodeArrays::WORLD_MATRIX]));
    u.parent = reinterpret_cast<uint32_t*>(bytesOf(u.node[NodeArrays::PARENT]));
    u.zOrder = reinterpret_cast<int32_t*>(bytesOf(u.node[NodeArrays::Z_ORDER]));
    u.opacity = bytesOf(u.node[NodeArrays::OPACITY]);
    u.is3D = bytesOf(u.node[NodeArrays::IS_3D]);
    u.skew = reinterpret_cast<float*>(bytesOf(u.node[NodeArrays::SKEW]));
    u.headerWords[1] = 1;
    for (size_t i = 0; i < nodes; ++i) {
        // A slot is two 16-bit words and the second one marks it in use; for node 3 that is word
        // 7.
        u.slotWords[i * 2 + 1] = 1;
        u.setTransform(i, {0, 0, 0, 0, 0, 0, 1, 1, 1, 1});
        u.opacity[i] = 255;
        u.dirty[i] = NEEDS_LOCAL | NEEDS_OPACITY;
        // Steps of 5 hit the diagonal of a 4 x 4 matrix: elements 0, 5, 10 and 15.
        for (int k = 0; k < 16; k += 5) {
            u.local[i * 16 + k] = 1;
            u.world[i * 16 + k] = 1;
        }
    }
    EXPECT_TRUE(pool->updateCommonData(unitIndex, u.header, u.slots));
    EXPECT_TRUE(pool->updateNodeData(unitIndex, u.node[0], u.node[1], u.node[2], u.node[3], u.node[4], u.node[5],
                                     u.node[6], u.node[7], u.node[8], u.node[9], u.node[10]));
    return u;
}

NodeProxy* SceneTest::makeProxy(size_t unitIndex, size_t index, const char* name) {
    auto* proxy = new NodeProxy(unitIndex, index, name, name);
    _proxies.push_back(proxy);
    return proxy;
}

// Both the proxy and its parent entry use unit 0, so `u` must be that unit. The parent entry has
// to be written before notifyUpdateParent, which places the proxy by it.
NodeProxy* SceneTest::attachProxy(Unit& u, size_t index, long parentIndex, const char* name) {
    NodeProxy* proxy = makeProxy(0, index, name);
    if (parentIndex >= 0) {
        u.setParent(index, 0, static_cast<uint32_t>(parentIndex));
    }
    proxy->notifyUpdateParent();
    return proxy;
}

} // namespace scenetest
