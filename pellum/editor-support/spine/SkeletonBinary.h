// Reads a skeleton exported in the binary format into SkeletonData. Every read is checked against
// the end of the input and every index against its list, so damaged data fails with an error text.
#pragma once

#include "spine/SpineString.h"
#include "spine/Vector.h"

namespace spine {

class Animation;
class Atlas;
class Attachment;
class AttachmentLoader;
class CurveTimeline;
class LinkedMesh;
class SkeletonData;
class Skin;
class VertexAttachment;

class SkeletonBinary : public SpineObject {
public:
    explicit SkeletonBinary(Atlas* atlas);
    explicit SkeletonBinary(AttachmentLoader* attachmentLoader);
    ~SkeletonBinary() override;

    SkeletonData* readSkeletonDataFile(const String& path);
    SkeletonData* readSkeletonData(const unsigned char* binary, int length);

    void setScale(float scale) { _scale = scale; }
    const String& getError() { return _error; }

    // A cursor over the caller's bytes; reads past the end yield zeros and mark it failed.
    class DataInput : public SpineObject {
    public:
        DataInput(const unsigned char* cursor, const unsigned char* end) : _cursor(cursor), _end(end) {}
        const unsigned char* _cursor;
        const unsigned char* _end;
        bool _failed = false;

        unsigned char readByte();
        signed char readSByte();
        bool readBoolean();
        int readInt();
        float readFloat();
        int readVarint(bool optimizePositive);
        // A count that must fit in what is left, each element taking at least `minSize` bytes.
        int readCount(size_t minSize = 1);
        // Null for a null string; the caller frees it.
        char* readString();
        size_t remaining() const { return static_cast<size_t>(_end - _cursor); }
    };

private:
    bool readBody(DataInput& input, SkeletonData* data);
    Skin* readSkin(DataInput& input, bool defaultSkin, SkeletonData* data, bool nonessential);
    Attachment* readAttachment(DataInput& input, Skin* skin, int slotIndex, const String& attachmentName,
                               SkeletonData* data, bool nonessential);
    bool readVertices(DataInput& input, VertexAttachment* attachment, int vertexCount, SkeletonData* data);
    Animation* readAnimation(const String& name, DataInput& input, SkeletonData* data);
    bool readCurve(DataInput& input, int frameIndex, CurveTimeline* timeline);
    const char* readStringRef(DataInput& input, SkeletonData* data);
    void setError(const char* value1, const char* value2);
    void clearLinkedMeshes();

    AttachmentLoader* _attachmentLoader;
    Vector<LinkedMesh*> _linkedMeshes;
    String _error;
    float _scale = 1;
    bool _ownsLoader = false;
};

} // namespace spine
