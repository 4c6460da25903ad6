// Attach utilities: script nodes that follow bones. The script side builds a node tree under
// the skeleton's node, a child named "ATTACHED_NODE_TREE" and under it one node per bone named
// "ATTACHED_NODE:" and the bone's name (a root bone's node under the tree node, any other under
// its parent bone's node). A util finds those nodes once and, at the end of every render of its
// renderer or cache player, writes each bone node's world matrix from the bone's world transform
// (live bones, or the bone matrices of a recorded frame). Main thread only.
#pragma once

#include <vector>

#include "base/PMRef.h"
#include "editor-support/spine-vantor-support/SkeletonCache.h"

namespace pellum2d {
class Mat4;
namespace renderer {
class NodeProxy;
}
} // namespace pellum2d

namespace spine {

class Skeleton;

class AttachUtilBase : public pellum2d::Ref {
public:
    static const char* const ATTACHED_ROOT_NAME;
    static const char* const ATTACHED_PRE_NAME;

    AttachUtilBase();
    ~AttachUtilBase() override;

    // Finds the bone nodes under node for the skeleton's bones; a bone whose node is missing
    // breaks the chain for its children.
    virtual void associateAttachedNode(Skeleton* skeleton, pellum2d::renderer::NodeProxy* node);
    void releaseAttachedNode();

    const std::vector<pellum2d::renderer::NodeProxy*>& getAttachedNodes() const { return _attachedNodes; }
    pellum2d::renderer::NodeProxy* getAttachedRootNode() const { return _attachedRootNode; }

protected:
    // Releases the node at index and leaves null there.
    void dropNode(size_t index);
    // Gives the tree node the skeleton node's world matrix; that matrix, or null when there is
    // nothing to sync (no node, no tree node, or one the script side destroyed, let go here).
    const pellum2d::Mat4* syncRoot(pellum2d::renderer::NodeProxy* skeletonNode);

    std::vector<pellum2d::renderer::NodeProxy*> _attachedNodes;
    pellum2d::renderer::NodeProxy* _attachedRootNode = nullptr;
};

class RealTimeAttachUtil : public AttachUtilBase {
public:
    void syncAttachedNode(pellum2d::renderer::NodeProxy* skeletonNode, Skeleton* skeleton);
};

class CacheModeAttachUtil : public AttachUtilBase {
public:
    void syncAttachedNode(pellum2d::renderer::NodeProxy* skeletonNode, SkeletonCache::FrameData* frame);
};

} // namespace spine
