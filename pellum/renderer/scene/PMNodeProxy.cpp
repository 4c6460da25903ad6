// Node proxies: the proxy tree, level entries, z-order sorting and the two walks.
#include "renderer/scene/PMNodeProxy.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/PMLog.h"
#include "math/Mat4.h"
#include "math/Quaternion.h"
#include "math/Vec3.h"
#include "renderer/scene/PMAssemblerBase.h"
#include "renderer/scene/PMMemPool.h"
#include "renderer/scene/PMNodeMath.h"
#include "renderer/scene/PMAssemblerSprite.h"
#include "renderer/scene/PMRenderFlow.h"

namespace pellum2d {
namespace renderer {

// Each proxy stands for one node whose transform, matrices, flags and parent entry lie in pooled
// arrays, and it works through pointers into them. notifyUpdateParent reads the parent entry and
// moves the proxy in the tree; updateLevel then enters it and its subtree into a flow's level
// lists, or into the waiting set while there is no flow. Of the two walks, render draws with the
// opacity and matrices as it finds them, while visit brings them up to date node by node. Changes
// travel by dirty flags: NEEDS_LOCAL leads to NEEDS_WORLD, then to WORLD_UPDATED, which makes the
// children recompute, so parents must come before children.
int32_t NodeProxy::_globalRenderOrder = 0;

namespace {

constexpr uint32_t NO_PARENT = 0xFFFFFFFF;
constexpr size_t NO_LEVEL = 0xFFFFFFFF;
// The walks and level updates recurse once per level: deeper trees would exhaust the stack.
constexpr size_t MAX_DEPTH = 2048;

// Levels below node, node's own counting as 1; walked without recursion.
size_t heightOf(const NodeProxy* node) {
    // A lone node gives 1, a node with a child and a grandchild gives 3. notifyUpdateParent adds
    // this to the new parent's level to test the depth.
    size_t height = 0;
    std::vector<std::pair<const NodeProxy*, size_t>> pending{{node, 1}};
    while (!pending.empty()) {
        auto [current, depth] = pending.back();
        pending.pop_back();
        height = std::max(height, depth);
        for (const NodeProxy* child : current->getChildren()) {
            pending.emplace_back(child, depth + 1);
        }
    }
    return height;
}

// Every proxy alive, so that an address the scripts could have written is never followed
// unless it names one. Main thread only.
std::unordered_set<const NodeProxy*>& liveProxies() {
    static std::unordered_set<const NodeProxy*> proxies;
    return proxies;
}

// Proxies that are in the level lists of no flow although they entered them: they enter the
// next flow made. Main thread only.
std::unordered_set<NodeProxy*>& waitingProxies() {
    static std::unordered_set<NodeProxy*> proxies;
    return proxies;
}

} // namespace

NodeProxy::NodeProxy(size_t unitIndex, size_t index, const std::string& id, const std::string& name)
    : _id(id), _name(name), _unitIndex(unitIndex), _index(index) {
    // Registered before the checks below, so a proxy that fails them is still in the set until its
    // destructor takes it out. Such a proxy leaves the constructor without taking its entries from
    // the arrays.
    liveProxies().insert(this);
    NodeMemPool* pool = NodeMemPool::_instance;
    UnitNode* unit = pool != nullptr ? pool->getUnit(unitIndex) : nullptr;
    if (unit == nullptr || index >= unit->getCapacity()) {
        log("NodeProxy: no node entry %zu in unit %zu", index, unitIndex);
        return;
    }
    // Two proxies on one node would share its entries and its level entry; a slot is taken
    // again only once its proxy is destroyed.
    const auto* holder =
        reinterpret_cast<const NodeProxy*>(static_cast<uintptr_t>(unit->getArrays()->proxies()[index]));
    // The address comes from shared memory, so it is looked up among the live proxies before it is
    // followed. The arrays and index must match too, as a stale address may by now belong to a
    // proxy of another node.
    if (holder != this && isLiveProxy(holder) && holder->_arrays == unit->getArrays() && holder->_index == index) {
        log("NodeProxy: node %zu of unit %zu already has a proxy", index, unitIndex);
        return;
    }
    _arrays = unit->getArrays();
    const NodeArrays& arrays = *_arrays;
    _dirtyFlags = arrays.dirtyFlags() + index;
    // Entries are laid out by node with a fixed stride: for index 3 the transform starts at float
    // 30, each matrix at 48, and the parent and skew pairs at 6.
    _transform = arrays.transform() + index * 10;
    _localMatrix = arrays.localMatrix() + index * 16;
    _worldMatrix = arrays.worldMatrix() + index * 16;
    _parentEntry = arrays.parent() + index * 2;
    _zOrder = arrays.zOrder() + index;
    _cullingMask = arrays.cullingMask() + index;
    _opacity = arrays.opacity() + index;
    _is3D = arrays.is3D() + index;
    _skew = arrays.skew() + index * 2;

    *_dirtyFlags &= ~SPRITE_ATTACHED;
    // The node starts as a root, whatever an earlier user of the slot left here.
    _parentEntry[0] = NO_PARENT;
    _parentEntry[1] = NO_PARENT;
    // This is how notifyUpdateParent gets from a unit and index to a proxy. The slot is not
    // cleared on destruction, so readers must pass what they find through isLiveProxy.
    arrays.proxies()[index] = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this));
}

