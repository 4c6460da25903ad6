// The setup pose of one skeleton asset as the readers build it; shared by every skeleton made
// from it and owner of everything it lists.
#pragma once

#include "spine/SpineString.h"
#include "spine/Vector.h"

namespace spine {

class BoneData;
class ConstraintData;
class SlotData;
class Skin;
class EventData;
class Animation;
class IkConstraintData;
class TransformConstraintData;
class PathConstraintData;

class SkeletonData : public SpineObject {
public:
    SkeletonData();
    ~SkeletonData() override;

    // The skeleton data whose skin list (or default skin) holds `skin`, or null.
    static SkeletonData* owning(Skin* skin);
    // The skeleton data whose IK, transform or path constraint list holds `constraint`, or null.
    static SkeletonData* owning(ConstraintData* constraint);
    // Whether `bone` (or `slot`) is one of this data's own.
    bool holds(BoneData* bone);
    bool holds(SlotData* slot);

    BoneData* findBone(const String& boneName);
    int findBoneIndex(const String& boneName);
    SlotData* findSlot(const String& slotName);
    int findSlotIndex(const String& slotName);
    Skin* findSkin(const String& skinName);
    EventData* findEvent(const String& eventDataName);
    Animation* findAnimation(const String& animationName);
    IkConstraintData* findIkConstraint(const String& constraintName);
    TransformConstraintData* findTransformConstraint(const String& constraintName);
    PathConstraintData* findPathConstraint(const String& constraintName);
    int findPathConstraintIndex(const String& pathConstraintName);

    const String& getName() { return _name; }
    void setName(const String& v) { _name = v; }
    Vector<BoneData*>& getBones() { return _bones; }
    Vector<SlotData*>& getSlots() { return _slots; }
    Vector<Skin*>& getSkins() { return _skins; }
    Skin* getDefaultSkin() { return _defaultSkin; }
    void setDefaultSkin(Skin* v) { _defaultSkin = v; }
    Vector<EventData*>& getEvents() { return _events; }
    Vector<Animation*>& getAnimations() { return _animations; }
    Vector<IkConstraintData*>& getIkConstraints() { return _ikConstraints; }
    Vector<TransformConstraintData*>& getTransformConstraints() { return _transformConstraints; }
    Vector<PathConstraintData*>& getPathConstraints() { return _pathConstraints; }
    float getX() { return _x; }
    void setX(float v) { _x = v; }
    float getY() { return _y; }
    void setY(float v) { _y = v; }
    float getWidth() { return _width; }
    void setWidth(float v) { _width = v; }
    float getHeight() { return _height; }
    void setHeight(float v) { _height = v; }
    const String& getVersion() { return _version; }
    void setVersion(const String& v) { _version = v; }
    const String& getHash() { return _hash; }
    void setHash(const String& v) { _hash = v; }
    const String& getImagesPath() { return _imagesPath; }
    void setImagesPath(const String& v) { _imagesPath = v; }
    const String& getAudioPath() { return _audioPath; }
    void setAudioPath(const String& v) { _audioPath = v; }
    float getFps() { return _fps; }
    void setFps(float v) { _fps = v; }
    // The string table of the binary format; its entries are owned.
    Vector<char*>& getStrings() { return _strings; }

private:
    String _name;
    Vector<BoneData*> _bones;
    Vector<SlotData*> _slots;
    Vector<Skin*> _skins;
    Skin* _defaultSkin;
    Vector<EventData*> _events;
    Vector<Animation*> _animations;
    Vector<IkConstraintData*> _ikConstraints;
    Vector<TransformConstraintData*> _transformConstraints;
    Vector<PathConstraintData*> _pathConstraints;
    float _x, _y, _width, _height;
    String _version;
    String _hash;
    Vector<char*> _strings;
    float _fps;
    String _imagesPath;
    String _audioPath;
};

} // namespace spine
