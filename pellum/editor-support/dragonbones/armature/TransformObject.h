// Common base of bones and slots: a global matrix with its decomposed pose, a user offset and
// the setup pose.
#pragma once

#include "../core/BaseObject.h"
#include "../geom/Geometry.h"

namespace dragonBones {

class Armature;

class TransformObject : public BaseObject {
public:
    // These two scratch values are static and so shared by every instance: a result left here
    // lasts only until the next code that writes to them.
    static Matrix _helpMatrix;
    static Point _helpPoint;

    Matrix globalTransformMatrix;
    Transform global;
    Transform offset;
    // Not owned: clearing the object only drops the pointer.
    const Transform* origin = nullptr;
    void* userData = nullptr;

    // Decomposes the matrix only when the dirty flag is set, so repeated calls cost one test. Call
    // it before reading global, because getGlobal() returns the stored pose without refreshing it.
    void updateGlobalTransform()
    {
        if (_globalDirty) {
            _globalDirty = false;
            global.fromMatrix(globalTransformMatrix);
        }
    }

    Armature* getArmature() const { return _armature; }
    Transform* getGlobal() { return &global; }
    Transform* getOffset() { return &offset; }
    const Transform* getOrigin() const { return origin; }
    Matrix* getGlobalTransformMatrix() { return &globalTransformMatrix; }

    Armature* _armature = nullptr;
    bool _globalDirty = false;

protected:
    void _onClear() override
    {
        globalTransformMatrix.identity();
        global.identity();
        offset.identity();
        origin = nullptr;
        userData = nullptr;
        _globalDirty = false;
        _armature = nullptr;
    }
};

} // namespace dragonBones