NodeProxy::~NodeProxy() {
    // A proxy released without destroyImmediately still has a level entry, and its children's
    // entries point at it: neither may outlive it.
    leaveLevels();
    // _parent is cleared first so that detachChildrenLevels enters the children as roots. The list
    // itself is emptied only after that, since it holds references that may be the children's
    // last.
    for (NodeProxy* child : _children) {
        child->_parent = nullptr;
    }
    detachChildrenLevels();
    if (_assembler != nullptr) {
        _assembler->release();
        _assembler = nullptr;
    }
    _children.clear();
    liveProxies().erase(this);
}

// The set lookup comes before isValid, which is the first access through the pointer. A proxy that
// went through destroyImmediately but is not yet freed does not count as live.
bool NodeProxy::isLiveProxy(const NodeProxy* proxy) {
    return proxy != nullptr && liveProxies().count(proxy) != 0 && proxy->isValid();
}

// The flow is asked to remove the entry by _level, so this must run before _level changes, as
// updateLevel and destroyImmediately both do.
void NodeProxy::leaveLevels() {
    if (_flow != nullptr) {
        _flow->removeNodeLevel(_level, this);
        _flow = nullptr;
    }
    waitingProxies().erase(this);
}

// Unlike leaveLevels, this removes nothing from the flow's lists; it is for a flow that drops its
// entries itself. The proxy then waits for adoptWaiting.
void NodeProxy::loseFlow() {
    _flow = nullptr;
    if (isValid()) {
        waitingProxies().insert(this);
    }
}

void NodeProxy::adoptWaiting(RenderFlow* flow) {
    std::vector<NodeProxy*> waiting(waitingProxies().begin(), waitingProxies().end());
    waitingProxies().clear();
    // The set has no order, which does no harm: a proxy enters at the level it already has, and
    // its entry points at the parent's own data, not at the parent's level entry.
    for (NodeProxy* proxy : waiting) {
        proxy->enterFlow(flow);
    }
}

// The entry holds raw pointers into the node arrays and to _realOpacity in this proxy and its
// parent. It must therefore be taken out or made again before either goes away and whenever the
// parent changes. Null parent pointers mark a root.
void NodeProxy::enterFlow(RenderFlow* flow) {
    const bool withParent = parentIsUsable();
    RenderFlow::LevelInfo info;
    info.proxy = this;
    info.dirty = _dirtyFlags;
    info.parentDirty = withParent ? _parent->_dirtyFlags : nullptr;
    info.parentWorld = withParent ? _parent->_worldMatrix : nullptr;
    info.parentRealOpacity = withParent ? &_parent->_realOpacity : nullptr;
    info.local = _localMatrix;
    info.world = _worldMatrix;
    info.opacity = _opacity;
    info.realOpacity = &_realOpacity;
    flow->insertNodeLevel(_level, info);
    _flow = flow;
}

