// NodeProxy: the native mirror of one script scene node. It owns no node data: it points into
// the node's entries of the shared unit arrays and adds what only native code needs: the tree
// of proxies, the node's assembler, its depth level in the render flow, its real (inherited)
// opacity and its place in the last frame's walk. Each frame the render flow walks the tree
// from the root, calling each node's assembler before and after its children.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/PMRef.h"
#include "base/PMVector.h"

namespace pellum2d {

class Mat4;
class Vec3;
class Quaternion;

namespace renderer {

class AssemblerBase;
class ModelBatcher;
class RenderFlow;
class Scene;
struct NodeArrays;

class alignas(64) NodeProxy : public Ref {
public:
    using TraverseFunc = void (*)(NodeProxy*, ModelBatcher*, Scene*);

    // Points the proxy at entry `index` of unit `unitIndex` of the node pool. Without such an
    // entry (no pool, no unit, index beyond the unit's arrays), or when a live proxy already
    // stands for that node, the proxy is made invalid.
    NodeProxy(size_t unitIndex, size_t index, const std::string& id, const std::string& name);
    ~NodeProxy() override;

    bool isValid() const { return _transform != nullptr; }
    // Leaves the parent and the level lists, drops the assembler and the node's entries.
    void destroyImmediately();

    void addChild(NodeProxy* child);
    void removeChild(NodeProxy* child);
    // Follows the parent entry the scripts wrote.
    void notifyUpdateParent();
    NodeProxy* getChildByName(const std::string& name) const;
    NodeProxy* getChildByID(const std::string& id) const;
    void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    const std::string& getID() const { return _id; }
    // Moves the proxy's level entry (and its children's) to its current depth: into its
    // parent's flow, else the flow it was in, else the current flow; with no flow at all it
    // waits for the next one made.
    void updateLevel();
    // The flow holding the proxy's level entry, or null.
    RenderFlow* getFlow() const { return _flow; }

    void setAssembler(AssemblerBase* assembler);
    void clearAssembler();
    AssemblerBase* getAssembler() const { return _assembler; }

    void enableVisit(bool value) { _visitEnabled = value; }
    void disableVisit() { _visitEnabled = false; }
    void switchTraverseToRender() { _traversal = &NodeProxy::render; }
    void switchTraverseToVisit() { _traversal = &NodeProxy::visit; }
    void setAutoWorldMatrix(bool value) { _autoWorldMatrix = value; }

    // Entries of the shared arrays; null once the proxy is invalid.
    const Mat4* getWorldMatrix() const { return reinterpret_cast<const Mat4*>(_worldMatrix); }
    const Mat4* getLocalMatrix() const { return reinterpret_cast<const Mat4*>(_localMatrix); }
    uint32_t* getDirtyFlags() const { return _dirtyFlags; }
    uint8_t getRealOpacity() const { return _realOpacity; }
    uint32_t getCullingMask() const { return _cullingMask != nullptr ? *_cullingMask : 0; }
    int32_t getRenderOrder() const { return _renderOrder; }
    NodeProxy* getParent() const { return _parent; }
    const Vector<NodeProxy*>& getChildren() const { return _children; }
    size_t getLevel() const { return _level; }
    size_t getUnitIndex() const { return _unitIndex; }
    size_t getIndex() const { return _index; }

    void getPosition(Vec3* out) const;
    void getRotation(Quaternion* out) const;
    void getWorldRotation(Quaternion* out) const;
    void getWorldPosition(Vec3* out) const;
    void getWorldRT(Mat4* out) const;

    void updateLocalMatrix();
    void updateWorldMatrix();
    void updateWorldMatrix(const Mat4& worldMatrix);
    void updateRealOpacity();

    // The two walks: render uses what the render flow's passes computed; visit recomputes the
    // node's opacity and matrices on the way.
    static void render(NodeProxy* node, ModelBatcher* batcher, Scene* scene);
    static void visit(NodeProxy* node, ModelBatcher* batcher, Scene* scene);

    // Whether proxy is a live, valid proxy (an address read from shared memory may be anything).
    static bool isLiveProxy(const NodeProxy* proxy);

    TraverseFunc _traversal = &NodeProxy::render;
    static int32_t _globalRenderOrder;

private:
    friend class RenderFlow;

    // Inserts the proxy's entry at its level into flow.
    void enterFlow(RenderFlow* flow);
    // Proxies whose flow went, or that entered the levels while there was none, enter flow.
    static void adoptWaiting(RenderFlow* flow);
    // The flow holding the entry is going away: the proxy waits for another.
    void loseFlow();

    void reorderChildren();
    // Steps shared by both walks once the node is to be drawn: the DRAW change, handle, sort.
    void handleBeforeChildren(ModelBatcher* batcher, Scene* scene);
    void handleAfterChildren(ModelBatcher* batcher, Scene* scene);
    void leaveLevels();
    void detachChildrenLevels();
    bool parentIsUsable() const { return _parent != nullptr && _parent->isValid(); }

    // What the walk and a sprite's fill read of every node first, in the object's first cache
    // line (the object is aligned to one); the rest follows.
    bool _visitEnabled = true;
    bool _autoWorldMatrix = true;
    bool _lastDraw = false;
    uint8_t _realOpacity = 255;
    int32_t _renderOrder = 0;
    uint32_t* _dirtyFlags = nullptr;
    uint32_t* _cullingMask = nullptr;
    float* _transform = nullptr;
    AssemblerBase* _assembler = nullptr;
    Vector<NodeProxy*> _children;
    float* _worldMatrix = nullptr;
    float* _localMatrix = nullptr;
    uint32_t* _parentEntry = nullptr;
    int32_t* _zOrder = nullptr;
    uint8_t* _opacity = nullptr;
    uint8_t* _is3D = nullptr;
    float* _skew = nullptr;

    std::string _id;
    std::string _name;
    size_t _level = 0;
    size_t _unitIndex = 0;
    size_t _index = 0;
    NodeProxy* _parent = nullptr;
    RenderFlow* _flow = nullptr;

    // Keeps the unit's arrays (and so the entries above) alive while the proxy is valid.
    std::shared_ptr<NodeArrays> _arrays;
};

} // namespace renderer
} // namespace pellum2d
