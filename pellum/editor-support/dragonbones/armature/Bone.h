// Bones: setup pose, user offset and animation pose composed with the parent's matrix; and the
// IK constraints that bend one or two bones towards a target.
#pragma once

#include "../animation/BlendState.h"
#include "../core/DragonBones.h"
#include "TransformObject.h"

#include <string>
#include <vector>

namespace dragonBones {

class BoneData;
class ConstraintData;

class Bone : public TransformObject {
    DRAGONBONES_TYPE_INDEX(Bone)
public:
    OffsetMode offsetMode = OffsetMode::Additive;
    Transform animationPose;
    bool _transformDirty = false;
    bool _childrenTransformDirty = false;
    bool _hasConstraint = false;
    BlendState _blendState;
    const BoneData* _boneData = nullptr;
    std::vector<int>* _cachedFrameIndices = nullptr;

    Bone() { _onClear(); }
    ~Bone() override { _onClear(); }

    void init(const BoneData* boneData, Armature* armatureValue);
    void update(int cacheFrameIndex);
    // `update` of each bone in order, as the armature runs it every frame, in one call.
    static void updateAll(Bone* const* bones, std::size_t count, int cacheFrameIndex);
    void updateByConstraint();
    void invalidUpdate() { _transformDirty = true; }
    bool contains(const Bone* value) const;
    void setVisible(bool value);
    bool getVisible() const { return _visible; }
    int getOffsetMode() const { return static_cast<int>(offsetMode); }
    void setOffsetMode(int value) { offsetMode = static_cast<OffsetMode>(value); }
    const std::string& getName() const;
    Bone* getParent() const { return _parent; }
    const BoneData* getBoneData() const { return _boneData; }

protected:
    void _onClear() override;

private:
    void _update(int cacheFrameIndex);
    void _updateGlobalTransformMatrix(bool isCache);
    bool _updateInheritedTransform(bool isCache);
    void _runConstraints();

    bool _localDirty = true;
    bool _visible = true;
    // Set at init: the bone has a parent and inherits its scale, rotation and translation.
    bool _inheritsAll = false;
    int _cachedFrameIndex = -1;
    Bone* _parent = nullptr;
};

class Constraint : public BaseObject {
public:
    const ConstraintData* _constraintData = nullptr;
    Bone* _target = nullptr;
    Bone* _root = nullptr;
    Armature* _armature = nullptr;
    Bone* _bone = nullptr;

    virtual void init(const ConstraintData* constraintData, Armature* armature) = 0;
    virtual void update() = 0;
    virtual void invalidUpdate() = 0;
    const std::string& getName() const;

protected:
    void _onClear() override
    {
        _constraintData = nullptr;
        _target = _root = _bone = nullptr;
        _armature = nullptr;
    }
};

class IKConstraint : public Constraint {
    DRAGONBONES_TYPE_INDEX(IKConstraint)
public:
    bool _bendPositive = false;
    float _weight = 1.0f;
    bool _scaleEnabled = false;

    IKConstraint() { _onClear(); }
    ~IKConstraint() override { _onClear(); }

    void init(const ConstraintData* constraintData, Armature* armature) override;
    void update() override;
    void invalidUpdate() override;

protected:
    void _onClear() override
    {
        Constraint::_onClear();
        _bendPositive = false;
        _weight = 1.0f;
        _scaleEnabled = false;
    }

private:
    void _computeA();
    void _computeB();
};

} // namespace dragonBones