// Callers first make this node unusable as a parent, by clearing the children's _parent or this
// node's own entries; otherwise updateLevel would link the children to it again.
void NodeProxy::detachChildrenLevels() {
    // Children whose level entries point into this node enter again without a parent.
    for (NodeProxy* child : _children) {
        if (child->isValid()) {
            child->updateLevel();
        }
    }
}

void NodeProxy::destroyImmediately() {
    // This gives up the parent's reference, so the caller must hold one of its own for the rest of
    // the method.
    if (_parent != nullptr) {
        _parent->removeChild(this);
    }
    leaveLevels();
    // Done while _dirtyFlags still points at the entry, so that SPRITE_ATTACHED is also cleared in
    // the arrays.
    clearAssembler();
    _level = NO_LEVEL;
    // Taken before the pointers are cleared, so that a second call does not send the children
    // through updateLevel again.
    const bool wasValid = isValid();
    _dirtyFlags = nullptr;
    _transform = nullptr;
    _localMatrix = nullptr;
    _worldMatrix = nullptr;
    _parentEntry = nullptr;
    _zOrder = nullptr;
    _cullingMask = nullptr;
    _opacity = nullptr;
    _is3D = nullptr;
    _skew = nullptr;
    if (wasValid) {
        detachChildrenLevels();
    }
    // The arrays are let go last, because the children's level entries point into them until
    // detachChildrenLevels has replaced those entries.
    _arrays.reset();
}

// Ignores a null child, one that still has a parent, and this node or one of its ancestors, which
// would close a cycle. Levels are not touched here; notifyUpdateParent calls updateLevel
// afterwards.
void NodeProxy::addChild(NodeProxy* child) {
    if (child == nullptr || child->_parent != nullptr) {
        return;
    }
    for (const NodeProxy* p = this; p != nullptr; p = p->_parent) {
        if (p == child) {
            return;
        }
    }
    if (_children.empty()) {
        _children.reserve(4);
    }
    _children.pushBack(child);
    child->_parent = this;
}

void NodeProxy::removeChild(NodeProxy* child) {
    const ptrdiff_t index = _children.getIndex(child);
    if (index < 0) {
        return;
    }
    // Cleared before the erase, which may drop the child's last reference.
    child->_parent = nullptr;
    _children.erase(static_cast<size_t>(index));
}

// Follows a change of the parent entry, which holds the unit and then the index; an index of
// NO_PARENT makes the node a root. If the entry names no live proxy, or the tree would get too
// deep, the problem is logged and the node stays where it was.
void NodeProxy::notifyUpdateParent() {
    if (!isValid()) {
        return;
    }
    const uint32_t unitID = _parentEntry[0];
    const uint32_t index = _parentEntry[1];
    if (index == NO_PARENT) {
        if (_parent != nullptr) {
            _parent->removeChild(this);
        }
        updateLevel();
        return;
    }
    NodeMemPool* pool = NodeMemPool::_instance;
    UnitNode* unit = pool != nullptr ? pool->getUnit(unitID) : nullptr;
    NodeProxy* parent = nullptr;
    if (unit != nullptr && index < unit->getCapacity()) {
        parent = reinterpret_cast<NodeProxy*>(static_cast<uintptr_t>(unit->getArrays()->proxies()[index]));
    }
    // Being live is not enough: the slot's address may name a live proxy of another node, so its
    // unit and index must be the ones asked for.
    if (!isLiveProxy(parent) || parent->_unitIndex != unitID || parent->_index != index) {
        log("NodeProxy::notifyUpdateParent: %s: no node proxy at index %u of unit %u", _name.c_str(), index,
            unitID);
        return;
    }
    if (parent == _parent) {
        return;
    }
    // Levels count from 0, so the deepest allowed is 2047. Under a parent at level 2045 a subtree
    // of height 2 fits, with its last node at 2047, while height 3 gives 2048 and is refused.
    if (parent->_level + heightOf(this) >= MAX_DEPTH) {
        log("NodeProxy::notifyUpdateParent: %s: the tree would be deeper than %zu levels", _name.c_str(),
            MAX_DEPTH);
        return;
    }
    // Held across the move: the old parent may hold the only other reference.
    retain();
    // Must come before addChild, which ignores a child that still has a parent.
    if (_parent != nullptr) {
        _parent->removeChild(this);
    }
    parent->addChild(this);
    updateLevel();
    release();
}

