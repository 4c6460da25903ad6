// Mixes a target bone's rotation, translation, scale and shear into the constrained bones.
#pragma once

#include "spine/ConstraintData.h"
#include "spine/Updatable.h"
#include "spine/Vector.h"

namespace spine {

// Declares an update-cache entry that blends a target bone's transform into its own list of bones.
// Four mix factors, held per constraint and stored as given without a range check, weight the
// parts of the blend, and the private methods separate absolute from relative and world from local
// blending.
class Skeleton;
class Bone;

class TransformConstraint : public Updatable {
    friend class Skeleton;
    RTTI_DECL

public:
    TransformConstraint(TransformConstraintData& data, Skeleton& skeleton);

    void apply();
    void update() override;
    virtual int getOrder();

    TransformConstraintData& getData() { return _data; }
    Vector<Bone*>& getBones() { return _bones; }
    Bone* getTarget() { return _target; }
    void setTarget(Bone* v) { _target = v; }
    float getRotateMix() { return _rotateMix; }
    void setRotateMix(float v) { _rotateMix = v; }
    float getTranslateMix() { return _translateMix; }
    void setTranslateMix(float v) { _translateMix = v; }
    float getScaleMix() { return _scaleMix; }
    void setScaleMix(float v) { _scaleMix = v; }
    float getShearMix() { return _shearMix; }
    void setShearMix(float v) { _shearMix = v; }
    bool isActive() override { return _active; }
    void setActive(bool v) override { _active = v; }

private:
    void applyAbsoluteWorld();
    void applyRelativeWorld();
    void applyAbsoluteLocal();
    void applyRelativeLocal();

    // Held by reference, so the data has to outlive the constraint. The setters above change this
    // constraint's own mixes and leave the data alone.
    TransformConstraintData& _data;
    Vector<Bone*> _bones;
    Bone* _target;
    float _rotateMix, _translateMix, _scaleMix, _shearMix;
    bool _active;
};

} // namespace spine
