// The four transform-constraint variants: absolute or relative, in world or local space.
#include "spine/TransformConstraint.h"

#include "spine/Bone.h"
#include "spine/ContainerUtil.h"
#include "spine/Skeleton.h"

namespace spine {

// Mixes the transform of one target bone into a list of constrained bones, with separate strengths
// for rotation, translation, scale and shear. The constructor resolves the data's bones to the
// skeleton's own, and update picks one of four variants from the local and relative flags. The
// world variants edit each bone's matrix and position in place and mark its applied local values
// stale. The local variants first refresh stale applied values, then mix those and have the bone
// rebuild its world transform. Absolute variants move a bone towards the target, while relative
// ones add the target's transform to the bone's own.
RTTI_IMPL(TransformConstraint, Updatable)

namespace {

// Takes off or adds at most one full turn, so the result lies within -Pi to Pi only for inputs no
// further than three Pi from zero. For example, 1.5 Pi becomes -0.5 Pi.
float wrapRadians(float r)
{
    if (r > MathUtil::Pi)
        r -= MathUtil::Pi_2;
    else if (r < -MathUtil::Pi)
        r += MathUtil::Pi_2;
    return r;
}

} // namespace

// The mixes start from the data's values, and the update reads the constraint's own fields after
// that. Bones are matched to the skeleton through their data.
TransformConstraint::TransformConstraint(TransformConstraintData& data, Skeleton& skeleton)
    : Updatable(), _data(data), _target(nullptr), _rotateMix(data.getRotateMix()),
      _translateMix(data.getTranslateMix()), _scaleMix(data.getScaleMix()), _shearMix(data.getShearMix()),
      _active(false)
{
    if (data.getTarget()) _target = ContainerUtil::findWithData(skeleton.getBones(), *data.getTarget());
    _bones.reserve(_data.getBones().size());
    for (size_t i = 0; i < _data.getBones().size(); ++i) {
        BoneData* boneData = _data.getBones()[i];
        Bone* bone = boneData ? ContainerUtil::findWithData(skeleton.getBones(), *boneData) : nullptr;
        // Null entries and bones the skeleton lacks are dropped, so the loops can dereference
        // without a check. As a result, an index into _bones need not match the index in the
        // data's list.
        if (bone) _bones.add(bone);
    }
}

void TransformConstraint::apply() { update(); }

void TransformConstraint::update()
{
    // The target stays null when the data names none or the lookup finds none, and the constraint
    // then leaves every bone alone.
    if (!_target) return;
    if (_data.isLocal()) {
        if (_data.isRelative())
            applyRelativeLocal();
        else
            applyAbsoluteLocal();
    } else {
        if (_data.isRelative())
            applyRelativeWorld();
        else
            applyAbsoluteWorld();
    }
}

int TransformConstraint::getOrder() { return static_cast<int>(_data.getOrder()); }

void TransformConstraint::applyAbsoluteWorld()
{
    float rotateMix = _rotateMix, translateMix = _translateMix, scaleMix = _scaleMix, shearMix = _shearMix;
    Bone& target = *_target;
    float ta = target._a, tb = target._b, tc = target._c, td = target._d;
    // The sign of the determinant tells whether the target is mirrored. With a = 1, d = -1 and b =
    // c = 0 it is -1, so an offset of 30 degrees is applied as -30 and keeps its sense relative to
    // the flipped axes.
    float degRadReflect = ta * td - tb * tc > 0 ? MathUtil::Deg_Rad : -MathUtil::Deg_Rad;
    float offsetRotation = _data.getOffsetRotation() * degRadReflect;
    float offsetShearY = _data.getOffsetShearY() * degRadReflect;

    for (size_t i = 0; i < _bones.size(); ++i) {
        Bone* item = _bones[i];
        Bone& bone = *item;
        bool modified = false;

        if (rotateMix != 0) {
            float a = bone._a, b = bone._b, c = bone._c, d = bone._d;
            // The turn from the bone's x axis to the target's, taken the short way. With the
            // target at 170 degrees, the bone at -170 and no offset, 340 wraps to -20, and a mix
            // of 0.5 turns the bone by -10.
            float r = wrapRadians(MathUtil::atan2(tc, ta) - MathUtil::atan2(c, a) + offsetRotation);
            r *= rotateMix;
            float cos = MathUtil::cos(r), sin = MathUtil::sin(r);
            // Rotates both axes of the matrix. The old values were copied first because _c and _d
            // still need the a and b that these lines overwrite.
            bone._a = cos * a - sin * c;
            bone._b = cos * b - sin * d;
            bone._c = sin * a + cos * c;
            bone._d = sin * b + cos * d;
            modified = true;
        }

        if (translateMix != 0) {
            float tx, ty;
            // The offset is given in the target's local space, so it turns and scales with the
            // target.
            target.localToWorld(_data.getOffsetX(), _data.getOffsetY(), tx, ty);
            bone._worldX += (tx - bone._worldX) * translateMix;
            bone._worldY += (ty - bone._worldY) * translateMix;
            modified = true;
        }

        if (scaleMix > 0) {
            float s = MathUtil::sqrt(bone._a * bone._a + bone._c * bone._c);
            // Turns the axis length into a factor. Length 2, target length 3, no offset and a mix
            // of 0.5 give (2 + 0.5) / 2 = 1.25, so the axis becomes 2.5 long. The threshold avoids
            // dividing by a length near zero.
            if (s > 0.00001f)
                s = (s + (MathUtil::sqrt(ta * ta + tc * tc) - s + _data.getOffsetScaleX()) * scaleMix) / s;
            bone._a *= s;
            bone._c *= s;
            s = MathUtil::sqrt(bone._b * bone._b + bone._d * bone._d);
            if (s > 0.00001f)
                s = (s + (MathUtil::sqrt(tb * tb + td * td) - s + _data.getOffsetScaleY()) * scaleMix) / s;
            bone._b *= s;
            bone._d *= s;
            modified = true;
        }

        if (shearMix > 0) {
            float b = bone._b, d = bone._d;
            float by = MathUtil::atan2(d, b);
            // Compares the angle between the y and x axes on the target with the same angle on the
            // bone. The bone's axes are read after the rotation and scale steps, so this block has
            // to stay behind them.
            float r = wrapRadians(MathUtil::atan2(td, tb) - MathUtil::atan2(tc, ta) -
                                  (by - MathUtil::atan2(bone._c, bone._a)));
            r = by + (r + offsetShearY) * shearMix;
            float s = MathUtil::sqrt(b * b + d * d);
            // Only the y axis is turned, and s restores its length so that shearing does not
            // change the scale. With axes 90 degrees apart on the target, 70 on the bone and a mix
            // of 0.5, it turns by 10 degrees.
            bone._b = MathUtil::cos(r) * s;
            bone._d = MathUtil::sin(r) * s;
            modified = true;
        }

        // The matrix no longer matches the applied local values. Without this mark, a later local
        // variant would mix from outdated numbers.
        if (modified) bone._appliedValid = false;
    }
}

void TransformConstraint::applyRelativeWorld()
{
    float rotateMix = _rotateMix, translateMix = _translateMix, scaleMix = _scaleMix, shearMix = _shearMix;
    Bone& target = *_target;
    float ta = target._a, tb = target._b, tc = target._c, td = target._d;
    float degRadReflect = ta * td - tb * tc > 0 ? MathUtil::Deg_Rad : -MathUtil::Deg_Rad;
    float offsetRotation = _data.getOffsetRotation() * degRadReflect;
    float offsetShearY = _data.getOffsetShearY() * degRadReflect;

    for (size_t i = 0; i < _bones.size(); ++i) {
        Bone& bone = *_bones[i];
        bool modified = false;

        if (rotateMix != 0) {
            float a = bone._a, b = bone._b, c = bone._c, d = bone._d;
            // The bone's own angle is not subtracted: a target at 30 degrees with a mix of 0.5
            // turns the bone by 15 wherever it points.
            float r = wrapRadians(MathUtil::atan2(tc, ta) + offsetRotation);
            r *= rotateMix;
            float cos = MathUtil::cos(r), sin = MathUtil::sin(r);
            bone._a = cos * a - sin * c;
            bone._b = cos * b - sin * d;
            bone._c = sin * a + cos * c;
            bone._d = sin * b + cos * d;
            modified = true;
        }

        if (translateMix != 0) {
            float tx, ty;
            target.localToWorld(_data.getOffsetX(), _data.getOffsetY(), tx, ty);
            // Adds a share of the target point's world position instead of closing the distance to
            // it, so a target point at the world origin moves nothing.
            bone._worldX += tx * translateMix;
            bone._worldY += ty * translateMix;
            modified = true;
        }

        if (scaleMix > 0) {
            // The factor is built around 1, so a target of scale 1 with no offset changes nothing.
            // Target scale 1.5 and a mix of 0.5 give 1.25. Nothing is divided by the bone's
            // length, so no threshold is needed.
            float s = (MathUtil::sqrt(ta * ta + tc * tc) - 1 + _data.getOffsetScaleX()) * scaleMix + 1;
            bone._a *= s;
            bone._c *= s;
            s = (MathUtil::sqrt(tb * tb + td * td) - 1 + _data.getOffsetScaleY()) * scaleMix + 1;
            bone._b *= s;
            bone._d *= s;
            modified = true;
        }

        if (shearMix > 0) {
            float r = wrapRadians(MathUtil::atan2(td, tb) - MathUtil::atan2(tc, ta));
            float b = bone._b, d = bone._d;
            // Unsheared axes stand Pi / 2 apart, so only the target's deviation from that is
            // added. Axes 100 degrees apart and a mix of 0.5 turn the bone's y axis by 5 degrees.
            r = MathUtil::atan2(d, b) + (r - MathUtil::Pi / 2 + offsetShearY) * shearMix;
            float s = MathUtil::sqrt(b * b + d * d);
            bone._b = MathUtil::cos(r) * s;
            bone._d = MathUtil::sin(r) * s;
            modified = true;
        }

        if (modified) bone._appliedValid = false;
    }
}

void TransformConstraint::applyAbsoluteLocal()
{
    float rotateMix = _rotateMix, translateMix = _translateMix, scaleMix = _scaleMix, shearMix = _shearMix;
    Bone& target = *_target;
    // An earlier world variant may have moved the target and left its applied values stale. They
    // are refreshed once, before the loop reads them for each bone.
    if (!target._appliedValid) target.updateAppliedTransform();

    for (size_t i = 0; i < _bones.size(); ++i) {
        Bone& bone = *_bones[i];
        if (!bone._appliedValid) bone.updateAppliedTransform();

        float rotation = bone._arotation;
        if (rotateMix != 0) {
            // Wrapped so that the bone turns the short way: target 170 and bone -170 give -20, not
            // 340.
            float r = MathUtil::wrapDegrees(target._arotation - rotation + _data.getOffsetRotation());
            rotation += r * rotateMix;
        }

        float x = bone._ax, y = bone._ay;
        if (translateMix != 0) {
            // Both positions are local, each relative to its own parent, so equal numbers mean the
            // same world point only when the parents' transforms agree.
            x += (target._ax - x + _data.getOffsetX()) * translateMix;
            y += (target._ay - y + _data.getOffsetY()) * translateMix;
        }

        // The mixed scale is the bone's new local scale itself: dividing it by the old scale (as
        // the world variant does with a factor it multiplies in) would pull any bone whose scale
        // already matches the target's back towards 1.
        float scaleX = bone._ascaleX, scaleY = bone._ascaleY;
        if (scaleMix != 0) {
            // A scale that is zero, negative or below the threshold keeps its value. Otherwise,
            // scale 2 with target 3, no offset and a mix of 0.5 becomes 2.5.
            if (scaleX > 0.00001f) scaleX += (target._ascaleX - scaleX + _data.getOffsetScaleX()) * scaleMix;
            if (scaleY > 0.00001f) scaleY += (target._ascaleY - scaleY + _data.getOffsetScaleY()) * scaleMix;
        }

        float shearY = bone._ashearY;
        if (shearMix != 0) {
            float r = MathUtil::wrapDegrees(target._ashearY - shearY + _data.getOffsetShearY());
            shearY += r * shearMix;
        }

        // Runs even when all mixes are zero. The x shear has no mix of its own and passes through
        // unchanged.
        bone.updateWorldTransform(x, y, rotation, scaleX, scaleY, bone._ashearX, shearY);
    }
}

void TransformConstraint::applyRelativeLocal()
{
    float rotateMix = _rotateMix, translateMix = _translateMix, scaleMix = _scaleMix, shearMix = _shearMix;
    Bone& target = *_target;
    if (!target._appliedValid) target.updateAppliedTransform();

    for (size_t i = 0; i < _bones.size(); ++i) {
        Bone& bone = *_bones[i];
        if (!bone._appliedValid) bone.updateAppliedTransform();

        float rotation = bone._arotation;
        // No wrapping here: the target's rotation is an amount to add, not a difference between
        // two angles.
        if (rotateMix != 0) rotation += (target._arotation + _data.getOffsetRotation()) * rotateMix;

        float x = bone._ax, y = bone._ay;
        if (translateMix != 0) {
            x += (target._ax + _data.getOffsetX()) * translateMix;
            y += (target._ay + _data.getOffsetY()) * translateMix;
        }

        float scaleX = bone._ascaleX, scaleY = bone._ascaleY;
        if (scaleMix != 0) {
            // Multiplies where the absolute variant adds: bone scale 2, target 1.5, no offset and
            // a mix of 0.5 give 2 * 1.25 = 2.5.
            if (scaleX > 0.00001f) scaleX *= ((target._ascaleX - 1 + _data.getOffsetScaleX()) * scaleMix) + 1;
            if (scaleY > 0.00001f) scaleY *= ((target._ascaleY - 1 + _data.getOffsetScaleY()) * scaleMix) + 1;
        }

        float shearY = bone._ashearY;
        if (shearMix != 0) shearY += (target._ashearY + _data.getOffsetShearY()) * shearMix;

        bone.updateWorldTransform(x, y, rotation, scaleX, scaleY, bone._ashearX, shearY);
    }
}

} // namespace spine
