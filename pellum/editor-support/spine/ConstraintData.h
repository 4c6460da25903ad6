// Setup values of the IK, transform and path constraints.
#pragma once

#include "spine/SpineEnums.h"
#include "spine/SpineString.h"
#include "spine/Vector.h"

namespace spine {

// Describes how each kind of constraint is configured before any skeleton instance exists. A
// common base carries the name, order and skin flag, and each derived type adds the bones it
// affects, a target and its mix strengths. Bones and targets are plain pointers that these classes
// never delete, so the objects they point to must stay alive as long as the constraint data is
// used.
class BoneData;
class SlotData;

class ConstraintData : public SpineObject {
public:
    explicit ConstraintData(const String& name) : _name(name) {}
    // The destructor is virtual, so a derived constraint can be deleted through a base pointer and
    // still release its bone list.
    ~ConstraintData() override = default;

    const String& getName() { return _name; }
    size_t getOrder() { return _order; }
    void setOrder(size_t v) { _order = v; }
    bool isSkinRequired() { return _skinRequired; }
    void setSkinRequired(bool v) { _skinRequired = v; }

private:
    const String _name;
    // Constraints whose order is never set all share 0; nothing here makes the values unique.
    size_t _order = 0;
    bool _skinRequired = false;
};

class IkConstraintData : public ConstraintData {
public:
    explicit IkConstraintData(const String& name) : ConstraintData(name) {}

    // Returns the list itself, so callers fill it in place; null or duplicate entries are not
    // filtered out.
    Vector<BoneData*>& getBones() { return _bones; }
    BoneData* getTarget() { return _target; }
    void setTarget(BoneData* v) { _target = v; }
    int getBendDirection() { return _bendDirection; }
    void setBendDirection(int v) { _bendDirection = v; }
    bool getCompress() { return _compress; }
    void setCompress(bool v) { _compress = v; }
    bool getStretch() { return _stretch; }
    void setStretch(bool v) { _stretch = v; }
    bool getUniform() { return _uniform; }
    void setUniform(bool v) { _uniform = v; }
    float getMix() { return _mix; }
    void setMix(float v) { _mix = v; }
    float getSoftness() { return _softness; }
    void setSoftness(float v) { _softness = v; }

private:
    Vector<BoneData*> _bones;
    BoneData* _target = nullptr;
    // Kept as an int because its sign picks the side to which a two-bone chain bends; the setter
    // stores the number as given.
    int _bendDirection = 1;
    bool _compress = false;
    bool _stretch = false;
    bool _uniform = false;
    // Starts at full strength, unlike the transform and path mixes, which start at 0.
    float _mix = 1;
    float _softness = 0;
};

// The readers write the fields directly.
class TransformConstraintData : public ConstraintData {
    friend class SkeletonBinary;
    friend class SkeletonJson;

public:
    explicit TransformConstraintData(const String& name) : ConstraintData(name) {}

    Vector<BoneData*>& getBones() { return _bones; }
    BoneData* getTarget() { return _target; }
    float getRotateMix() { return _rotateMix; }
    float getTranslateMix() { return _translateMix; }
    float getScaleMix() { return _scaleMix; }
    float getShearMix() { return _shearMix; }
    float getOffsetRotation() { return _offsetRotation; }
    float getOffsetX() { return _offsetX; }
    float getOffsetY() { return _offsetY; }
    float getOffsetScaleX() { return _offsetScaleX; }
    float getOffsetScaleY() { return _offsetScaleY; }
    float getOffsetShearY() { return _offsetShearY; }
    bool isRelative() { return _relative; }
    bool isLocal() { return _local; }

    // Apart from the bone list, which its getter exposes for changes, these values have no setters
    // and are filled by direct writes.
    Vector<BoneData*> _bones;
    BoneData* _target = nullptr;
    // At 0 a mix has no influence, so a channel that is never written leaves the bones as they
    // are.
    float _rotateMix = 0, _translateMix = 0, _scaleMix = 0, _shearMix = 0;
    // Scale offsets are added rather than multiplied, which is why their neutral value is 0 and
    // not 1 as for a bone's scale.
    float _offsetRotation = 0, _offsetX = 0, _offsetY = 0, _offsetScaleX = 0, _offsetScaleY = 0, _offsetShearY = 0;
    bool _relative = false;
    bool _local = false;
};

class PathConstraintData : public ConstraintData {
public:
    explicit PathConstraintData(const String& name) : ConstraintData(name) {}

    Vector<BoneData*>& getBones() { return _bones; }
    // The target is a slot rather than a bone because the path to follow is an attachment, and
    // attachments sit in slots.
    SlotData* getTarget() { return _target; }
    void setTarget(SlotData* v) { _target = v; }
    PositionMode getPositionMode() { return _positionMode; }
    void setPositionMode(PositionMode v) { _positionMode = v; }
    SpacingMode getSpacingMode() { return _spacingMode; }
    void setSpacingMode(SpacingMode v) { _spacingMode = v; }
    RotateMode getRotateMode() { return _rotateMode; }
    void setRotateMode(RotateMode v) { _rotateMode = v; }
    float getOffsetRotation() { return _offsetRotation; }
    void setOffsetRotation(float v) { _offsetRotation = v; }
    float getPosition() { return _position; }
    void setPosition(float v) { _position = v; }
    float getSpacing() { return _spacing; }
    void setSpacing(float v) { _spacing = v; }
    float getRotateMix() { return _rotateMix; }
    void setRotateMix(float v) { _rotateMix = v; }
    float getTranslateMix() { return _translateMix; }
    void setTranslateMix(float v) { _translateMix = v; }

private:
    Vector<BoneData*> _bones;
    SlotData* _target = nullptr;
    PositionMode _positionMode = PositionMode_Fixed;
    SpacingMode _spacingMode = SpacingMode_Length;
    RotateMode _rotateMode = RotateMode_Tangent;
    // The position is read according to the position mode: on a path 200 units long, 50 in fixed
    // mode and 0.25 in percent mode mark the same point. Changing the mode converts nothing, so
    // set both together.
    float _offsetRotation = 0, _position = 0, _spacing = 0, _rotateMix = 0, _translateMix = 0;
};

} // namespace spine