// Looks at direct children only and returns the first match in their current order, or null;
// getChildByID does the same.
NodeProxy* NodeProxy::getChildByName(const std::string& name) const {
    for (NodeProxy* child : _children) {
        if (child->_name == name) {
            return child;
        }
    }
    return nullptr;
}

NodeProxy* NodeProxy::getChildByID(const std::string& id) const {
    for (NodeProxy* child : _children) {
        if (child->_id == id) {
            return child;
        }
    }
    return nullptr;
}

void NodeProxy::updateLevel() {
    if (!isValid()) {
        return;
    }
    // Kept because leaveLevels clears _flow, and a node without a usable parent goes back into the
    // flow it came from.
    RenderFlow* previous = _flow;
    leaveLevels();
    // A parent that was destroyed keeps its children but no longer has entries to point at.
    const bool withParent = parentIsUsable();
    _level = withParent ? _parent->_level + 1 : 0;
    // A child goes where its parent's matrices are computed.
    RenderFlow* flow = withParent && _parent->_flow != nullptr ? _parent->_flow : previous;
    if (flow == nullptr) {
        flow = RenderFlow::_instance;
    }
    if (flow != nullptr) {
        enterFlow(flow);
    } else {
        waitingProxies().insert(this);
    }
    // The children follow once this node's _level and _flow are final, as they derive theirs from
    // them.
    for (NodeProxy* child : _children) {
        child->updateLevel();
    }
}

void NodeProxy::setAssembler(AssemblerBase* assembler) {
    if (assembler == _assembler) {
        return;
    }
    if (_assembler != nullptr) {
        _assembler->release();
    }
    _assembler = assembler;
    if (_assembler != nullptr) {
        _assembler->retain();
    }
    if (_dirtyFlags != nullptr) {
        // SPRITE_ATTACHED mirrors the type of the attached assembler. The cast of a null assembler
        // gives null, so detaching clears the flag too.
        if (dynamic_cast<AssemblerSprite*>(_assembler) != nullptr) {
            *_dirtyFlags |= SPRITE_ATTACHED;
        } else {
            *_dirtyFlags &= ~SPRITE_ATTACHED;
        }
    }
}

void NodeProxy::clearAssembler() {
    if (_assembler != nullptr) {
        _assembler->release();
        _assembler = nullptr;
    }
    if (_dirtyFlags != nullptr) {
        *_dirtyFlags &= ~SPRITE_ATTACHED;
    }
}

// Leaves out untouched when the node has no entries, as getRotation does; callers should pass an
// initialized value.
void NodeProxy::getPosition(Vec3* out) const {
    if (isValid()) {
        *out = Vec3(_transform[0], _transform[1], _transform[2]);
    }
}

void NodeProxy::getRotation(Quaternion* out) const {
    if (isValid()) {
        *out = Quaternion(_transform[3], _transform[4], _transform[5], _transform[6]);
    }
}

// Multiplies each ancestor's rotation in from the left, up to the first ancestor without entries.
// It reads the transforms and not the world matrix, so it does not depend on a walk having run.
void NodeProxy::getWorldRotation(Quaternion* out) const {
    getRotation(out);
    for (const NodeProxy* p = _parent; p != nullptr && p->isValid(); p = p->_parent) {
        Quaternion rotation;
        p->getRotation(&rotation);
        Quaternion::multiply(rotation, *out, out);
    }
}

// Carries the position up the tree, applying each ancestor's scale, then rotation, then
// translation. A local (1, 0, 0) under an unrotated root at (10, 0, 0) with scale 2 becomes (12,
// 0, 0).
void NodeProxy::getWorldPosition(Vec3* out) const {
    getPosition(out);
    for (const NodeProxy* p = _parent; p != nullptr && p->isValid(); p = p->_parent) {
        Quaternion rotation;
        p->getRotation(&rotation);
        out->multiply(Vec3(p->_transform[7], p->_transform[8], p->_transform[9]));
        out->transformQuat(rotation);
        *out = Vec3(out->x + p->_transform[0], out->y + p->_transform[1], out->z + p->_transform[2]);
    }
}

