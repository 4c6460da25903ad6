// Bends one or two bones so that the chain's end reaches a target bone.
#pragma once

#include "spine/ConstraintData.h"
#include "spine/Updatable.h"
#include "spine/Vector.h"

namespace spine {

class Skeleton;
class Bone;

class IkConstraint : public Updatable {
    friend class Skeleton;
    RTTI_DECL

public:
    static void apply(Bone& bone, float targetX, float targetY, bool compress, bool stretch, bool uniform,
                      float alpha);
    static void apply(Bone& parent, Bone& child, float targetX, float targetY, int bendDir, bool stretch,
                      float softness, float alpha);

    IkConstraint(IkConstraintData& data, Skeleton& skeleton);

    void update() override;
    virtual int getOrder();

    IkConstraintData& getData() { return _data; }
    Vector<Bone*>& getBones() { return _bones; }
    Bone* getTarget() { return _target; }
    void setTarget(Bone* v) { _target = v; }
    int getBendDirection() { return _bendDirection; }
    void setBendDirection(int v) { _bendDirection = v; }
    bool getCompress() { return _compress; }
    void setCompress(bool v) { _compress = v; }
    bool getStretch() { return _stretch; }
    void setStretch(bool v) { _stretch = v; }
    float getMix() { return _mix; }
    void setMix(float v) { _mix = v; }
    float getSoftness() { return _softness; }
    void setSoftness(float v) { _softness = v; }
    bool isActive() override { return _active; }
    void setActive(bool v) override { _active = v; }

private:
    IkConstraintData& _data;
    Vector<Bone*> _bones;
    int _bendDirection;
    bool _compress;
    bool _stretch;
    float _mix;
    float _softness;
    Bone* _target;
    bool _active;
};

// The parent-space matrix of a bone: its parent's world transform, or the skeleton's own
// placement (scale and position) for a root bone.
struct ParentSpace {
    float a, b, c, d, worldX, worldY;
    static ParentSpace of(Bone& bone);
};

} // namespace spine
