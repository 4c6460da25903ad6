// Positions along a path of cubic Bézier curves, by stored lengths or at constant speed, and the
// bones placed and rotated there.
#include "spine/PathConstraint.h"

#include "spine/Attachments.h"
#include "spine/Bone.h"
#include "spine/ContainerUtil.h"
#include "spine/Skeleton.h"
#include "spine/Slot.h"

#include <cstdio>

namespace spine {

// Each update spreads the constrained bones along the target slot's path in three steps. update()
// fills _spaces with the gaps between neighbouring points, computeWorldPositions() turns the
// position and those gaps into x, y, rotation triples in _positions, and the closing loop moves,
// scales and turns the bones towards them by the two mixes. Points on the path come from
// addCurvePosition(); points off either end of an open path come from addBeforePosition() and
// addAfterPosition(). The world transforms of the bones and of the path must be current before
// update() runs.
RTTI_IMPL(PathConstraint, Updatable)

static const int NONE = -1, BEFORE = -2, AFTER = -3;
static const float EPSILON = 0.00001f;

// Bones and target are looked up in the skeleton by their data, so its bones and slots must exist
// already. A bone that is not found is left out, which keeps null out of _bones.
PathConstraint::PathConstraint(PathConstraintData& data, Skeleton& skeleton)
    : Updatable(), _data(data), _target(nullptr), _position(data.getPosition()), _spacing(data.getSpacing()),
      _rotateMix(data.getRotateMix()), _translateMix(data.getTranslateMix()), _active(false)
{
    _bones.reserve(_data.getBones().size());
    for (size_t i = 0; i < _data.getBones().size(); i++) {
        BoneData* boneData = _data.getBones()[i];
        Bone* bone = boneData ? ContainerUtil::findWithData(skeleton.getBones(), *boneData) : nullptr;
        if (bone) _bones.add(bone);
    }
    if (data.getTarget()) _target = ContainerUtil::findWithData(skeleton.getSlots(), *data.getTarget());
    _segments.setSize(10, 0);
}

void PathConstraint::apply() { update(); }

void PathConstraint::update()
{
    if (!_target) return;
    Attachment* baseAttachment = _target->getAttachment();
    if (!baseAttachment || !baseAttachment->getRTTI().instanceOf(PathAttachment::rtti)) return;
    PathAttachment* attachment = static_cast<PathAttachment*>(baseAttachment);

    float rotateMix = _rotateMix, translateMix = _translateMix;
    bool translate = translateMix > 0, rotate = rotateMix > 0;
    if (!translate && !rotate) return;

    PathConstraintData& data = _data;
    bool percentSpacing = data.getSpacingMode() == SpacingMode_Percent;
    RotateMode rotateMode = data.getRotateMode();
    bool tangents = rotateMode == RotateMode_Tangent, scale = rotateMode == RotateMode_ChainScale;
    size_t boneCount = _bones.size();
    // A tangent gives a bone its angle at its own point. The other modes aim a bone at the next
    // point and need one more: three bones take four points.
    size_t spacesCount = tangents ? boneCount : boneCount + 1;
    _spaces.setSize(spacesCount, 0);
    float spacing = _spacing;
    if (scale || !percentSpacing) {
        if (scale) _lengths.setSize(boneCount, 0);
        bool lengthSpacing = data.getSpacingMode() == SpacingMode_Length;
        for (size_t i = 0, n = spacesCount - 1; i < n; ++i) {
            Bone* bone = _bones[i];
            float setupLength = bone->_data.getLength();
            // A bone without length takes no room on the path, and skipping it avoids the division
            // by setupLength below.
            if (setupLength < EPSILON) {
                if (scale) _lengths[i] = 0;
                _spaces[i + 1] = 0;
            } else if (percentSpacing) {
                if (scale) {
                    float x = setupLength * bone->_a, y = setupLength * bone->_c;
                    _lengths[i] = MathUtil::sqrt(x * x + y * y);
                }
                _spaces[i + 1] = spacing;
            } else {
                float x = setupLength * bone->_a, y = setupLength * bone->_c;
                float length = MathUtil::sqrt(x * x + y * y);
                if (scale) _lengths[i] = length;
                // The gap is scaled as the bone is. With setup length 50, world length 100 and
                // spacing 10, length spacing gives (50 + 10) * 100 / 50 = 120, otherwise 10 * 100
                // / 50 = 20.
                _spaces[i + 1] = (lengthSpacing ? setupLength + spacing : spacing) * length / setupLength;
            }
        }
    } else {
        for (size_t i = 1; i < spacesCount; ++i) _spaces[i] = spacing;
    }

    Vector<float>& positions = computeWorldPositions(*attachment, static_cast<int>(spacesCount), tangents,
                                                     data.getPositionMode() == PositionMode_Percent, percentSpacing);
    float boneX = positions[0], boneY = positions[1], offsetRotation = data.getOffsetRotation();
    bool tip;
    if (offsetRotation == 0) {
        tip = rotateMode == RotateMode_Chain;
    } else {
        tip = false;
        Bone& p = _target->getBone();
        // Degrees become radians, and a target bone whose determinant is not positive, as when
        // mirrored, turns the offset the other way.
        offsetRotation *= p.getA() * p.getD() - p.getB() * p.getC() > 0 ? MathUtil::Deg_Rad : -MathUtil::Deg_Rad;
    }

    for (size_t i = 0, p = 3; i < boneCount; i++, p += 3) {
        Bone& bone = *_bones[i];
        bone._worldX += (boneX - bone._worldX) * translateMix;
        bone._worldY += (boneY - bone._worldY) * translateMix;
        float x = positions[p], y = positions[p + 1], dx = x - boneX, dy = y - boneY;
        if (scale) {
            float length = _lengths[i];
            if (length >= EPSILON) {
                // The bone's x axis stretches to reach the next point, blended by the rotate mix:
                // distance 60, length 50 and mix 0.5 give (1.2 - 1) * 0.5 + 1 = 1.1.
                float s = (MathUtil::sqrt(dx * dx + dy * dy) / length - 1) * rotateMix + 1;
                bone._a *= s;
                bone._c *= s;
            }
        }
        boneX = x;
        boneY = y;
        if (rotate) {
            // The old matrix is kept in locals, as all four entries are rebuilt from it. Where the
            // next point coincides with this one, dx and dy give no direction, so the tangent
            // stored with the next point is used.
            float a = bone._a, b = bone._b, c = bone._c, d = bone._d, r, cos, sin;
            if (tangents)
                r = positions[p - 1];
            else if (_spaces[i + 1] < EPSILON)
                r = positions[p + 2];
            else
                r = MathUtil::atan2(dy, dx);
            r -= MathUtil::atan2(c, a);
            if (tip) {
                cos = MathUtil::cos(r);
                sin = MathUtil::sin(r);
                float length = bone._data.getLength();
                // boneX is the next path point here. Taking dx away and adding the extent of the
                // turned bone moves it to the bone's tip, so at mix 1 the next bone starts at that
                // tip and at mix 0 on the path.
                boneX += (length * (cos * a - sin * c) - dx) * rotateMix;
                boneY += (length * (sin * a + cos * c) - dy) * rotateMix;
            } else {
                r += offsetRotation;
            }
            // The turn is wrapped before mixing, so that a partial mix goes the short way: 3.5
            // becomes about -2.78, and mix 0.5 then turns by -1.39.
            if (r > MathUtil::Pi)
                r -= MathUtil::Pi_2;
            else if (r < -MathUtil::Pi)
                r += MathUtil::Pi_2;
            r *= rotateMix;
            cos = MathUtil::cos(r);
            sin = MathUtil::sin(r);
            bone._a = cos * a - sin * c;
            bone._b = cos * b - sin * d;
            bone._c = sin * a + cos * c;
            bone._d = sin * b + cos * d;
        }
        // The world matrix was changed directly, so the applied local values no longer describe
        // it.
        bone._appliedValid = false;
    }
}

int PathConstraint::getOrder() { return static_cast<int>(_data.getOrder()); }

// Fills _positions and returns it, so the result is valid until the next call. With stored
// lengths, just the curves in use are transformed, and the fraction of a curve's length serves as
// its Bézier parameter, so speed can vary within a curve. At constant speed, the whole path is
// transformed and measured in its current pose.
Vector<float>& PathConstraint::computeWorldPositions(PathAttachment& path, int spacesCount, bool tangents,
                                                     bool percentPosition, bool percentSpacing)
{
    Slot& target = *_target;
    float position = _position;
    // Three floats for each point and two spare ones, because in tangent mode update() reads x and
    // y past the last point. Two bones give 8 floats, and the last bone reads entries 6 and 7.
    _positions.setSize(spacesCount * 3 + 2, 0);
    Vector<float>& out = _positions;
    Vector<float>& world = _world;
    bool closed = path.isClosed();
    int verticesLength = static_cast<int>(path.getWorldVerticesLength());
    int curveCount = verticesLength / 6;
    int prevCurve = NONE;
    float pathLength;

    if (!path.isConstantSpeed()) {
        Vector<float>& lengths = path.getLengths();
        // From here curveCount is the index of the last curve. Each knot has six floats (incoming
        // handle, knot, outgoing handle), so an open path of 24 floats has four knots and three
        // curves: 4 - 2 = 2. A closed one has a fourth curve, so 3.
        curveCount -= closed ? 1 : 2;
        // The stored lengths must cover every curve the path's vertices describe.
        if (curveCount < 0 || static_cast<size_t>(curveCount) >= lengths.size()) {
            printf("Path attachment %s: curve lengths out of range\n", path.getName().buffer());
            // update() reads the points even after a failure, so it still gets a full list, with
            // zeros throughout.
            for (size_t i = 0; i < out.size(); i++) out[i] = 0;
            return out;
        }
        pathLength = lengths[curveCount];
        if (percentPosition) position *= pathLength;
        if (percentSpacing)
            for (int i = 1; i < spacesCount; ++i) _spaces[i] *= pathLength;
        world.setSize(8, 0);
        for (int i = 0, o = 0, curve = 0; i < spacesCount; i++, o += 3) {
            float space = _spaces[i];
            position += space;
            float p = position;

            // fmod keeps the sign, so a negative remainder is moved up by one lap: -30 on a path
            // of 100 becomes 70. Wrapping can land on an earlier curve, so the search starts over.
            if (closed) {
                p = MathUtil::fmod(p, pathLength);
                if (p < 0) p += pathLength;
                curve = 0;
            } else if (p < 0) {
                // _world holds one stretch of the path at a time and prevCurve tells which, so
                // neighbouring points on the same stretch transform its vertices once.
                if (prevCurve != BEFORE) {
                    prevCurve = BEFORE;
                    path.computeWorldVertices(target, 2, 4, world, 0);
                }
                addBeforePosition(p, world, 0, out, o);
                continue;
            } else if (p > pathLength) {
                if (prevCurve != AFTER) {
                    prevCurve = AFTER;
                    path.computeWorldVertices(target, verticesLength - 6, 4, world, 0);
                }
                addAfterPosition(p - pathLength, world, 0, out, o);
                continue;
            }

            // Finds the curve whose running total reaches p, stopping at the last one in any case,
            // and turns p into a fraction of that curve. With totals 100 and 250, p = 175 lies on
            // curve 1 at (175 - 100) / 150 = 0.5.
            for (;; curve++) {
                float length = lengths[curve];
                if (p > length && curve < curveCount) continue;
                if (curve == 0)
                    p /= length;
                else {
                    float prev = lengths[curve - 1];
                    p = (p - prev) / (length - prev);
                }
                break;
            }
            if (curve != prevCurve) {
                prevCurve = curve;
                // The closing curve wraps round the vertex list: the last knot and its outgoing
                // handle from the end, then the first incoming handle and knot from the start.
                if (closed && curve == curveCount) {
                    path.computeWorldVertices(target, verticesLength - 4, 4, world, 0);
                    path.computeWorldVertices(target, 0, 4, world, 4);
                } else {
                    path.computeWorldVertices(target, curve * 6 + 2, 8, world, 0);
                }
            }
            addCurvePosition(p, world[0], world[1], world[2], world[3], world[4], world[5], world[6], world[7], out, o,
                             tangents || (i > 0 && space < EPSILON));
        }
        return out;
    }

    // World vertices.
    if (closed && curveCount < 1) {
        printf("Path attachment %s: too few vertices\n", path.getName().buffer());
        for (size_t i = 0; i < out.size(); i++) out[i] = 0;
        return out;
    }
    // The vertices are reordered to start at the first knot, which is repeated at the end, so that
    // curve i begins at float i * 6. Two knots turn 12 floats into 14: 10 from offset 2, the first
    // incoming handle, then the first knot again.
    if (closed) {
        verticesLength += 2;
        world.setSize(verticesLength, 0);
        path.computeWorldVertices(target, 2, verticesLength - 4, world, 0);
        path.computeWorldVertices(target, 0, 2, world, verticesLength - 4);
        world[verticesLength - 2] = world[0];
        world[verticesLength - 1] = world[1];
    } else {
        // An open path has one curve fewer than knots, and its two outermost handles belong to no
        // curve, so their four floats are dropped.
        curveCount--;
        verticesLength -= 4;
        if (verticesLength < 2 || curveCount < 1) {
            printf("Path attachment %s: too few vertices\n", path.getName().buffer());
            for (size_t i = 0; i < out.size(); i++) out[i] = 0;
            return out;
        }
        world.setSize(verticesLength, 0);
        path.computeWorldVertices(target, 2, verticesLength, world, 0);
    }

    // Curve lengths.
    _curves.setSize(curveCount, 0);
    pathLength = 0;
    float x1 = world[0], y1 = world[1], cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0, x2 = 0, y2 = 0;
    float tmpx, tmpy, dddfx, dddfy, ddfx, ddfy, dfx, dfy;
    for (int i = 0, w = 2; i < curveCount; i++, w += 6) {
        cx1 = world[w];
        cy1 = world[w + 1];
        cx2 = world[w + 2];
        cy2 = world[w + 3];
        x2 = world[w + 4];
        y2 = world[w + 5];
        // Measures the curve as four chords by forward differences at steps of t = 1/4. dfx, dfy
        // is the current chord, ddfx, ddfy its change, and dddfx, dddfy the constant change of
        // that, so the order of the additions below matters.
        tmpx = (x1 - cx1 * 2 + cx2) * 0.1875f;
        tmpy = (y1 - cy1 * 2 + cy2) * 0.1875f;
        dddfx = ((cx1 - cx2) * 3 - x1 + x2) * 0.09375f;
        dddfy = ((cy1 - cy2) * 3 - y1 + y2) * 0.09375f;
        ddfx = tmpx * 2 + dddfx;
        ddfy = tmpy * 2 + dddfy;
        dfx = (cx1 - x1) * 0.75f + tmpx + dddfx * 0.16666667f;
        dfy = (cy1 - y1) * 0.75f + tmpy + dddfy * 0.16666667f;
        pathLength += MathUtil::sqrt(dfx * dfx + dfy * dfy);
        dfx += ddfx;
        dfy += ddfy;
        ddfx += dddfx;
        ddfy += dddfy;
        pathLength += MathUtil::sqrt(dfx * dfx + dfy * dfy);
        dfx += ddfx;
        dfy += ddfy;
        pathLength += MathUtil::sqrt(dfx * dfx + dfy * dfy);
        dfx += ddfx + dddfx;
        dfy += ddfy + dddfy;
        pathLength += MathUtil::sqrt(dfx * dfx + dfy * dfy);
        _curves[i] = pathLength;
        x1 = x2;
        y1 = y2;
    }

    if (percentPosition) {
        position *= pathLength;
    } else {
        // A position that is not a percentage is in units of the stored lengths and is scaled to
        // the current pose: 50 on a stored length of 200, now measured as 300, becomes 75. A
        // stored total of zero is refused before the division.
        Vector<float>& lengths = path.getLengths();
        if (curveCount - 1 < 0 || static_cast<size_t>(curveCount - 1) >= lengths.size() || lengths[curveCount - 1] == 0) {
            printf("Path attachment %s: curve lengths out of range\n", path.getName().buffer());
            for (size_t i = 0; i < out.size(); i++) out[i] = 0;
            return out;
        }
        position *= pathLength / lengths[curveCount - 1];
    }

    if (percentSpacing)
        for (int i = 1; i < spacesCount; ++i) _spaces[i] *= pathLength;

    float curveLength = 0;
    for (int i = 0, o = 0, curve = 0, segment = 0; i < spacesCount; i++, o += 3) {
        float space = _spaces[i];
        position += space;
        float p = position;

        if (closed) {
            p = MathUtil::fmod(p, pathLength);
            if (p < 0) p += pathLength;
            curve = 0;
        } else if (p < 0) {
            addBeforePosition(p, world, 0, out, o);
            continue;
        } else if (p > pathLength) {
            addAfterPosition(p - pathLength, world, verticesLength - 4, out, o);
            continue;
        }

        // Determine curve containing position.
        for (;; curve++) {
            float length = _curves[curve];
            // curveCount is a true count in this branch, so the last curve is curveCount - 1,
            // unlike in the search over stored lengths.
            if (p > length && curve < curveCount - 1) continue;
            if (curve == 0)
                p /= length;
            else {
                float prev = _curves[curve - 1];
                p = (p - prev) / (length - prev);
            }
            break;
        }

        // Curve segment lengths.
        if (curve != prevCurve) {
            prevCurve = curve;
            int ii = curve * 6;
            x1 = world[ii];
            y1 = world[ii + 1];
            cx1 = world[ii + 2];
            cy1 = world[ii + 3];
            cx2 = world[ii + 4];
            cy2 = world[ii + 5];
            x2 = world[ii + 6];
            y2 = world[ii + 7];
            // The same forward differences at steps of t = 1/10, this time to map a length back to
            // t within the curve.
            tmpx = (x1 - cx1 * 2 + cx2) * 0.03f;
            tmpy = (y1 - cy1 * 2 + cy2) * 0.03f;
            dddfx = ((cx1 - cx2) * 3 - x1 + x2) * 0.006f;
            dddfy = ((cy1 - cy2) * 3 - y1 + y2) * 0.006f;
            ddfx = tmpx * 2 + dddfx;
            ddfy = tmpy * 2 + dddfy;
            dfx = (cx1 - x1) * 0.3f + tmpx + dddfx * 0.16666667f;
            dfy = (cy1 - y1) * 0.3f + tmpy + dddfy * 0.16666667f;
            curveLength = MathUtil::sqrt(dfx * dfx + dfy * dfy);
            _segments[0] = curveLength;
            for (ii = 1; ii < 8; ii++) {
                dfx += ddfx;
                dfy += ddfy;
                ddfx += dddfx;
                ddfy += dddfy;
                curveLength += MathUtil::sqrt(dfx * dfx + dfy * dfy);
                _segments[ii] = curveLength;
            }
            dfx += ddfx;
            dfy += ddfy;
            curveLength += MathUtil::sqrt(dfx * dfx + dfy * dfy);
            _segments[8] = curveLength;
            dfx += ddfx + dddfx;
            dfy += ddfy + dddfy;
            curveLength += MathUtil::sqrt(dfx * dfx + dfy * dfy);
            _segments[9] = curveLength;
            segment = 0;
        }

        // Weight by segment length.
        p *= curveLength;
        // p is now a length along the curve. At p = 40, between the totals 30 of segment 3 and 50
        // of segment 4, it becomes 4 + (40 - 30) / 20 = 4.5, and the factor 0.1 below makes that t
        // = 0.45.
        for (;; segment++) {
            float length = _segments[segment];
            if (p > length && segment < 9) continue;
            if (segment == 0)
                p /= length;
            else {
                float prev = _segments[segment - 1];
                p = segment + (p - prev) / (length - prev);
            }
            break;
        }
        addCurvePosition(p * 0.1f, x1, y1, cx1, cy1, cx2, cy2, x2, y2, out, o, tangents || (i > 0 && space < EPSILON));
    }

    return out;
}

// Extends the path in a straight line backwards from its first knot at i, using the direction to
// the handle at i + 2. p is negative: -10 with direction 0 gives x1 - 10.
void PathConstraint::addBeforePosition(float p, Vector<float>& temp, int i, Vector<float>& output, int o)
{
    float x1 = temp[i], y1 = temp[i + 1], dx = temp[i + 2] - x1, dy = temp[i + 3] - y1,
          r = MathUtil::atan2(dy, dx);
    output[o] = x1 + p * MathUtil::cos(r);
    output[o + 1] = y1 + p * MathUtil::sin(r);
    output[o + 2] = r;
}

// Extends the path beyond its last knot, which is at i + 2 here, in the direction from the handle
// at i.
void PathConstraint::addAfterPosition(float p, Vector<float>& temp, int i, Vector<float>& output, int o)
{
    float x1 = temp[i + 2], y1 = temp[i + 3], dx = x1 - temp[i], dy = y1 - temp[i + 1], r = MathUtil::atan2(dy, dx);
    output[o] = x1 + p * MathUtil::cos(r);
    output[o + 1] = y1 + p * MathUtil::sin(r);
    output[o + 2] = r;
}

void PathConstraint::addCurvePosition(float p, float x1, float y1, float cx1, float cy1, float cx2, float cy2,
                                      float x2, float y2, Vector<float>& output, int o, bool tangents)
{
    // A curve of no length gives 0 / 0 in the caller, so NaN counts as the start of the curve, as
    // do values near zero.
    if (p < EPSILON || MathUtil::isNan(p)) {
        output[o] = x1;
        output[o + 1] = y1;
        output[o + 2] = MathUtil::atan2(cy1 - y1, cx1 - x1);
        return;
    }
    float tt = p * p, ttt = tt * p, u = 1 - p, uu = u * u, uuu = uu * u;
    float ut = u * p, ut3 = ut * 3, uut3 = u * ut3, utt3 = ut3 * p;
    float x = x1 * uuu + cx1 * uut3 + cx2 * utt3 + x2 * ttt, y = y1 * uuu + cy1 * uut3 + cy2 * utt3 + y2 * ttt;
    output[o] = x;
    output[o + 1] = y;
    if (tangents) {
        // The tangent runs from the point at p on the quadratic curve of the first three control
        // points to the cubic's own point. That distance shrinks with p, so near the start the
        // direction to the first handle is used instead.
        if (p < 0.001f)
            output[o + 2] = MathUtil::atan2(cy1 - y1, cx1 - x1);
        else
            output[o + 2] = MathUtil::atan2(y - (y1 * uu + cy1 * ut * 2 + cy2 * tt),
                                            x - (x1 * uu + cx1 * ut * 2 + cx2 * tt));
    }
}

} // namespace spine
