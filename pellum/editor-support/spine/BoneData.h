// Setup pose of one bone.
#pragma once

#include "spine/SpineEnums.h"
#include "spine/SpineString.h"

namespace spine {

// Stores the values a bone starts from and returns to when it is reset to the setup pose. Index,
// name and parent are given at construction, while the pose values start neutral and are filled in
// through setters that check nothing.
class BoneData : public SpineObject {
public:
    BoneData(int index, const String& name, BoneData* parent = nullptr)
        : _index(index), _name(name), _parent(parent)
    {
    }

    int getIndex() { return _index; }
    const String& getName() { return _name; }
    BoneData* getParent() { return _parent; }

    float getLength() { return _length; }
    void setLength(float v) { _length = v; }
    float getX() { return _x; }
    void setX(float v) { _x = v; }
    float getY() { return _y; }
    void setY(float v) { _y = v; }
    float getRotation() { return _rotation; }
    void setRotation(float v) { _rotation = v; }
    float getScaleX() { return _scaleX; }
    void setScaleX(float v) { _scaleX = v; }
    float getScaleY() { return _scaleY; }
    void setScaleY(float v) { _scaleY = v; }
    float getShearX() { return _shearX; }
    void setShearX(float v) { _shearX = v; }
    float getShearY() { return _shearY; }
    void setShearY(float v) { _shearY = v; }
    TransformMode getTransformMode() { return _transformMode; }
    void setTransformMode(TransformMode v) { _transformMode = v; }
    bool isSkinRequired() { return _skinRequired; }
    void setSkinRequired(bool v) { _skinRequired = v; }

private:
    // Index and name are const because lookups depend on them: ContainerUtil::findWithData tries
    // the index as a list position first, then falls back to the name.
    const int _index;
    const String _name;
    BoneData* _parent;
    float _length = 0;
    // Scale starts at 1 and the rest at 0, so an untouched bone adds no change; a scale of 0 would
    // collapse its children.
    float _x = 0, _y = 0, _rotation = 0, _scaleX = 1, _scaleY = 1, _shearX = 0, _shearY = 0;
    TransformMode _transformMode = TransformMode_Normal;
    bool _skinRequired = false;
};

} // namespace spine
