// Attachment base and the world vertices of vertex attachments.
#include "spine/Attachment.h"

#include "spine/Bone.h"
#include "spine/Skeleton.h"
#include "spine/Slot.h"

#include <cstdio>

namespace spine {

// Decides when attachments are deleted and turns vertex data into world positions. Two counts
// govern an attachment's life: references, dropped through release, and holds, dropped through
// letGo; whichever goes last deletes it. A vertex attachment holds the one whose deform keys it
// follows. World vertices come from the slot's bone alone or, when the bone list is filled, from a
// weighted sum over skeleton bones, with the slot's deform values applied first.
RTTI_IMPL_NOPARENT(Attachment)
RTTI_IMPL(VertexAttachment, Attachment)

Attachment::Attachment(const String& name) : _name(name), _refCount(0) {}

Attachment::~Attachment() = default;

// Expects a non-null attachment and one earlier reference for each call. With holders left it only
// marks the attachment; a new reference clears that mark again.
void Attachment::release(Attachment* attachment)
{
    attachment->dereference();
    if (attachment->_refCount != 0) return;
    if (attachment->_holders > 0)
        attachment->_dropped = true;
    else
        delete attachment;
}

// Must pair with one hold. An attachment that was never released is not deleted here, even at 0
// holders.
void Attachment::letGo(Attachment* attachment)
{
    if (--attachment->_holders == 0 && attachment->_dropped) delete attachment;
}

// Following itself is the default and is not counted as a hold, since an attachment holding itself
// would never be deleted.
VertexAttachment::VertexAttachment(const String& name)
    : Attachment(name), _worldVerticesLength(0), _deformAttachment(this), _id(getNextID())
{
}

VertexAttachment::~VertexAttachment() { setDeformAttachment(this); }

bool VertexAttachment::setDeformAttachment(VertexAttachment* v)
{
    if (v == _deformAttachment) return true;
    // Attachments that follow each other round a circle would hold each other forever.
    for (VertexAttachment* p = v; p && v != this; p = p->_deformAttachment == p ? nullptr : p->_deformAttachment) {
        if (p == this) {
            printf("Vertex attachment %s: following %s would make a circle\n", getName().buffer(), v->getName().buffer());
            return false;
        }
    }
    VertexAttachment* old = _deformAttachment;
    // The new one is held before the old one goes: letting go may delete the old attachment, whose
    // destructor in turn lets go of what it followed, possibly v.
    if (v && v != this) v->hold();
    _deformAttachment = v;
    if (old && old != this) Attachment::letGo(old);
    return true;
}

int VertexAttachment::getNextID()
{
    static int nextID = 0;
    // Ids step by 2048 (0, 2048, 4096), leaving the low 11 bits zero, and repeat after 65536
    // attachments.
    return (nextID++ & 0xFFFF) << 11;
}

void VertexAttachment::computeWorldVertices(Slot& slot, size_t start, size_t count, Vector<float>& worldVertices,
                                            size_t offset, size_t stride)
{
    computeWorldVertices(slot, start, count, worldVertices.buffer(), offset, stride);
}

void VertexAttachment::computeWorldVertices(Slot& slot, size_t start, size_t count, float* worldVertices,
                                            size_t offset, size_t stride)
{
    // From here count is the end index in the output. A count of 8 with offset 3 and stride 5
    // gives 3 + 4 * 5 = 23, so w takes 3, 8, 13 and 18.
    count = offset + (count >> 1) * stride;
    Skeleton& skeleton = slot.getBone().getSkeleton();
    Vector<float>* deformArray = &slot.getDeform();
    Vector<float>* vertices = &_vertices;
    Vector<size_t>& bones = _bones;

    if (bones.size() == 0) {
        // Without weights the deform array replaces the vertices; in the weighted case below it is
        // added to them.
        if (deformArray->size() > 0) vertices = deformArray;
        Bone& bone = slot.getBone();
        float x = bone._worldX, y = bone._worldY;
        float a = bone._a, b = bone._b, c = bone._c, d = bone._d;
        for (size_t vv = start, w = offset; w < count; vv += 2, w += stride) {
            if (vv + 1 >= vertices->size()) {
                printf("Vertex attachment %s: vertex %zu out of range\n", getName().buffer(), vv / 2);
                return;
            }
            float vx = (*vertices)[vv];
            float vy = (*vertices)[vv + 1];
            worldVertices[w] = vx * a + vy * b + x;
            worldVertices[w + 1] = vx * c + vy * d + y;
        }
        return;
    }

    // Weighted: every index read from the lists is checked, so that bad data stops the
    // computation instead of reading past a list.
    Vector<Bone*>& skeletonBones = skeleton.getBones();
    // Vertices before start are walked, not computed, as their influence counts vary. With bones
    // {2, 0, 1, 1, 3} and start 2, v becomes 3 and skip 2.
    size_t v = 0, skip = 0;
    for (size_t i = 0; i < start; i += 2) {
        if (v >= bones.size()) goto bad;
        size_t n = bones[v];
        v += n + 1;
        skip += n;
    }
    {
        // Each influence has three floats in _vertices and two in the deform array. The enclosing
        // braces keep these variables out of the scope of the jumps to bad.
        size_t b = skip * 3, f = skip << 1;
        bool deform = deformArray->size() > 0;
        for (size_t w = offset; w < count; w += stride) {
            if (v >= bones.size()) goto bad;
            float wx = 0, wy = 0;
            size_t n = bones[v++];
            // Comparing with the remaining length avoids the overflow that v + n could have.
            // Vertices finished before a bad one stay written.
            if (n > bones.size() - v) goto bad;
            n += v;
            for (; v < n; v++, b += 3) {
                size_t boneIndex = bones[v];
                if (boneIndex >= skeletonBones.size() || b + 2 >= _vertices.size()) goto bad;
                Bone* bone = skeletonBones[boneIndex];
                float vx = _vertices[b], vy = _vertices[b + 1], weight = _vertices[b + 2];
                if (deform) {
                    if (f + 1 >= deformArray->size()) goto bad;
                    vx += (*deformArray)[f];
                    vy += (*deformArray)[f + 1];
                    f += 2;
                }
                wx += (vx * bone->_a + vy * bone->_b + bone->_worldX) * weight;
                wy += (vx * bone->_c + vy * bone->_d + bone->_worldY) * weight;
            }
            worldVertices[w] = wx;
            worldVertices[w + 1] = wy;
        }
        return;
    }
bad:
    printf("Vertex attachment %s: bone or vertex index out of range\n", getName().buffer());
}

bool VertexAttachment::copyTo(VertexAttachment* other)
{
    if (!other) {
        printf("Vertex attachment %s: copyTo without a target\n", getName().buffer());
        return false;
    }
    // Without this test the clear below would empty the source as well.
    if (other == this) return true;
    other->_bones.clear();
    other->_bones.assign(_bones);
    other->_vertices.clear();
    other->_vertices.assign(_vertices);
    other->_worldVerticesLength = _worldVerticesLength;
    // A source that follows itself makes the copy follow, and hold, the source, so both take the
    // same deform keys.
    other->setDeformAttachment(_deformAttachment);
    return true;
}

} // namespace spine
