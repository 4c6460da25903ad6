// Attach utilities: script nodes hung on armature bones follow them. Scripts build, under the
// armature's render node, a child "ATTACHED_NODE_TREE" holding one node per followed bone named
// "ATTACHED_NODE:" + the bone's name, a child bone's node nested in its parent bone's node. After
// each render the utility writes each node's world matrix from its bone: the real-time one from
// the live armature, the cache-mode one from the recorded frame.
#pragma once

#include <vector>

#include "base/PMRef.h"
#include "editor-support/dragonbones-vantor-support/ArmatureCache.h"

namespace pellum2d {
class Mat4;
namespace renderer {
class NodeProxy;
}
} // namespace pellum2d

namespace dragonBones {

class Armature;
class BaseObject;
class Bone;

class AttachUtilBase : public pellum2d::Ref {
public:
    static const char* const kAttachedRootName;
    static const char* const kAttachedNodePrefix;

    AttachUtilBase();
    ~AttachUtilBase() override;

    // Rebuilds the association for an armature drawn by node.
    virtual void associateAttachedNode(Armature* armature, pellum2d::renderer::NodeProxy* node);
    // Forgets every bone and node.
    void releaseAttachedNode();

    // The runtime recycled or deleted object: no utility keeps it as a bone any more. The
    // runtime's recycle callback calls this, also from the object's destructor: only the
    // address is looked at.
    static void forgetObject(const BaseObject* object);

    const std::vector<Bone*>& getAttachedBones() const { return _attachedBones; }
    const std::vector<pellum2d::renderer::NodeProxy*>& getAttachedNodes() const { return _attachedNodes; }

protected:
    // Gives the tree node the world matrix of the armature's node; false when there is nothing to
    // synchronise.
    bool syncRoot(pellum2d::renderer::NodeProxy* node);
    // Releases the attached node at index and empties its entry.
    void dropNode(std::size_t index);
    // The attached node at index while it is valid; an invalid one is let go (null).
    pellum2d::renderer::NodeProxy* liveNode(std::size_t index);
    // Shows the node at index with the bone's matrix under its root node's world matrix.
    void place(std::size_t index, const pellum2d::Mat4& bone);

    std::vector<Bone*> _attachedBones;
    std::vector<pellum2d::renderer::NodeProxy*> _rootNodes;
    std::vector<pellum2d::renderer::NodeProxy*> _attachedNodes;
    pellum2d::renderer::NodeProxy* _attachedRootNode = nullptr;

private:
    void associateArmature(Armature* armature, pellum2d::renderer::NodeProxy* rootNode, int depth);
};

class RealTimeAttachUtil : public AttachUtilBase {
public:
    void syncAttachedNode(pellum2d::renderer::NodeProxy* node);
};

class CacheModeAttachUtil : public AttachUtilBase {
public:
    void syncAttachedNode(pellum2d::renderer::NodeProxy* node, const ArmatureCache::FrameData* frame);
};

} // namespace dragonBones
