// One posed instance of a SkeletonData: bones, slots, constraints, draw order, skins and the
// update cache that orders every world-transform computation.
#pragma once

#include "spine/Bone.h"
#include "spine/Color.h"
#include "spine/SpineString.h"
#include "spine/Vector.h"

#include <vector>

namespace spine {

class SkeletonData;
class Updatable;
class Slot;
class IkConstraint;
class PathConstraint;
class TransformConstraint;
class Skin;
class Attachment;

class Skeleton : public SpineObject {
public:
    explicit Skeleton(SkeletonData* skeletonData);
    ~Skeleton() override;

    void updateCache();
    void printUpdateCache();
    void updateWorldTransform();

    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();

    Bone* findBone(const String& boneName);
    int findBoneIndex(const String& boneName);
    Slot* findSlot(const String& slotName);
    int findSlotIndex(const String& slotName);

    void setSkin(const String& skinName);
    void setSkin(Skin* newSkin);
    // Extra skins searched before the current one, in the order added.
    void addChangeSkin(Skin* skin);
    void removeChangeSkin(Skin* skin);

    Attachment* getAttachment(const String& slotName, const String& attachmentName);
    Attachment* getAttachment(int slotIndex, const String& attachmentName);
    void setAttachment(const String& slotName, const String& attachmentName);

    IkConstraint* findIkConstraint(const String& constraintName);
    TransformConstraint* findTransformConstraint(const String& constraintName);
    PathConstraint* findPathConstraint(const String& constraintName);

    void update(float delta);

    Bone* getRootBone();
    SkeletonData* getData() { return _data; }
    Vector<Bone*>& getBones() { return _bones; }
    Vector<Updatable*>& getUpdateCacheList() { return _updateCache; }
    Vector<Slot*>& getSlots() { return _slots; }
    Vector<Slot*>& getDrawOrder() { return _drawOrder; }
    Vector<IkConstraint*>& getIkConstraints() { return _ikConstraints; }
    Vector<PathConstraint*>& getPathConstraints() { return _pathConstraints; }
    Vector<TransformConstraint*>& getTransformConstraints() { return _transformConstraints; }
    Skin* getSkin() { return _skin; }
    Color& getColor() { return _color; }

    float getTime() { return _time; }
    void setTime(float v) { _time = v; }
    void setPosition(float x, float y)
    {
        _x = x;
        _y = y;
    }
    float getX() { return _x; }
    void setX(float v) { _x = v; }
    float getY() { return _y; }
    void setY(float v) { _y = v; }
    float getScaleX() { return _scaleX; }
    void setScaleX(float v) { _scaleX = v; }
    // Negated while the process-wide y-down flag is set.
    float getScaleY() { return Bone::isYDown() ? -_scaleY : _scaleY; }
    void setScaleY(float v) { _scaleY = v; }

private:
    void sortIkConstraint(IkConstraint* constraint);
    struct PathDependencies;
    void sortPathConstraint(PathConstraint* constraint, PathDependencies& dependencies);
    void sortTransformConstraint(TransformConstraint* constraint);
    // The bones that path constraints on a slot depend on, worked out once per slot.
    const std::vector<Bone*>& pathDependencies(Slot& slot, PathDependencies& dependencies);
    void addPathDependencies(Skin* skin, size_t slotIndex, Bone& slotBone, PathDependencies& dependencies);
    void addPathDependencies(Attachment* attachment, Bone& slotBone, PathDependencies& dependencies);
    // Both work without recursion: a chain of many thousand bones must not exhaust the stack.
    void sortBone(Bone* bone);
    void sortReset(Vector<Bone*>& bones);
    void resolveChangeSkinEntries(Skin* skin);

    SkeletonData* _data;
    Vector<Bone*> _bones;
    Vector<Slot*> _slots;
    Vector<Slot*> _drawOrder;
    Vector<IkConstraint*> _ikConstraints;
    Vector<TransformConstraint*> _transformConstraints;
    Vector<PathConstraint*> _pathConstraints;
    Vector<Updatable*> _updateCache;
    Vector<Bone*> _updateCacheReset;
    // Scratch of sortBone and sortReset, kept to spare allocations.
    Vector<Bone*> _sortStack;
    std::vector<Skin*> _changeSkins;
    Skin* _skin;
    Color _color;
    float _time;
    float _scaleX, _scaleY;
    float _x, _y;
};

} // namespace spine
