// Script nodes that follow armature bones, live or from recorded frames.
#include "editor-support/dragonbones-vantor-support/AttachUtil.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "editor-support/dragonbones-vantor-support/PMSlot.h"
#include "editor-support/dragonbones/armature/Armature.h"
#include "editor-support/dragonbones/armature/Bone.h"
#include "math/Mat4.h"
#include "renderer/scene/PMNodeProxy.h"

namespace dragonBones {

using pellum2d::Mat4;
using pellum2d::renderer::NodeProxy;

// Ties script nodes to armature bones by name, then writes each node's world matrix from its bone
// after every render. The association walks the bones of the armature and of its child armatures
// and fills three lists that share one index: bone, root node and attached node, with null where
// there is no node. Both sync methods rely on that index, so entries are emptied in place and cut
// only from the end. Nodes are held by reference, while bones are plain pointers counted in a
// file-wide table, through which forgetObject() clears those the runtime recycles.
const char* const AttachUtilBase::kAttachedRootName = "ATTACHED_NODE_TREE";
const char* const AttachUtilBase::kAttachedNodePrefix = "ATTACHED_NODE:";

namespace {

// Every utility alive, so that a bone the runtime recycles is forgotten by all of them.
std::vector<AttachUtilBase*>& liveUtils()
{
    static std::vector<AttachUtilBase*> utils;
    return utils;
}

// How many utilities keep each bone: the runtime reports every object it recycles or deletes
// (from the object's destructor, where it can no longer be asked its type), and only the
// address tells whether it is a kept bone.
std::unordered_map<const BaseObject*, int>& keptBones()
{
    static std::unordered_map<const BaseObject*, int> bones;
    return bones;
}

// The count is per bone because several utilities can follow the same one: with two keepers, the
// first dropBone() leaves 1 and forgetObject() still recognises the address.
void keepBone(const Bone* bone)
{
    if (bone != nullptr) ++keptBones()[bone];
}

void dropBone(const Bone* bone)
{
    if (bone == nullptr) return;
    auto& bones = keptBones();
    const auto found = bones.find(bone);
    if (found != bones.end() && --found->second <= 0) bones.erase(found);
}

// The bone nodes of the association in progress.
std::map<const Bone*, NodeProxy*>& boneToNode()
{
    // Shared by the whole recursion, so a child armature finds the node of the bone that carries
    // it. It holds no references and serves one association at a time.
    static std::map<const Bone*, NodeProxy*> map;
    return map;
}

// A bone's global matrix in engine form.
Mat4 boneMatrix(const Matrix& m)
{
    Mat4 out;
    out.m[0] = m.a;
    out.m[1] = m.b;
    // The second axis is negated. With a = d = 1, b = c = 0 and a translation of (10, 20), the
    // local point (0, 5) lands at (10, 15).
    out.m[4] = -m.c;
    out.m[5] = -m.d;
    out.m[12] = m.tx;
    out.m[13] = m.ty;
    return out;
}

bool usable(const NodeProxy* node) { return node != nullptr && node->isValid() && node->getWorldMatrix() != nullptr; }

} // namespace

AttachUtilBase::AttachUtilBase() { liveUtils().push_back(this); }

AttachUtilBase::~AttachUtilBase()
{
    releaseAttachedNode();
    auto& utils = liveUtils();
    // Must happen before the object is gone, since forgetObject() walks this list and writes into
    // each utility on it.
    utils.erase(std::remove(utils.begin(), utils.end(), this), utils.end());
}

void AttachUtilBase::forgetObject(const BaseObject* object)
{
    auto& bones = keptBones();
    if (object == nullptr || bones.find(object) == bones.end()) return;
    // The whole count goes at once, because every entry holding this address is emptied below. A
    // count left behind would be taken for a later bone allocated at the same address.
    bones.erase(object);
    for (AttachUtilBase* util : liveUtils()) {
        for (Bone*& bone : util->_attachedBones) {
            // Emptied, not erased, so that the later bones keep the index of their nodes.
            if (bone == object) bone = nullptr;
        }
    }
}

void AttachUtilBase::releaseAttachedNode()
{
    for (const Bone* bone : _attachedBones) dropBone(bone);
    _attachedBones.clear();
    // A root node is stored and retained once per bone, so it is released once per entry, however
    // often it repeats.
    for (NodeProxy* node : _rootNodes) {
        if (node != nullptr) node->release();
    }
    _rootNodes.clear();
    for (NodeProxy* node : _attachedNodes) {
        if (node != nullptr) node->release();
    }
    _attachedNodes.clear();
    if (_attachedRootNode != nullptr) {
        _attachedRootNode->release();
        _attachedRootNode = nullptr;
    }
}

void AttachUtilBase::associateAttachedNode(Armature* armature, NodeProxy* node)
{
    // Runs before the checks, so a failed association leaves the utility empty instead of tied to
    // the former armature.
    releaseAttachedNode();
    if (node == nullptr || armature == nullptr) return;
    NodeProxy* tree = node->getChildByName(kAttachedRootName);
    if (tree == nullptr || !tree->isValid()) return;
    tree->retain();
    _attachedRootNode = tree;
    tree->setAutoWorldMatrix(false);
    tree->switchTraverseToVisit();
    // Pointers from an earlier walk could match a recycled bone's address, hence the clearing on
    // both sides.
    boneToNode().clear();
    associateArmature(armature, tree, 0);
    boneToNode().clear();
}

void AttachUtilBase::associateArmature(Armature* armature, NodeProxy* rootNode, int depth)
{
    auto& nodes = boneToNode();
    for (Bone* bone : armature->getBones()) {
        // Each bone adds one entry to all three lists, even without a node. The cache-mode utility
        // uses the same index for the recorded frame's bones, so this walk order, own bones first
        // and then child armatures by slot, has to match the recording.
        _attachedBones.push_back(bone);
        keepBone(bone);
        // Root nodes are held as well: the node of a bone that carries a child armature may be
        // destroyed by the script while the child's bones still count on it.
        if (rootNode != nullptr) rootNode->retain();
        _rootNodes.push_back(rootNode);
        NodeProxy* parentNode = rootNode;
        if (bone->getParent() != nullptr) {
            // A bone is looked up only under its parent bone's node: without a node for the
            // parent, or with the parent not yet visited, the bone gets none either.
            const auto found = nodes.find(bone->getParent());
            parentNode = found != nodes.end() ? found->second : nullptr;
        }
        NodeProxy* boneNode = parentNode != nullptr ? parentNode->getChildByName(kAttachedNodePrefix + bone->getName()) : nullptr;
        if (boneNode != nullptr && boneNode->isValid()) {
            boneNode->setAutoWorldMatrix(false);
            boneNode->retain();
            nodes[bone] = boneNode;
            _attachedNodes.push_back(boneNode);
        } else {
            _attachedNodes.push_back(nullptr);
        }
    }
    if (depth + 1 >= PMSlot::kMaxNesting) return;
    for (Slot* slot : armature->getSlots()) {
        Armature* child = slot->getChildArmature();
        if (child == nullptr) continue;
        const auto found = nodes.find(slot->getParent());
        // A child armature is walked even when its carrying bone has no node; its entries are then
        // null but still take up their indices.
        associateArmature(child, found != nodes.end() ? found->second : nullptr, depth + 1);
    }
}

bool AttachUtilBase::syncRoot(NodeProxy* node)
{
    if (node == nullptr || _attachedRootNode == nullptr || node->getWorldMatrix() == nullptr) return false;
    // A tree destroyed by the script is let go here, and later calls stop at the null test above.
    if (!_attachedRootNode->isValid()) {
        _attachedRootNode->release();
        _attachedRootNode = nullptr;
        return false;
    }
    _attachedRootNode->updateWorldMatrix(*node->getWorldMatrix());
    return true;
}

void AttachUtilBase::dropNode(std::size_t index)
{
    NodeProxy*& node = _attachedNodes[index];
    if (node == nullptr) return;
    node->release();
    node = nullptr;
}

NodeProxy* AttachUtilBase::liveNode(std::size_t index)
{
    NodeProxy* node = _attachedNodes[index];
    if (node != nullptr && !node->isValid()) {
        dropNode(index);
        return nullptr;
    }
    return node;
}

void AttachUtilBase::place(std::size_t index, const Mat4& bone)
{
    NodeProxy* node = _attachedNodes[index];
    // The caller has already checked the node through liveNode(). It becomes visible even if its
    // root is unusable, and then keeps its previous matrix.
    node->enableVisit(true);
    const NodeProxy* root = index < _rootNodes.size() ? _rootNodes[index] : nullptr;
    if (!usable(root)) return;
    Mat4 world;
    // The bone matrix is relative to its own armature, so the root goes on the left. For a child
    // armature the root is the carrying bone's node, which has a lower index and was placed
    // earlier in the same pass.
    Mat4::multiply(*root->getWorldMatrix(), bone, &world);
    node->updateWorldMatrix(world);
}

void RealTimeAttachUtil::syncAttachedNode(NodeProxy* node)
{
    if (!syncRoot(node)) return;
    std::size_t keep = 0;
    for (std::size_t i = 0; i < _attachedNodes.size(); ++i) {
        NodeProxy* attached = liveNode(i);
        if (attached == nullptr) continue;
        Bone*& bone = _attachedBones[i];
        if (bone == nullptr || bone->isInPool()) {
            // The bone went back to its pool with its armature.
            attached->disableVisit();
            dropNode(i);
            dropBone(bone);
            bone = nullptr;
            continue;
        }
        place(i, boneMatrix(bone->globalTransformMatrix));
        // Ends as one past the last node still followed: for null, live, null, live, null it is 4,
        // so the list is cut to four entries and the inner nulls stay.
        keep = i + 1;
    }
    for (std::size_t i = keep; i < _attachedNodes.size(); ++i) dropNode(i);
    _attachedNodes.resize(keep);
}

void CacheModeAttachUtil::syncAttachedNode(NodeProxy* node, const ArmatureCache::FrameData* frame)
{
    if (frame == nullptr || !syncRoot(node)) return;
    std::size_t keep = 0;
    for (std::size_t i = 0; i < _attachedNodes.size(); ++i) {
        NodeProxy* attached = liveNode(i);
        if (attached == nullptr) continue;
        // Counted before the bone is looked up, unlike in the real-time utility, so a node whose
        // bone is missing from this frame stays for a later frame that has it.
        keep = i + 1;
        const ArmatureCache::BoneData* bone = frame->getBone(i);
        if (bone == nullptr) {
            // The frame has fewer bones (a hidden child armature): the node waits, unseen.
            attached->disableVisit();
            continue;
        }
        place(i, bone->globalTransformMatrix);
    }
    _attachedNodes.resize(keep);
}

} // namespace dragonBones
