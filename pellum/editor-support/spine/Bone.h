// A posed bone: local pose, applied pose and world transform.
#pragma once

#include "spine/BoneData.h"
#include "spine/Updatable.h"
#include "spine/Vector.h"

namespace spine {

// Holds the pose of one skeleton bone at three levels: the local pose, the applied pose and the
// world transform. Animation or game code writes the local pose through the plain setters, and the
// update methods turn a pose into the world fields that rendering and child bones read.
// Constraints can work on the applied or world values in between, with a validity flag telling
// whether the applied pose can still be relied on. A child's world transform builds on its
// parent's, so parents must be updated first.
class Skeleton;

class Bone : public Updatable {
    RTTI_DECL

public:
    // One static flag serves all bones in the process, so a change reaches every skeleton at once.
    // The setter recomputes nothing, so set it before world transforms are calculated.
    static void setYDown(bool inValue) { yDown = inValue; }
    static bool isYDown() { return yDown; }

    Bone(BoneData& data, Skeleton& skeleton, Bone* parent = nullptr);

    void update() override;
    void updateWorldTransform();
    void updateWorldTransform(float x, float y, float rotation, float scaleX, float scaleY, float shearX,
                              float shearY);
    void setToSetupPose();
    void updateAppliedTransform();
    void localToWorld(float localX, float localY, float& outWorldX, float& outWorldY);
    void rotateWorld(float degrees);

    float getWorldToLocalRotationX();
    float getWorldToLocalRotationY();
    float getWorldRotationX();
    float getWorldRotationY();
    float getWorldScaleX();
    float getWorldScaleY();

    BoneData& getData() { return _data; }
    Skeleton& getSkeleton() { return _skeleton; }
    Bone* getParent() { return _parent; }
    Vector<Bone*>& getChildren() { return _children; }

    float getX() { return _x; }
    // Like the other pose setters, this stores one number and leaves the world fields as they
    // were, so a world transform update must follow before the change shows.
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
    float getAX() { return _ax; }
    // Writing an applied value changes neither the local pose nor the applied-valid flag; a caller
    // that needs the flag changed must set it too.
    void setAX(float v) { _ax = v; }
    float getAY() { return _ay; }
    void setAY(float v) { _ay = v; }
    float getAppliedRotation() { return _arotation; }
    void setAppliedRotation(float v) { _arotation = v; }
    float getAScaleX() { return _ascaleX; }
    void setAScaleX(float v) { _ascaleX = v; }
    float getAScaleY() { return _ascaleY; }
    void setAScaleY(float v) { _ascaleY = v; }
    float getAShearX() { return _ashearX; }
    void setAShearX(float v) { _ashearX = v; }
    float getAShearY() { return _ashearY; }
    void setAShearY(float v) { _ashearY = v; }
    float getA() { return _a; }
    void setA(float v) { _a = v; }
    float getB() { return _b; }
    void setB(float v) { _b = v; }
    float getC() { return _c; }
    void setC(float v) { _c = v; }
    float getD() { return _d; }
    void setD(float v) { _d = v; }
    float getWorldX() { return _worldX; }
    void setWorldX(float v) { _worldX = v; }
    float getWorldY() { return _worldY; }
    void setWorldY(float v) { _worldY = v; }
    bool isAppliedValid() { return _appliedValid; }
    void setAppliedValid(bool v) { _appliedValid = v; }
    bool isActive() override { return _active; }
    void setActive(bool v) override { _active = v; }

private:
    // These classes reach the private fields directly. The sort and cache marks have no accessors,
    // so friendship is the only way in from outside.
    friend class Skeleton;
    friend class IkConstraint;
    friend class TransformConstraint;
    friend class PathConstraint;
    friend class VertexAttachment;

    static bool yDown;

    // Both references are bound at construction and can't be reseated, so the data and the
    // skeleton must outlive the bone, and a bone can't be assigned to another.
    BoneData& _data;
    Skeleton& _skeleton;
    Bone* _parent;
    Vector<Bone*> _children;
    float _x, _y, _rotation, _scaleX, _scaleY, _shearX, _shearY;
    float _ax, _ay, _arotation, _ascaleX, _ascaleY, _ashearX, _ashearY;
    bool _appliedValid;
    // Each line is one row of a 2x3 matrix: world x = a * x + b * y + worldX, world y = c * x + d
    // * y + worldY. With a = 0, b = -1, c = 1, d = 0 and world position (10, 5), local point (2,
    // 0) lands on (10, 7).
    float _a, _b, _worldX;
    float _c, _d, _worldY;
    bool _sorted;
    bool _active;
    // Appended to the update cache since it was last cleared.
    bool _cached = false;
};

} // namespace spine