// Builds a matrix of world translation and rotation only. The ancestors' scales still move the
// position, but no scale enters the matrix itself.
void NodeProxy::getWorldRT(Mat4* out) const {
    Vec3 position;
    Quaternion rotation;
    getPosition(&position);
    getRotation(&rotation);
    for (const NodeProxy* p = _parent; p != nullptr && p->isValid(); p = p->_parent) {
        Quaternion parentRotation;
        p->getRotation(&parentRotation);
        position.multiply(Vec3(p->_transform[7], p->_transform[8], p->_transform[9]));
        position.transformQuat(parentRotation);
        position = Vec3(position.x + p->_transform[0], position.y + p->_transform[1], position.z + p->_transform[2]);
        Quaternion::multiply(parentRotation, rotation, &rotation);
    }
    out->setIdentity();
    out->translate(position);
    out->rotate(rotation);
}

void NodeProxy::updateLocalMatrix() {
    if (!isValid()) {
        return;
    }
    const bool skewed = std::fabs(_skew[0]) > 1e-6f || std::fabs(_skew[1]) > 1e-6f;
    // A skewed node is computed again at each call, even without NEEDS_LOCAL. Setting NEEDS_WORLD
    // below then also renews its world matrix and, through WORLD_UPDATED, those of its children.
    if (!(*_dirtyFlags & NEEDS_LOCAL) && !skewed) {
        return;
    }
    float* m = _localMatrix;
    nodemath::composeTRS(_transform, *_is3D != 0, m);
    if (skewed) {
        // The old values are copied because each new column mixes both old ones. The skew angles
        // are in degrees: on an identity matrix an x skew of 45 gives a tx of 1, so m[4] becomes 1
        // and x grows with y.
        const float a = m[0], b = m[1], c = m[4], d = m[5];
        const float tx = std::tan(_skew[0] * 0.017453292f);
        const float ty = std::tan(_skew[1] * 0.017453292f);
        m[0] = a + c * ty;
        m[1] = b + d * ty;
        m[4] = c + a * tx;
        m[5] = d + b * tx;
    }
    *_dirtyFlags = (*_dirtyFlags & ~NEEDS_LOCAL) | NEEDS_WORLD;
}

// Does nothing when _autoWorldMatrix is off; the overload taking a matrix ignores that switch and
// can still set the result.
void NodeProxy::updateWorldMatrix() {
    if (!isValid() || !_autoWorldMatrix) {
        return;
    }
    if (parentIsUsable()) {
        // An unchanged node still has to follow a parent that moved, so the parent must have been
        // updated before this call.
        if (!(*_dirtyFlags & NEEDS_WORLD) && !(*_parent->_dirtyFlags & WORLD_UPDATED)) {
            return;
        }
        nodemath::multiply(_parent->_worldMatrix, _localMatrix, _worldMatrix);
    } else {
        if (!(*_dirtyFlags & NEEDS_WORLD)) {
            return;
        }
        std::memcpy(_worldMatrix, _localMatrix, sizeof(float) * 16);
    }
    *_dirtyFlags = (*_dirtyFlags & ~NEEDS_WORLD) | WORLD_UPDATED;
}

void NodeProxy::updateWorldMatrix(const Mat4& worldMatrix) {
    if (!isValid()) {
        return;
    }
    std::memcpy(_worldMatrix, worldMatrix.m, sizeof(float) * 16);
    *_dirtyFlags = (*_dirtyFlags & ~NEEDS_WORLD) | WORLD_UPDATED;
}

void NodeProxy::updateRealOpacity() {
    if (!isValid()) {
        return;
    }
    const uint32_t f = *_dirtyFlags;
    if (parentIsUsable()) {
        if (!(f & NEEDS_OPACITY) && !(*_parent->_dirtyFlags & OPACITY_UPDATED)) {
            return;
        }
        // The product is scaled back to 0..255 and rounded down: a parent at 200 and an own
        // opacity of 128 give 25600 / 255 = 100.39, stored as 100.
        _realOpacity = static_cast<uint8_t>(
            std::trunc(static_cast<float>(_parent->_realOpacity) * static_cast<float>(*_opacity) / 255.0f));
    } else {
        if (!(f & NEEDS_OPACITY)) {
            return;
        }
        _realOpacity = *_opacity;
    }
    *_dirtyFlags = (f & ~NEEDS_OPACITY) | OPACITY_UPDATED;
}

