// Nodes that follow bones, live or from recorded frames.
#include "editor-support/spine-vantor-support/AttachUtil.h"

#include "math/Mat4.h"
#include "renderer/scene/PMNodeProxy.h"
#include "spine/spine.h"

using pellum2d::Mat4;
using pellum2d::renderer::NodeProxy;

namespace spine {

// Makes script nodes follow a skeleton's bones. associateAttachedNode must run first: it finds the
// tree node and the bone nodes and retains them in a list that has one entry per bone, in bone
// order. Each syncAttachedNode then has syncRoot place the tree node at the skeleton node's world
// matrix, and combines that matrix with each bone's own. The live variant reads the bones of the
// skeleton, the cached one those of a recorded frame. Nodes that the scripts destroyed are
// released on the way and leave null in the list.
const char* const AttachUtilBase::ATTACHED_ROOT_NAME = "ATTACHED_NODE_TREE";
const char* const AttachUtilBase::ATTACHED_PRE_NAME = "ATTACHED_NODE:";

AttachUtilBase::AttachUtilBase() = default;

AttachUtilBase::~AttachUtilBase()
{
    releaseAttachedNode();
}

void AttachUtilBase::releaseAttachedNode()
{
    for (NodeProxy* node : _attachedNodes) {
        if (node) node->release();
    }
    _attachedNodes.clear();
    if (_attachedRootNode) {
        _attachedRootNode->release();
        _attachedRootNode = nullptr;
    }
}

void AttachUtilBase::dropNode(size_t index)
{
    if (_attachedNodes[index]) _attachedNodes[index]->release();
    _attachedNodes[index] = nullptr;
}

void AttachUtilBase::associateAttachedNode(Skeleton* skeleton, NodeProxy* node)
{
    // What an earlier call found is let go first, so a failed search leaves the util empty and
    // syncing does nothing.
    releaseAttachedNode();
    if (!skeleton || !node) return;
    NodeProxy* root = node->getChildByName(ATTACHED_ROOT_NAME);
    if (!root || !root->isValid()) return;
    root->retain();
    _attachedRootNode = root;
    // The walk below the tree recomputes matrices, so that what hangs under the bone nodes
    // follows the matrices written here.
    root->setAutoWorldMatrix(false);
    root->switchTraverseToVisit();

    Vector<Bone*>& bones = skeleton->getBones();
    for (size_t i = 0, n = bones.size(); i < n; ++i) {
        Bone* bone = bones[i];
        const char* boneName = bone->getData().getName().buffer();
        const std::string name = std::string(ATTACHED_PRE_NAME) + (boneName ? boneName : "");
        NodeProxy* parentNode = nullptr;
        if (!bone->getParent()) {
            parentNode = root;
        } else {
            // The skeleton lists a parent before its children, so the parent's entry is already in
            // the list.
            const int parentIndex = bone->getParent()->getData().getIndex();
            if (parentIndex >= 0 && static_cast<size_t>(parentIndex) < _attachedNodes.size()) {
                parentNode = _attachedNodes[static_cast<size_t>(parentIndex)];
            }
        }
        NodeProxy* boneNode = parentNode ? parentNode->getChildByName(name) : nullptr;
        if (boneNode && boneNode->isValid()) {
            boneNode->setAutoWorldMatrix(false);
            boneNode->retain();
            _attachedNodes.push_back(boneNode);
        } else {
            // The null keeps list and bone indices aligned. Children of this bone then find a null
            // parent and end up null too.
            _attachedNodes.push_back(nullptr);
        }
    }
}

namespace {

// The bone's world transform as a column-major 4x4 matrix.
void boneMatrix(Bone* bone, Mat4* out)
{
    *out = Mat4::IDENTITY;
    // A point maps to x' = a*x + b*y + worldX and y' = c*x + d*y + worldY. With a 0, b -1, c 1, d
    // 0 (a quarter turn) and world position (10, 5), the point (2, 0) lands on (10, 7).
    out->m[0] = bone->getA();
    out->m[1] = bone->getC();
    out->m[4] = bone->getB();
    out->m[5] = bone->getD();
    out->m[12] = bone->getWorldX();
    out->m[13] = bone->getWorldY();
}

} // namespace

const Mat4* AttachUtilBase::syncRoot(NodeProxy* skeletonNode)
{
    if (!skeletonNode || !_attachedRootNode) return nullptr;
    if (!_attachedRootNode->isValid()) {
        // Once the tree node is let go, later syncs stop at the first check until nodes are
        // associated again.
        _attachedRootNode->release();
        _attachedRootNode = nullptr;
        return nullptr;
    }
    const Mat4* skeletonWorld = skeletonNode->getWorldMatrix();
    if (!skeletonWorld) return nullptr;
    _attachedRootNode->updateWorldMatrix(*skeletonWorld);
    return _attachedRootNode->getWorldMatrix();
}

void RealTimeAttachUtil::syncAttachedNode(NodeProxy* skeletonNode, Skeleton* skeleton)
{
    if (!skeleton) return;
    const Mat4* rootWorld = syncRoot(skeletonNode);
    if (!rootWorld) return;
    Vector<Bone*>& bones = skeleton->getBones();
    long last = -1;
    Mat4 bone;
    Mat4 world;
    for (size_t i = 0; i < _attachedNodes.size(); ++i) {
        NodeProxy* node = _attachedNodes[i];
        if (!node) continue;
        if (!node->isValid()) {
            dropNode(i);
            continue;
        }
        if (i < bones.size()) {
            node->enableVisit(true);
            boneMatrix(bones[i], &bone);
            // Bone matrices are relative to the skeleton, so the root's matrix stands on the left
            // and is applied last.
            Mat4::multiply(*rootWorld, bone, &world);
            node->updateWorldMatrix(world);
            last = static_cast<long>(i);
        } else {
            // Hidden before dropNode, which gives up the pointer.
            node->enableVisit(false);
            dropNode(i);
        }
    }
    // Cuts trailing nulls only: node, null, node, null gives last 2 and a length of 3. With no
    // node left, last stays -1 and the list becomes empty.
    _attachedNodes.resize(static_cast<size_t>(last + 1));
}

void CacheModeAttachUtil::syncAttachedNode(NodeProxy* skeletonNode, SkeletonCache::FrameData* frame)
{
    const Mat4* rootWorld = syncRoot(skeletonNode);
    if (!rootWorld) return;
    // A null frame counts as zero bones, which hides the nodes and never reads the frame below.
    const size_t boneCount = frame ? frame->getBoneCount() : 0;
    long last = -1;
    Mat4 world;
    for (size_t i = 0; i < _attachedNodes.size(); ++i) {
        NodeProxy* node = _attachedNodes[i];
        if (!node) continue;
        if (!node->isValid()) {
            dropNode(i);
            continue;
        }
        if (i < boneCount) {
            node->enableVisit(true);
            Mat4::multiply(*rootWorld, *frame->getBones()[i], &world);
            node->updateWorldMatrix(world);
        } else {
            // Hidden but kept, unlike in the live variant: a later frame with more bones shows it
            // again.
            node->enableVisit(false);
        }
        last = static_cast<long>(i);
    }
    _attachedNodes.resize(static_cast<size_t>(last + 1));
}

} // namespace spine
