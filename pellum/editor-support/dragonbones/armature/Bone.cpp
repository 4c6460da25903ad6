// Bone pose composition, frame-cache use and the IK solvers.
#include "Bone.h"

#include "../core/DragonBones.h"
#include "../model/ArmatureData.h"
#include "Armature.h"
#include "Slot.h"

#include "base/PMLog.h"

#include <cmath>

namespace dragonBones {

// One scratch matrix and one scratch point serve every bone and slot, so their content holds until
// the next use by any of them. Copy a result out before calling something that may use them too.
Matrix TransformObject::_helpMatrix;
Point TransformObject::_helpPoint;

// Brings the bone back to its unbound state; the constructor and destructor run it as well. A null
// `_boneData` is what lets `init` bind the bone again, and a `_cachedFrameIndex` of -1 means that
// no stored pose is being shown.
void Bone::_onClear()
{
    TransformObject::_onClear();
    offsetMode = OffsetMode::Additive;
    animationPose.identity();
    _transformDirty = false;
    _childrenTransformDirty = false;
    _hasConstraint = false;
    _blendState.clear();
    _boneData = nullptr;
    _cachedFrameIndices = nullptr;
    _localDirty = true;
    _visible = true;
    _cachedFrameIndex = -1;
    _parent = nullptr;
    _inheritsAll = false;
}

// Binds the bone once: later calls return at once until `_onClear`. The parent is looked up by
// name, so it has to be in the armature already; if it is not found, `_parent` stays null and the
// bone is composed as a root.
void Bone::init(const BoneData* boneData, Armature* armatureValue)
{
    if (_boneData != nullptr) return;
    if (boneData == nullptr || armatureValue == nullptr) {
        pellum2d::log("Bone::init: no bone data or armature given");
        return;
    }
    _boneData = boneData;
    _armature = armatureValue;
    if (_boneData->parent != nullptr) _parent = _armature->getBone(_boneData->parent->name);
    // Joining comes after `_boneData` is set, because the armature's name index reads the name
    // through `getName`.
    _armature->_addBone(this);
    // This points into the bone data rather than copying it, so the data has to outlive the bone
    // and a change to its setup pose reaches the next composition.
    origin = &_boneData->transform;
    // Worked out once here. `_updateInheritedTransform` relies on it, while the general
    // composition reads the three flags from the data each time.
    _inheritsAll = _parent != nullptr && _boneData->inheritScale && _boneData->inheritRotation &&
                   _boneData->inheritTranslation;
}

const std::string& Bone::getName() const
{
    static const std::string empty;
    return _boneData != nullptr ? _boneData->name : empty;
}

// Runs, in list order, the constraints rooted at this bone. A two-bone constraint therefore also
// bends its second bone during the root's turn, before that bone's own `_update` when the root
// comes first in the list.
void Bone::_runConstraints()
{
    if (!_hasConstraint) return;
    for (auto* constraint : _armature->_constraints) {
        if (constraint->_root == this) constraint->update();
    }
}

// Composes the local pose from `origin`, `offset` and `animationPose` as `offsetMode` says, then
// applies the parent in one of three ways: by matrix when scale is inherited, by position and
// angle when it is not, or not at all. Armature flips are applied by hand wherever the parent's
// matrix does not bring them in. With `isCache` the stored `global` has to be complete, since the
// frame cache and the IK solvers read it.
void Bone::_updateGlobalTransformMatrix(bool isCache)
{
    const bool flipX = _armature->getFlipX();
    // With y pointing up the flag is inverted: an armature whose flipY is false is treated here as
    // flipped, and one whose flipY is true as not flipped.
    const bool flipY = _armature->getFlipY() == DragonBones::yDown;
    const float s = DragonBones::yDown ? 1.0f : -1.0f;
    bool inherit = _parent != nullptr;
    // Composed in locals and stored once: the compiler cannot tell the bone's own transforms
    // from the parent's and the origin, and would reload every value after each store.
    Transform g;
    Matrix m;
    const Transform pose = animationPose;

    if (offsetMode == OffsetMode::None) {
        if (origin != nullptr) {
            g = *origin;
            g.add(pose);
        } else {
            g = pose;
        }
    } else if (offsetMode == OffsetMode::Additive) {
        // Positions and angles add up while scales multiply: x of 10, 5 and 2 gives 17, and scales
        // of 2, 0.5 and 1.5 give 1.5. The offset's y, skew and rotation change sign when y points
        // up.
        const Transform o = offset;
        if (origin != nullptr) {
            const Transform base = *origin;
            g.x = base.x + o.x + pose.x;
            g.y = base.y + s * o.y + pose.y;
            g.skew = base.skew + s * o.skew + pose.skew;
            g.rotation = base.rotation + s * o.rotation + pose.rotation;
            g.scaleX = base.scaleX * o.scaleX * pose.scaleX;
            g.scaleY = base.scaleY * o.scaleY * pose.scaleY;
        } else {
            g.x = o.x + pose.x;
            g.y = s * o.y + pose.y;
            g.skew = s * o.skew + pose.skew;
            g.rotation = s * o.rotation + pose.rotation;
            g.scaleX = o.scaleX * pose.scaleX;
            g.scaleY = o.scaleY * pose.scaleY;
        }
    } else {
        // Any other mode lets the offset replace the setup and animation poses, and clearing
        // `inherit` takes the parent out as well.
        g = offset;
        g.y *= s;
        g.skew *= s;
        g.rotation *= s;
        inherit = false;
    }

    // Flipping both axes equals a half turn. A single flip mirrors the angle and adds half a turn
    // of skew: with flipX a rotation of 0.5 becomes about 2.64, with flipY it becomes -0.5.
    const auto flipRotation = [&]() {
        if (flipX && flipY) {
            g.rotation += Transform::PI;
        } else if (flipX) {
            g.rotation = Transform::PI - g.rotation;
            g.skew += Transform::PI;
        } else if (flipY) {
            g.rotation = -g.rotation;
            g.skew += Transform::PI;
        }
    };

    if (inherit && _boneData->inheritScale) {
        if (!_boneData->inheritRotation) {
            // The parent may have stored just its matrix and left `_globalDirty` set, so its
            // `global` is brought up to date before the rotation is read.
            _parent->updateGlobalTransform();
            // The matrix product below adds the parent's rotation, so it is taken off first.
            // Without flips, a bone at 0.5 under a parent at 0.2 is set to 0.3 and comes out at
            // 0.5 again.
            const float r = g.rotation, p = _parent->global.rotation;
            if (flipX && flipY) g.rotation = r - (p + Transform::PI);
            else if (flipX) g.rotation = r + p + Transform::PI;
            else if (flipY) g.rotation = r + p;
            else g.rotation = r - p;
        }
        g.toMatrix(m);
        m.concat(_parent->globalTransformMatrix);
        // The product has moved the position into the parent's space. Either that result is kept,
        // or the bone's own position is written back over it.
        if (_boneData->inheritTranslation) {
            g.x = m.tx;
            g.y = m.ty;
        } else {
            m.tx = g.x;
            m.ty = g.y;
        }
        // fromMatrix keeps a mirrored pose mirrored by the scales composed above, as `global`
        // held them.
        if (isCache) g.fromMatrix(m);
        else _globalDirty = true;
    } else if (inherit) {
        // Scale is not inherited here, yet the position still goes through the parent's full
        // matrix: with a = 2 and tx = 10, a local x of 5 lands at 20. The bone moves with a scaled
        // parent but keeps its own size.
        const Matrix pm = _parent->globalTransformMatrix;
        if (_boneData->inheritTranslation) {
            const float x = g.x, y = g.y;
            g.x = pm.a * x + pm.c * y + pm.tx;
            g.y = pm.b * x + pm.d * y + pm.ty;
        } else {
            // The position bypasses the parent's matrix, so the flips it would have brought are
            // applied by hand.
            if (flipX) g.x = -g.x;
            if (flipY) g.y = -g.y;
        }
        if (_boneData->inheritRotation) {
            _parent->updateGlobalTransform();
            const Transform& parentGlobal = _parent->global;
            float rotation = g.rotation + parentGlobal.rotation;
            if (parentGlobal.scaleX < 0.0f) rotation += Transform::PI;
            // A negative determinant means that the parent is mirrored, so the bone's own rotation
            // has to run the other way: 0.3 under a parent at 1.0 gives 1.3 - 0.6 = 0.7.
            if (pm.a * pm.d - pm.b * pm.c < 0.0f) {
                rotation -= g.rotation * 2.0f;
                if (flipX != flipY || _boneData->inheritReflection) g.skew += Transform::PI;
                if (!DragonBones::yDown) g.skew = -g.skew;
            }
            g.rotation = rotation;
        } else if (flipX || flipY) {
            flipRotation();
        }
        g.toMatrix(m);
    } else {
        // Roots and bones in the override mode end up here. They take the flips directly, and
        // children that inherit receive them through this bone's matrix.
        if (flipX || flipY) {
            if (flipX) g.x = -g.x;
            if (flipY) g.y = -g.y;
            flipRotation();
        }
        g.toMatrix(m);
    }
    global = g;
    globalTransformMatrix = m;
}

// The usual bone inlined into update: an additive offset over the setup pose, under a parent
// whose scale, rotation and translation it inherits. The same arithmetic as the general case,
// without its branches on flips and modes.
__attribute__((always_inline)) inline bool Bone::_updateInheritedTransform(bool isCache)
{
    // Returning false leaves the bone's transforms untouched, and the caller has to run the
    // general composition instead.
    if (!_inheritsAll || offsetMode != OffsetMode::Additive || origin == nullptr) return false;
    const float s = DragonBones::yDown ? 1.0f : -1.0f;
    const Transform& base = *origin;
    // The rotation first and its sine and cosine before anything else is loaded: nothing
    // then lives across the call.
    const float rotation = base.rotation + s * offset.rotation + animationPose.rotation;
    // A rotation of exactly zero has cosine 1 and sine 0, so the two calls are skipped for it.
    float a = 1.0f, b = 0.0f;
    if (rotation != 0.0f) {
        a = std::cos(rotation);
        b = std::sin(rotation);
    }
    const Transform o = offset;
    const Transform pose = animationPose;
    Transform g{base.x + o.x + pose.x,
                base.y + s * o.y + pose.y,
                base.skew + s * o.skew + pose.skew,
                rotation,
                base.scaleX * o.scaleX * pose.scaleX,
                base.scaleY * o.scaleY * pose.scaleY};
    Matrix m;
    g.toMatrix(m, a, b);
    m.concat(_parent->globalTransformMatrix);
    g.x = m.tx;
    g.y = m.ty;
    // Stored straight from registers: decomposing the matrix (only for the frame cache) reads
    // the stored copies, which hold the same values, so nothing here has to live in memory
    // first.
    global = g;
    globalTransformMatrix = m;
    if (isCache) global.fromMatrix(globalTransformMatrix);
    else _globalDirty = true;
    return true;
}

void Bone::update(int cacheFrameIndex)
{
    _update(cacheFrameIndex);
}

// Parents should come before their children in the array: a child reads its parent's matrix and
// `_childrenTransformDirty` from the same pass.
void Bone::updateAll(Bone* const* bones, std::size_t count, int cacheFrameIndex)
{
    for (std::size_t i = 0; i < count; ++i) bones[i]->_update(cacheFrameIndex);
}

// First decides whether the pose must change and whether a stored one can be used, then composes
// or fetches it, and finally leaves a flag for children and slots. A negative `cacheFrameIndex`
// means that no frame cache is used.
__attribute__((always_inline)) inline void Bone::_update(int cacheFrameIndex)
{
    _blendState.dirty = false;
    if (cacheFrameIndex >= 0 && _cachedFrameIndices != nullptr &&
        static_cast<std::size_t>(cacheFrameIndex) < _cachedFrameIndices->size()) {
        // A negative entry means that this frame has no stored pose yet; otherwise it is the index
        // of one in the armature data.
        const int cachedFrameIndex = (*_cachedFrameIndices)[cacheFrameIndex];
        if (cachedFrameIndex >= 0 && _cachedFrameIndex == cachedFrameIndex) {
            _transformDirty = false;
        } else if (cachedFrameIndex >= 0) {
            _transformDirty = true;
            _cachedFrameIndex = cachedFrameIndex;
        } else {
            // Constraints run before the dirty test because `updateByConstraint` sets
            // `_transformDirty`.
            if (_hasConstraint) _runConstraints();
            if (_transformDirty || (_parent != nullptr && _parent->_childrenTransformDirty)) {
                _transformDirty = true;
                _cachedFrameIndex = -1;
            } else if (_cachedFrameIndex >= 0) {
                // Nothing has moved since the last stored pose, so this frame shares it. If the
                // frame before was stored at index 120, this one is recorded as 120 too, without a
                // second copy.
                _transformDirty = false;
                (*_cachedFrameIndices)[cacheFrameIndex] = _cachedFrameIndex;
            } else {
                _transformDirty = true;
                _cachedFrameIndex = -1;
            }
        }
    } else {
        // Constraints touch the dirty flags of their own bones only, so the parent's flag can
        // be read after them.
        if (_hasConstraint) _runConstraints();
        // A moved bone without a cache entry drops the frame index, so its pose is composed
        // without being decomposed for the cache.
        if (_transformDirty || (_parent != nullptr && _parent->_childrenTransformDirty)) {
            cacheFrameIndex = -1;
            _transformDirty = true;
            _cachedFrameIndex = -1;
        }
    }

    if (_transformDirty) {
        _transformDirty = false;
        // Children and slots updated later in this pass see the movement through this flag. It
        // stays up until a pass in which the bone does not move.
        _childrenTransformDirty = true;
        if (_cachedFrameIndex < 0) {
            const bool isCache = cacheFrameIndex >= 0;
            // When `_localDirty` is false a constraint has already composed and bent this bone in
            // this pass; composing it again would throw the constraint's result away.
            if (_localDirty && !_updateInheritedTransform(isCache)) _updateGlobalTransformMatrix(isCache);
            if (isCache && _cachedFrameIndices != nullptr &&
                static_cast<std::size_t>(cacheFrameIndex) < _cachedFrameIndices->size()) {
                _cachedFrameIndex = _armature->getArmatureData()->setCacheFrame(globalTransformMatrix, global);
                (*_cachedFrameIndices)[cacheFrameIndex] = _cachedFrameIndex;
            }
        } else {
            _armature->getArmatureData()->getCacheFrame(globalTransformMatrix, global, _cachedFrameIndex);
        }
    } else if (_childrenTransformDirty) {
        _childrenTransformDirty = false;
    }
    // The next pass starts from a fresh composition again.
    _localDirty = true;
}

// Composes the pose at most once per pass before a constraint bends it. Further constraints on the
// same bone build on the bent result, because `_localDirty` stays false until the bone's own
// `_update`.
void Bone::updateByConstraint()
{
    if (!_localDirty) return;
    _localDirty = false;
    // The global pose is recomputed from the local one every frame, also when nothing moved the
    // bone: last frame's global pose is the constraint's result, and bending that again would
    // carry a partly weighted constraint a little further each frame, towards full weight.
    _updateGlobalTransformMatrix(true);
    // Makes the bone's own `_update` treat it as moved, so that its children follow the bend.
    _transformDirty = true;
}

// Walks up from `value`, so the cost is its depth. A bone does not contain itself, and null gives
// false.
bool Bone::contains(const Bone* value) const
{
    if (value == this) return false;
    for (const Bone* ancestor = value; ancestor != nullptr; ancestor = ancestor->_parent) {
        if (ancestor == this) return true;
    }
    return false;
}

// Tells the slots attached directly to this bone; slots of child bones are not touched. Before the
// bone has an armature, just the flag is kept.
void Bone::setVisible(bool value)
{
    if (_visible == value) return;
    _visible = value;
    if (_armature == nullptr) return;
    for (auto* slot : _armature->getSlots()) {
        if (slot->getParent() == this) slot->_updateVisibleFromBone();
    }
}

// Constraints.

const std::string& Constraint::getName() const
{
    static const std::string empty;
    return _constraintData != nullptr ? _constraintData->name : empty;
}

// The bones have to be in the armature already. A failed call leaves `_constraintData` null, so
// `init` can be tried again, and `update` does nothing meanwhile. Without a second bone the
// constraint turns the root alone.
void IKConstraint::init(const ConstraintData* constraintData, Armature* armature)
{
    if (_constraintData != nullptr) return;
    if (constraintData == nullptr || armature == nullptr || constraintData->target == nullptr ||
        constraintData->root == nullptr) {
        pellum2d::log("IKConstraint::init: no constraint data, armature or target given");
        return;
    }
    _target = armature->getBone(constraintData->target->name);
    _root = armature->getBone(constraintData->root->name);
    _bone = constraintData->bone != nullptr ? armature->getBone(constraintData->bone->name) : nullptr;
    if (_target == nullptr || _root == nullptr) {
        pellum2d::log("IKConstraint::init: the constraint's bones are not in the armature");
        _target = _root = _bone = nullptr;
        return;
    }
    _constraintData = constraintData;
    _armature = armature;
    // The cast is unchecked: the caller has to pass IK data.
    const auto* ikData = static_cast<const IKConstraintData*>(constraintData);
    _bendPositive = ikData->bendPositive;
    _scaleEnabled = ikData->scaleEnabled;
    _weight = ikData->weight;
    // Just the root is marked, since `_runConstraints` matches constraints by their root.
    _root->_hasConstraint = true;
}

void IKConstraint::update()
{
    if (_root == nullptr || _target == nullptr) return;
    // The root is composed before the second bone, whose pose is built on the root's matrix.
    _root->updateByConstraint();
    if (_bone != nullptr) {
        _bone->updateByConstraint();
        _computeB();
    } else {
        _computeA();
    }
}

void IKConstraint::invalidUpdate()
{
    if (_root != nullptr) _root->invalidUpdate();
    if (_bone != nullptr) _bone->invalidUpdate();
}

// Turns the root so that its x axis points at the target, by the share given in `_weight`. From
// 0.2 towards 1.2 with weight 0.5 it stops at 0.7. A negative scaleX makes the axis point
// backwards, hence the extra half turn.
void IKConstraint::_computeA()
{
    const auto& t = _target->global;
    auto& g = _root->global;
    float radian = std::atan2(t.y - g.y, t.x - g.x);
    if (g.scaleX < 0.0f) radian += Transform::PI;
    g.rotation += Transform::normalizeRadian(radian - g.rotation) * _weight;
    g.toMatrix(_root->globalTransformMatrix);
}

// Solves the triangle of root, joint and target. Its sides are `lP` from root to joint, `lL` for
// the second bone's length and `lT` from root to target. The root is turned first, the joint is
// placed at its old distance, and then the second bone is aimed from there.
void IKConstraint::_computeB()
{
    const float boneLength = _bone->getBoneData()->length;
    auto* parent = _root;
    const auto& target = _target->global;
    auto& pg = parent->global;
    auto& g = _bone->global;
    auto& m = _bone->globalTransformMatrix;

    // Going through the matrix gives the length as it appears after scaling: length 10 with a = 0
    // and b = 2 measures 20.
    const float x = m.a * boneLength, y = m.b * boneLength;
    const float lLL = x * x + y * y;
    const float lL = std::sqrt(lLL);
    float dX = g.x - pg.x, dY = g.y - pg.y;
    const float lPP = dX * dX + dY * dY;
    const float lP = std::sqrt(lPP);
    const float rawRadian = g.rotation;
    const float rawParentRadian = pg.rotation;
    // This is the direction from root to joint, which differs from the root's rotation when the
    // second bone sits off the root's axis. The solver works with the change of this angle and
    // adds that to the rotation.
    const float rawRadianA = std::atan2(dY, dX);

    dX = target.x - pg.x;
    dY = target.y - pg.y;
    const float lTT = dX * dX + dY * dY;
    const float lT = std::sqrt(lTT);

    float radianA = 0.0f;
    // No triangle exists when one side is at least as long as the other two together. With `lP` 3
    // and `lL` 4, a target at 8 is too far and one at 0.5 too near. A distance of zero also ends
    // up here, which keeps the divisions below from dividing by zero.
    if (lL + lP <= lT || lT + lL <= lP || lT + lP <= lL) {
        radianA = std::atan2(target.y - pg.y, target.x - pg.x);
        if (lL + lP <= lT) {
        } else if (lP < lL) {
            // The second bone is the longer one and the target is too near, so the root points
            // away and the second bone reaches back.
            radianA += Transform::PI;
        }
    } else {
        // `h` is how far along the line to the target the joint's foot point lies, and `r` how far
        // the joint stands off it, both as fractions of `lT`. Sides 3, 4 and 5 give h = 0.36 and r
        // = 0.48: 1.8 along and 2.4 aside, which is 3 from the root.
        const float h = (lPP - lLL + lTT) / (2.0f * lTT);
        const float r = std::sqrt(lPP - h * h * lTT) / lT;
        const float hX = pg.x + (dX * h);
        const float hY = pg.y + (dY * h);
        const float rX = -dY * r;
        const float rY = dX * r;
        bool isPPR = false;
        const Bone* parentParent = parent->getParent();
        if (parentParent != nullptr) {
            const auto& pm = parentParent->globalTransformMatrix;
            isPPR = pm.a * pm.d - pm.b * pm.c < 0.0f;
        }
        // Two mirrored joints fit the triangle. A mirrored grandparent swaps them, so
        // `_bendPositive` keeps choosing the same side relative to the skeleton.
        if (isPPR != _bendPositive) {
            g.x = hX - rX;
            g.y = hY - rY;
        } else {
            g.x = hX + rX;
            g.y = hY + rY;
        }
        radianA = std::atan2(g.y - pg.y, g.x - pg.x);
    }

    const float dR = Transform::normalizeRadian(radianA - rawRadianA);
    pg.rotation = rawParentRadian + dR * _weight;
    pg.toMatrix(parent->globalTransformMatrix);

    // The joint uses the weighted angle at the unchanged distance `lP`, so the second bone stays
    // attached to the root at any weight.
    const float currentRadianA = rawRadianA + dR * _weight;
    g.x = pg.x + std::cos(currentRadianA) * lP;
    g.y = pg.y + std::sin(currentRadianA) * lP;

    float radianB = std::atan2(target.y - g.y, target.x - g.x);
    if (g.scaleX < 0.0f) radianB += Transform::PI;
    // The second bone first follows the root's turn, then closes a weighted share of what is left.
    // Weight 1 ends at `radianB` (up to full turns), and weight 0 leaves the rotation as it was.
    g.rotation = pg.rotation + rawRadian - rawParentRadian +
                 Transform::normalizeRadian(radianB - dR - rawRadian) * _weight;
    g.toMatrix(m);
}

} // namespace dragonBones