// Sorts only when SORT_CHILDREN is set and clears it afterwards. Children with equal z-order have
// no guaranteed order among themselves.
void NodeProxy::reorderChildren() {
    if (!isValid() || !(*_dirtyFlags & SORT_CHILDREN)) {
        return;
    }
    std::sort(_children.begin(), _children.end(), [](const NodeProxy* a, const NodeProxy* b) {
        // Children destroyed in place sort last.
        const int64_t ka = a->_zOrder != nullptr ? *a->_zOrder : INT64_MAX;
        const int64_t kb = b->_zOrder != nullptr ? *b->_zOrder : INT64_MAX;
        return ka < kb;
    });
    *_dirtyFlags &= ~SORT_CHILDREN;
}

void NodeProxy::handleBeforeChildren(ModelBatcher* batcher, Scene* scene) {
    const uint32_t f = *_dirtyFlags;
    const bool draw = (f & DRAW) != 0;
    // The assembler is not handled while DRAW is off, so an opacity change in that time would pass
    // it by. Marking it at each switch makes ModelBatcher::commit update the opacity again, unless
    // the assembler ignores the flag.
    if (draw != _lastDraw) {
        if (_assembler != nullptr) {
            _assembler->enableDirty(AssemblerBase::DIRTY_OPACITY);
        }
        _lastDraw = draw;
    }
    if (draw && _assembler != nullptr) {
        _assembler->handle(this, batcher, scene);
    }
    // Comes after the node's own drawing and before the walk starts on the children; handle may
    // have destroyed the node, which reorderChildren checks for.
    reorderChildren();
}

void NodeProxy::handleAfterChildren(ModelBatcher* batcher, Scene* scene) {
    // Validity is tested again because the assembler or a child may have destroyed this node
    // during the walk, leaving _dirtyFlags null.
    if (_assembler != nullptr && isValid() && (*_dirtyFlags & DRAW_AFTER_CHILDREN)) {
        _assembler->postHandle(this, batcher, scene);
    }
}

void NodeProxy::render(NodeProxy* node, ModelBatcher* batcher, Scene* scene) {
    // The number is taken before the visibility tests, so a skipped node uses one up while its
    // descendants get none.
    node->_renderOrder = _globalRenderOrder++;
    if (!node->_visitEnabled || node->_realOpacity == 0 || !node->isValid()) {
        return;
    }
    // Held for the walk: an assembler may let go of the node's last other reference.
    node->retain();
    node->handleBeforeChildren(batcher, scene);
    // The size is read again at each step, so a list that changes during the walk does not leave a
    // stale iterator.
    for (size_t i = 0; i < node->_children.size(); ++i) {
        NodeProxy* child = node->_children.at(i);
        // Going through the child's own _traversal lets a subtree be walked differently from its
        // parent, whereas visit stays with visit all the way down.
        child->_traversal(child, batcher, scene);
    }
    node->handleAfterChildren(batcher, scene);
    node->release();
}

void NodeProxy::visit(NodeProxy* node, ModelBatcher* batcher, Scene* scene) {
    node->_renderOrder = _globalRenderOrder++;
    if (!node->_visitEnabled || !node->isValid()) {
        return;
    }
    // Opacity comes first so that a fully transparent subtree costs no matrix work; the node's
    // pending matrix flags stay set for a later walk.
    node->updateRealOpacity();
    if (node->_realOpacity == 0) {
        return;
    }
    // The local matrix goes first because it raises the NEEDS_WORLD flag that updateWorldMatrix
    // tests. Both are done before the children, which read this node's world matrix and
    // WORLD_UPDATED.
    node->updateLocalMatrix();
    node->updateWorldMatrix();
    node->retain();
    node->handleBeforeChildren(batcher, scene);
    for (size_t i = 0; i < node->_children.size(); ++i) {
        visit(node->_children.at(i), batcher, scene);
    }
    node->handleAfterChildren(batcher, scene);
    node->release();
}

} // namespace renderer
} // namespace pellum2d
