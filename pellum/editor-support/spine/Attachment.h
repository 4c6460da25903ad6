// What a slot shows or uses. Attachments are counted: each skin entry holding one is a reference,
// and the skin deletes the attachment when its count returns to 0 - unless a slot still shows it
// or a linked mesh still shares its geometry: then the last of those to let go deletes it.
#pragma once

#include "spine/RTTI.h"
#include "spine/SpineString.h"
#include "spine/Vector.h"

namespace spine {

class Slot;

class Attachment : public SpineObject {
    RTTI_DECL_NOPARENT

public:
    explicit Attachment(const String& name);
    ~Attachment() override;

    const String& getName() const { return _name; }
    virtual Attachment* copy() = 0;

    int getRefCount() { return _refCount; }
    void reference()
    {
        _refCount++;
        _dropped = false;
    }
    void dereference() { _refCount--; }

    // Drops one reference (a skin entry's, or a reader's while it holds the attachment) and
    // deletes the attachment when that was the last one. While a holder keeps it, the deletion
    // waits until the last holder lets go.
    static void release(Attachment* attachment);

private:
    friend class Slot;
    friend class VertexAttachment;
    friend class MeshAttachment;
    friend class DeformTimeline;
    // Slots showing the attachment, linked meshes sharing its geometry, vertex attachments
    // following its deform keys and deform timelines keying it hold it, apart from
    // the reference count that scripts read.
    void hold() { _holders++; }
    static void letGo(Attachment* attachment);

    const String _name;
    int _refCount;
    int _holders = 0;
    // The last reference went while a holder kept the attachment.
    bool _dropped = false;
};

// An attachment with vertices, unweighted (x, y in the slot's bone space) or weighted (per
// vertex a bone count and bone indices; per influence x, y, weight in that bone's space).
class VertexAttachment : public Attachment {
    RTTI_DECL

public:
    explicit VertexAttachment(const String& name);
    ~VertexAttachment() override;

    // Writes count/2 world positions from float `start` of the source, at out[offset],
    // out[offset + stride], ... A weighted attachment whose data names a bone the skeleton lacks
    // or runs past its lists writes nothing and reports it.
    void computeWorldVertices(Slot& slot, size_t start, size_t count, float* worldVertices, size_t offset,
                              size_t stride = 2);
    void computeWorldVertices(Slot& slot, size_t start, size_t count, Vector<float>& worldVertices,
                              size_t offset, size_t stride = 2);

    int getId() { return _id; }
    Vector<size_t>& getBones() { return _bones; }
    Vector<float>& getVertices() { return _vertices; }
    size_t getWorldVerticesLength() { return _worldVerticesLength; }
    void setWorldVerticesLength(size_t v) { _worldVerticesLength = v; }
    VertexAttachment* getDeformAttachment() { return _deformAttachment; }
    // The attachment whose deform keys this one follows, held while named (null: none). False
    // (nothing changed) when following it would close a circle of attachments holding each other.
    bool setDeformAttachment(VertexAttachment* v);

    // Copies the vertex data into `other`; false (nothing copied) when `other` is null.
    bool copyTo(VertexAttachment* other);

protected:
    Vector<size_t> _bones;
    Vector<float> _vertices;
    size_t _worldVerticesLength;
    VertexAttachment* _deformAttachment;

private:
    const int _id;
    static int getNextID();
};

} // namespace spine
