// Reads a skeleton exported as JSON into SkeletonData. Every count and index in the document is
// checked against what it refers to, so damaged documents fail with an error text.
#pragma once

#include "spine/SpineString.h"
#include "spine/Vector.h"

#include <string>
#include <unordered_map>

namespace spine {

class Animation;
class AttachmentLoader;
class Atlas;
class Json;
class LinkedMesh;
class SkeletonData;
class Skin;
class VertexAttachment;
class Attachment;
class BoneData;
class SlotData;
class CurveTimeline;

// Scratch for one weighted attachment's vertices.
class Vertices : public SpineObject {
public:
    Vector<size_t> _bones;
    Vector<float> _vertices;
};

class SkeletonJson : public SpineObject {
public:
    explicit SkeletonJson(Atlas* atlas);
    explicit SkeletonJson(AttachmentLoader* attachmentLoader);
    ~SkeletonJson() override;

    SkeletonData* readSkeletonDataFile(const String& path);
    SkeletonData* readSkeletonData(const char* json);

    void setScale(float scale) { _scale = scale; }
    const String& getError() { return _error; }

private:
    bool readBody(Json* root, SkeletonData* data);
    Attachment* readAttachment(Json* map, SkeletonData* data, Skin* skin, int slotIndex, const String& skinKey);
    bool readVertices(Json* map, VertexAttachment* attachment, size_t verticesLength, SkeletonData* data);
    Animation* readAnimation(Json* map, SkeletonData* data);
    bool resolveLinkedMeshes(SkeletonData* data);
    void setError(const char* message, const char* name);
    void clearLinkedMeshes();

    // What a document names again and again (bones, slots, constraints, skins, events), by name
    // to its position in its list, the first of each name; indexed as it is read, as searching
    // the lists for every reference would take quadratic time.
    using NameIndex = std::unordered_map<std::string, int>;
    static int indexOf(const NameIndex& index, const char* name);
    static void addName(NameIndex& index, const String& name, size_t position);
    BoneData* findBone(SkeletonData* data, const char* name);
    SlotData* findSlot(SkeletonData* data, const char* name);

    AttachmentLoader* _attachmentLoader;
    Vector<LinkedMesh*> _linkedMeshes;
    float _scale = 1;
    bool _ownsLoader = false;
    String _error;
    NameIndex _bones, _slots, _ikConstraints, _transformConstraints, _pathConstraints, _skins, _events;
};

} // namespace spine
