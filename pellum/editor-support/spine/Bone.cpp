// Bone world transforms from the local pose, by transform mode, and back.
#include "spine/Bone.h"

#include "spine/Skeleton.h"

namespace spine {

RTTI_IMPL(Bone, Updatable)

bool Bone::yDown = false;

Bone::Bone(BoneData& data, Skeleton& skeleton, Bone* parent)
    : Updatable(), _data(data), _skeleton(skeleton), _parent(parent), _x(0), _y(0), _rotation(0), _scaleX(0),
      _scaleY(0), _shearX(0), _shearY(0), _ax(0), _ay(0), _arotation(0), _ascaleX(0), _ascaleY(0), _ashearX(0),
      _ashearY(0), _appliedValid(false), _a(1), _b(0), _worldX(0), _c(0), _d(1), _worldY(0), _sorted(false),
      _active(false)
{
    setToSetupPose();
}

void Bone::update() { updateWorldTransform(_x, _y, _rotation, _scaleX, _scaleY, _shearX, _shearY); }

void Bone::updateWorldTransform() { updateWorldTransform(_x, _y, _rotation, _scaleX, _scaleY, _shearX, _shearY); }

void Bone::updateWorldTransform(float x, float y, float rotation, float scaleX, float scaleY, float shearX,
                                float shearY)
{
    float cosine, sine;
    float pa, pb, pc, pd;
    Bone* parent = _parent;

    _ax = x;
    _ay = y;
    _arotation = rotation;
    _ascaleX = scaleX;
    _ascaleY = scaleY;
    _ashearX = shearX;
    _ashearY = shearY;
    _appliedValid = true;

    float sx = _skeleton.getScaleX();
    float sy = _skeleton.getScaleY();
    float rotationY = rotation + 90 + shearY;

    if (!parent) {
        _a = MathUtil::cosDeg(rotation + shearX) * scaleX * sx;
        _b = MathUtil::cosDeg(rotationY) * scaleY * sx;
        _c = MathUtil::sinDeg(rotation + shearX) * scaleX * sy;
        _d = MathUtil::sinDeg(rotationY) * scaleY * sy;
        _worldX = x * sx + _skeleton.getX();
        _worldY = y * sy + _skeleton.getY();
        return;
    }

    pa = parent->_a;
    pb = parent->_b;
    pc = parent->_c;
    pd = parent->_d;

    _worldX = pa * x + pb * y + parent->_worldX;
    _worldY = pc * x + pd * y + parent->_worldY;

    switch (_data.getTransformMode()) {
    case TransformMode_Normal: {
        float la = MathUtil::cosDeg(rotation + shearX) * scaleX;
        float lb = MathUtil::cosDeg(rotationY) * scaleY;
        float lc = MathUtil::sinDeg(rotation + shearX) * scaleX;
        float ld = MathUtil::sinDeg(rotationY) * scaleY;
        _a = pa * la + pb * lc;
        _b = pa * lb + pb * ld;
        _c = pc * la + pd * lc;
        _d = pc * lb + pd * ld;
        return;
    }
    case TransformMode_OnlyTranslation: {
        _a = MathUtil::cosDeg(rotation + shearX) * scaleX;
        _b = MathUtil::cosDeg(rotationY) * scaleY;
        _c = MathUtil::sinDeg(rotation + shearX) * scaleX;
        _d = MathUtil::sinDeg(rotationY) * scaleY;
        break;
    }
    case TransformMode_NoRotationOrReflection: {
        float s = pa * pa + pc * pc;
        float prx;
        if (s > 0.0001f) {
            s = MathUtil::abs(pa * pd - pb * pc) / s;
            pb = pc * s;
            pd = pa * s;
            prx = MathUtil::atan2(pc, pa) * MathUtil::Rad_Deg;
        } else {
            pa = 0;
            pc = 0;
            prx = 90 - MathUtil::atan2(pd, pb) * MathUtil::Rad_Deg;
        }
        float rx = rotation + shearX - prx;
        float ry = rotation + shearY - prx + 90;
        float la = MathUtil::cosDeg(rx) * scaleX;
        float lb = MathUtil::cosDeg(ry) * scaleY;
        float lc = MathUtil::sinDeg(rx) * scaleX;
        float ld = MathUtil::sinDeg(ry) * scaleY;
        _a = pa * la - pb * lc;
        _b = pa * lb - pb * ld;
        _c = pc * la + pd * lc;
        _d = pc * lb + pd * ld;
        break;
    }
    case TransformMode_NoScale:
    case TransformMode_NoScaleOrReflection: {
        cosine = MathUtil::cosDeg(rotation);
        sine = MathUtil::sinDeg(rotation);
        float za = (pa * cosine + pb * sine) / sx;
        float zc = (pc * cosine + pd * sine) / sy;
        float s = MathUtil::sqrt(za * za + zc * zc);
        if (s > 0.00001f) s = 1 / s;
        za *= s;
        zc *= s;
        s = MathUtil::sqrt(za * za + zc * zc);
        if (_data.getTransformMode() == TransformMode_NoScale &&
            ((pa * pd - pb * pc < 0) != ((sx < 0) != (sy < 0))))
            s = -s;
        float r = MathUtil::Pi / 2 + MathUtil::atan2(zc, za);
        float zb = MathUtil::cos(r) * s;
        float zd = MathUtil::sin(r) * s;
        float la = MathUtil::cosDeg(shearX) * scaleX;
        float lb = MathUtil::cosDeg(90 + shearY) * scaleY;
        float lc = MathUtil::sinDeg(shearX) * scaleX;
        float ld = MathUtil::sinDeg(90 + shearY) * scaleY;
        _a = za * la + zb * lc;
        _b = za * lb + zb * ld;
        _c = zc * la + zd * lc;
        _d = zc * lb + zd * ld;
        break;
    }
    }
    _a *= sx;
    _b *= sx;
    _c *= sy;
    _d *= sy;
}

void Bone::setToSetupPose()
{
    BoneData& data = _data;
    _x = data.getX();
    _y = data.getY();
    _rotation = data.getRotation();
    _scaleX = data.getScaleX();
    _scaleY = data.getScaleY();
    _shearX = data.getShearX();
    _shearY = data.getShearY();
}

void Bone::updateAppliedTransform()
{
    _appliedValid = true;
    Bone* parent = _parent;
    if (!parent) {
        _ax = _worldX;
        _ay = _worldY;
        _arotation = MathUtil::atan2(_c, _a) * MathUtil::Rad_Deg;
        _ascaleX = MathUtil::sqrt(_a * _a + _c * _c);
        _ascaleY = MathUtil::sqrt(_b * _b + _d * _d);
        _ashearX = 0;
        _ashearY = MathUtil::atan2(_a * _b + _c * _d, _a * _d - _b * _c) * MathUtil::Rad_Deg;
        return;
    }
    float pa = parent->_a, pb = parent->_b, pc = parent->_c, pd = parent->_d;
    float pid = 1 / (pa * pd - pb * pc);
    float dx = _worldX - parent->_worldX, dy = _worldY - parent->_worldY;
    _ax = (dx * pd * pid - dy * pb * pid);
    _ay = (dy * pa * pid - dx * pc * pid);
    float ia = pid * pd;
    float id = pid * pa;
    float ib = pid * pb;
    float ic = pid * pc;
    float ra = ia * _a - ib * _c;
    float rb = ia * _b - ib * _d;
    float rc = id * _c - ic * _a;
    float rd = id * _d - ic * _b;
    _ashearX = 0;
    _ascaleX = MathUtil::sqrt(ra * ra + rc * rc);
    if (_ascaleX > 0.0001f) {
        float det = ra * rd - rb * rc;
        _ascaleY = det / _ascaleX;
        _ashearY = MathUtil::atan2(ra * rb + rc * rd, det) * MathUtil::Rad_Deg;
        _arotation = MathUtil::atan2(rc, ra) * MathUtil::Rad_Deg;
    } else {
        _ascaleX = 0;
        _ascaleY = MathUtil::sqrt(rb * rb + rd * rd);
        _ashearY = 0;
        _arotation = 90 - MathUtil::atan2(rd, rb) * MathUtil::Rad_Deg;
    }
}

void Bone::localToWorld(float localX, float localY, float& outWorldX, float& outWorldY)
{
    outWorldX = localX * _a + localY * _b + _worldX;
    outWorldY = localX * _c + localY * _d + _worldY;
}

void Bone::rotateWorld(float degrees)
{
    float a = _a, b = _b, c = _c, d = _d;
    float cos = MathUtil::cosDeg(degrees), sin = MathUtil::sinDeg(degrees);
    _a = cos * a - sin * c;
    _b = cos * b - sin * d;
    _c = sin * a + cos * c;
    _d = sin * b + cos * d;
    _appliedValid = false;
}

float Bone::getWorldToLocalRotationX()
{
    Bone* parent = _parent;
    if (!parent) return _arotation;
    float pa = parent->_a, pb = parent->_b, pc = parent->_c, pd = parent->_d;
    return MathUtil::atan2(pa * _c - pc * _a, pd * _a - pb * _c) * MathUtil::Rad_Deg;
}

float Bone::getWorldToLocalRotationY()
{
    Bone* parent = _parent;
    if (!parent) return _arotation;
    float pa = parent->_a, pb = parent->_b, pc = parent->_c, pd = parent->_d;
    return MathUtil::atan2(pa * _d - pc * _b, pd * _b - pb * _d) * MathUtil::Rad_Deg;
}

float Bone::getWorldRotationX() { return MathUtil::atan2(_c, _a) * MathUtil::Rad_Deg; }

float Bone::getWorldRotationY() { return MathUtil::atan2(_d, _b) * MathUtil::Rad_Deg; }

float Bone::getWorldScaleX() { return MathUtil::sqrt(_a * _a + _c * _c); }

float Bone::getWorldScaleY() { return MathUtil::sqrt(_b * _b + _d * _d); }

} // namespace spine
