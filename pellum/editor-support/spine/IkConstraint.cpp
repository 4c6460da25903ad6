// One- and two-bone IK solvers.
#include "spine/IkConstraint.h"

#include "spine/Bone.h"
#include "spine/ContainerUtil.h"
#include "spine/Skeleton.h"

namespace spine {

// Turns one bone, or a parent and child pair, so that the tip moves toward a target bone's world
// position. The constructor takes its settings from the data and looks the bones up in the
// skeleton; update then picks a solver by how many bones it holds. Both solvers carry the target
// into the space the first bone lives in, work out angles there, and hand the result to
// updateWorldTransform weighted by the mix. The two-bone solver falls back on the one-bone solver
// when the two joints coincide.
RTTI_IMPL(IkConstraint, Updatable)

ParentSpace ParentSpace::of(Bone& bone)
{
    Bone* p = bone.getParent();
    if (p) return {p->getA(), p->getB(), p->getC(), p->getD(), p->getWorldX(), p->getWorldY()};
    Skeleton& skeleton = bone.getSkeleton();
    // A root bone sees only the skeleton's scale and position, so the off-diagonal terms are zero.
    return {skeleton.getScaleX(), 0, 0, skeleton.getScaleY(), skeleton.getX(), skeleton.getY()};
}

void IkConstraint::apply(Bone& bone, float targetX, float targetY, bool compress, bool stretch, bool uniform,
                         float alpha)
{
    ParentSpace p = ParentSpace::of(bone);
    float pa = p.a, pb = p.b, pc = p.c, pd = p.d;
    float rotationIK = -bone._ashearX - bone._arotation;
    float tx = 0, ty = 0;
    if (!bone._appliedValid) bone.updateAppliedTransform();

    switch (bone._data.getTransformMode()) {
    // This mode takes no rotation or scale from the parent, so the world offset is used without
    // inverting the parent matrix.
    case TransformMode_OnlyTranslation:
        tx = targetX - bone._worldX;
        ty = targetY - bone._worldY;
        break;
    case TransformMode_NoRotationOrReflection: {
        rotationIK += MathUtil::atan2(pc, pa) * MathUtil::Rad_Deg;
        // Rebuilds the second axis at a right angle to the first, keeping the area but dropping
        // any mirroring. With pa = 2, pd = -3 and pb = pc = 0, ps is 6 / 4 = 1.5 and pd becomes 3.
        float ps = MathUtil::abs(pa * pd - pb * pc) / (pa * pa + pc * pc);
        pb = -pc * ps;
        pd = pa * ps;
    }
    // fall through
    default: {
        float x = targetX - p.worldX, y = targetY - p.worldY;
        float d = pa * pd - pb * pc;
        // Multiplies by the inverse of the parent matrix, then subtracts the bone's own position,
        // leaving the vector from bone to target in parent space.
        tx = (x * pd - y * pb) / d - bone._ax;
        ty = (y * pa - x * pc) / d - bone._ay;
    }
    }
    rotationIK += MathUtil::atan2(ty, tx) * MathUtil::Rad_Deg;
    // A negative x scale makes the bone point backwards, so it needs another half turn.
    if (bone._ascaleX < 0) rotationIK += 180;
    // Wrapped so that a partial mix turns the short way: 200 becomes -160.
    if (rotationIK > 180)
        rotationIK -= 360;
    else if (rotationIK < -180)
        rotationIK += 360;
    float sx = bone._ascaleX, sy = bone._ascaleY;
    if (compress || stretch) {
        switch (bone._data.getTransformMode()) {
        case TransformMode_NoScale:
        case TransformMode_NoScaleOrReflection:
            tx = targetX - bone._worldX;
            ty = targetY - bone._worldY;
            break;
        default:
            break;
        }
        float b = bone._data.getLength() * sx, dd = MathUtil::sqrt(tx * tx + ty * ty);
        // The lower limit on b keeps a bone without length out of the division. For b = 100, dd =
        // 150 and alpha = 0.5, a stretching bone gets s = 0.5 * 0.5 + 1 = 1.25.
        if (((compress && dd < b) || (stretch && dd > b)) && b > 0.0001f) {
            float s = (dd / b - 1) * alpha + 1;
            sx *= s;
            if (uniform) sy *= s;
        }
    }
    bone.updateWorldTransform(bone._ax, bone._ay, bone._arotation + rotationIK * alpha, sx, sy, bone._ashearX,
                              bone._ashearY);
}

void IkConstraint::apply(Bone& parent, Bone& child, float targetX, float targetY, int bendDir, bool stretch,
                         float softness, float alpha)
{
    if (alpha == 0) {
        child.updateWorldTransform();
        return;
    }
    if (!parent._appliedValid) parent.updateAppliedTransform();
    if (!child._appliedValid) child.updateAppliedTransform();
    float px = parent._ax, py = parent._ay, psx = parent._ascaleX, sx = psx, psy = parent._ascaleY,
          csx = child._ascaleX;
    int os1, os2, s2;
    // The solver works with positive scales. The signs move into os1 and os2, half turns added to
    // the final angles, and into s2, which flips the child's turning direction when exactly one
    // parent axis is mirrored.
    if (psx < 0) {
        psx = -psx;
        os1 = 180;
        s2 = -1;
    } else {
        os1 = 0;
        s2 = 1;
    }
    if (psy < 0) {
        psy = -psy;
        s2 = -s2;
    }
    if (csx < 0) {
        csx = -csx;
        os2 = 180;
    } else {
        os2 = 0;
    }
    float cx = child._ax, cy, cwx, cwy, a = parent._a, b = parent._b, c = parent._c, d = parent._d;
    // With equal parent scales the child's tip moves on a circle and the law of cosines applies;
    // otherwise it moves on an ellipse.
    bool u = MathUtil::abs(psx - psy) <= 0.0001f;
    if (!u) {
        // The ellipse solution needs the child on the parent's x axis, so its y offset is dropped,
        // also in the final child transform.
        cy = 0;
        cwx = a * cx + parent._worldX;
        cwy = c * cx + parent._worldY;
    } else {
        cy = child._ay;
        cwx = a * cx + b * cy + parent._worldX;
        cwy = c * cx + d * cy + parent._worldY;
    }
    ParentSpace pp = ParentSpace::of(parent);
    // From here a to d hold the space around the parent bone, no longer the parent's own matrix.
    a = pp.a;
    b = pp.b;
    c = pp.c;
    d = pp.d;
    float id = 1 / (a * d - b * c), x = cwx - pp.worldX, y = cwy - pp.worldY;
    float dx = (x * d - y * b) * id - px, dy = (y * a - x * c) * id - py;
    float l1 = MathUtil::sqrt(dx * dx + dy * dy), l2 = child._data.getLength() * csx, a1, a2;
    if (l1 < 0.0001f) {
        apply(parent, targetX, targetY, false, stretch, false, alpha);
        child.updateWorldTransform(cx, cy, 0, child._ascaleX, child._ascaleY, child._ashearX, child._ashearY);
        return;
    }
    x = targetX - pp.worldX;
    y = targetY - pp.worldY;
    float tx = (x * d - y * b) * id - px, ty = (y * a - x * c) * id - py;
    float dd = tx * tx + ty * ty;
    // Softness pulls the target in before the chain is straight, so it does not snap. With l1 and
    // the scaled l2 both 50, softness 20 after scaling and td = 100: sd = 20, p is first -0.5,
    // then (20 - 15) / 100 = 0.05, and the distance shrinks to 95.
    if (softness != 0) {
        softness *= psx * (csx + 1) / 2;
        float td = MathUtil::sqrt(dd), sd = td - l1 - l2 * psx + softness;
        if (sd > 0) {
            float p = MathUtil::min(1.0f, sd / (softness * 2)) - 1;
            p = (sd - softness * (1 - p * p)) / td;
            tx -= p * tx;
            ty -= p * ty;
            dd = tx * tx + ty * ty;
        }
    }
    if (u) {
        l2 *= psx;
        // Law of cosines for the child's angle against the parent: l1 = 3, l2 = 4 and dd = 25 give
        // 0, a right angle. Values outside -1 to 1 mean the target is too near or too far, and are
        // clamped to a folded or straight chain before acos.
        float cosine = (dd - l1 * l1 - l2 * l2) / (2 * l1 * l2);
        if (cosine < -1) {
            cosine = -1;
        } else if (cosine > 1) {
            cosine = 1;
            if (stretch) sx *= (MathUtil::sqrt(dd) / (l1 + l2) - 1) * alpha + 1;
        }
        a2 = MathUtil::acos(cosine) * bendDir;
        a = l1 + l2 * cosine;
        b = l2 * MathUtil::sin(a2);
        a1 = MathUtil::atan2(ty * a - tx * b, tx * a + ty * b);
    } else {
        a = psx * l2;
        b = psy * l2;
        float aa = a * a, bb = b * b, ll = l1 * l1, ta = MathUtil::atan2(ty, tx);
        // Coefficients of the quadratic for x where the ellipse around the child joint, with half
        // axes a and b, meets the circle around the parent through the target.
        float c0 = bb * ll + aa * dd - aa * bb, c1 = -2 * bb * l1, c2 = bb - aa;
        d = c1 * c1 - 4 * c2 * c0;
        bool solved = false;
        if (d >= 0) {
            float q = MathUtil::sqrt(d);
            // Giving q the sign of c1 avoids cancellation in the sum; the two roots are then q /
            // c2 and c0 / q.
            if (c1 < 0) q = -q;
            q = -(c1 + q) / 2;
            float r0 = q / c2, r1 = c0 / q;
            float r = MathUtil::abs(r0) < MathUtil::abs(r1) ? r0 : r1;
            // A root beyond the target distance would put a negative number under the square root.
            if (r * r <= dd) {
                y = MathUtil::sqrt(dd - r * r) * bendDir;
                a1 = ta - MathUtil::atan2(y, r);
                a2 = MathUtil::atan2(y / psy, (r - l1) / psx);
                solved = true;
            }
        }
        // The curves do not meet at a usable point, so the nearest and farthest tip positions are
        // found instead. They start at the two ends of the x axis, and c0 adds the point where the
        // distance's derivative is zero.
        if (!solved) {
            float minAngle = MathUtil::Pi, minX = l1 - a, minDist = minX * minX, minY = 0;
            float maxAngle = 0, maxX = l1 + a, maxDist = maxX * maxX, maxY = 0;
            c0 = -a * l1 / (aa - bb);
            if (c0 >= -1 && c0 <= 1) {
                c0 = MathUtil::acos(c0);
                x = a * MathUtil::cos(c0) + l1;
                y = b * MathUtil::sin(c0);
                d = x * x + y * y;
                if (d < minDist) {
                    minAngle = c0;
                    minDist = d;
                    minX = x;
                    minY = y;
                }
                if (d > maxDist) {
                    maxAngle = c0;
                    maxDist = d;
                    maxX = x;
                    maxY = y;
                }
            }
            if (dd <= (minDist + maxDist) / 2) {
                a1 = ta - MathUtil::atan2(minY * bendDir, minX);
                a2 = minAngle * bendDir;
            } else {
                a1 = ta - MathUtil::atan2(maxY * bendDir, maxX);
                a2 = maxAngle * bendDir;
            }
        }
    }
    // The angles were solved for the line between the joints. An offset child joint tilts that
    // line against the parent's x axis, so os is taken from the parent's angle and added to the
    // child's.
    float os = MathUtil::atan2(cy, cx) * s2;
    float rotation = parent._arotation;
    a1 = (a1 - os) * MathUtil::Rad_Deg + os1 - rotation;
    if (a1 > 180)
        a1 -= 360;
    else if (a1 < -180)
        a1 += 360;
    parent.updateWorldTransform(px, py, parent._rotation + a1 * alpha, sx, parent._ascaleY, 0, 0);
    rotation = child._arotation;
    a2 = ((a2 + os) * MathUtil::Rad_Deg - child._ashearX) * s2 + os2 - rotation;
    if (a2 > 180)
        a2 -= 360;
    else if (a2 < -180)
        a2 += 360;
    child.updateWorldTransform(cx, cy, rotation + a2 * alpha, child._ascaleX, child._ascaleY, child._ashearX,
                               child._ashearY);
}

IkConstraint::IkConstraint(IkConstraintData& data, Skeleton& skeleton)
    : Updatable(), _data(data), _bendDirection(data.getBendDirection()), _compress(data.getCompress()),
      _stretch(data.getStretch()), _mix(data.getMix()), _softness(data.getSoftness()), _target(nullptr),
      _active(false)
{
    _bones.reserve(_data.getBones().size());
    // Bones that cannot be found are left out, so _bones can be shorter than the data's list,
    // which also changes the solver update picks. The order is kept.
    for (size_t i = 0; i < _data.getBones().size(); i++) {
        BoneData* boneData = _data.getBones()[i];
        Bone* bone = boneData ? ContainerUtil::findWithData(skeleton.getBones(), *boneData) : nullptr;
        if (bone) _bones.add(bone);
    }
    if (data.getTarget()) _target = ContainerUtil::findWithData(skeleton.getBones(), *data.getTarget());
}

void IkConstraint::update()
{
    if (!_target) return;
    switch (_bones.size()) {
    case 1: {
        Bone* bone0 = _bones[0];
        apply(*bone0, _target->getWorldX(), _target->getWorldY(), _compress, _stretch, _data.getUniform(), _mix);
        break;
    }
    // The first bone must be the parent and the second its child, as the solver reads their
    // positions in that relation.
    case 2: {
        Bone* bone0 = _bones[0];
        Bone* bone1 = _bones[1];
        apply(*bone0, *bone1, _target->getWorldX(), _target->getWorldY(), _bendDirection, _stretch, _softness,
              _mix);
        break;
    }
    default:
        break;
    }
}

int IkConstraint::getOrder() { return static_cast<int>(_data.getOrder()); }

} // namespace spine
