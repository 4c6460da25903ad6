// Creates the attachments the skeleton readers meet; the atlas loader binds region and mesh
// attachments to atlas regions. LinkedMesh records a mesh whose parent is resolved after all
// skins are read.
#pragma once

#include "spine/RTTI.h"
#include "spine/SpineString.h"
#include "spine/Vector.h"

namespace spine {

class Atlas;
class Attachment;
class Skin;
class RegionAttachment;
class MeshAttachment;
class BoundingBoxAttachment;
class PathAttachment;
class PointAttachment;
class ClippingAttachment;

class AttachmentLoader : public SpineObject {
    RTTI_DECL_NOPARENT

public:
    AttachmentLoader();
    ~AttachmentLoader() override;

    // Each returns a new attachment with reference count 0, or null.
    virtual RegionAttachment* newRegionAttachment(Skin& skin, const String& name, const String& path) = 0;
    virtual MeshAttachment* newMeshAttachment(Skin& skin, const String& name, const String& path) = 0;
    virtual BoundingBoxAttachment* newBoundingBoxAttachment(Skin& skin, const String& name) = 0;
    virtual PathAttachment* newPathAttachment(Skin& skin, const String& name) = 0;
    virtual PointAttachment* newPointAttachment(Skin& skin, const String& name) = 0;
    virtual ClippingAttachment* newClippingAttachment(Skin& skin, const String& name) = 0;
    // Called once an attachment's data is complete.
    virtual void configureAttachment(Attachment* attachment) = 0;
};

class AtlasAttachmentLoader : public AttachmentLoader {
    RTTI_DECL

public:
    explicit AtlasAttachmentLoader(Atlas* atlas);

    RegionAttachment* newRegionAttachment(Skin& skin, const String& name, const String& path) override;
    MeshAttachment* newMeshAttachment(Skin& skin, const String& name, const String& path) override;
    BoundingBoxAttachment* newBoundingBoxAttachment(Skin& skin, const String& name) override;
    PathAttachment* newPathAttachment(Skin& skin, const String& name) override;
    PointAttachment* newPointAttachment(Skin& skin, const String& name) override;
    ClippingAttachment* newClippingAttachment(Skin& skin, const String& name) override;
    void configureAttachment(Attachment* attachment) override;

private:
    Atlas* _atlas;
};

class LinkedMesh : public SpineObject {
public:
    LinkedMesh(MeshAttachment* mesh, const String& skin, size_t slotIndex, const String& parent, bool inheritDeform)
        : _mesh(mesh), _skin(skin), _slotIndex(slotIndex), _parent(parent), _inheritDeform(inheritDeform)
    {
    }

    MeshAttachment* _mesh;
    String _skin;
    size_t _slotIndex;
    String _parent;
    bool _inheritDeform;
};

// The readers' pending linked meshes. Each pending record holds a reference on its mesh: a later
// skin entry under the same key replaces the mesh, and must not delete it before the record is
// resolved or dropped.
void addLinkedMesh(Vector<LinkedMesh*>& pending, LinkedMesh* record);
// Whether a skin still holds the record's mesh, that is, whether it is worth resolving.
bool isLinkedMeshStored(LinkedMesh* record);
void dropLinkedMeshes(Vector<LinkedMesh*>& pending);

} // namespace spine
