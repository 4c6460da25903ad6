// The atlas attachment loader.
#include "spine/AttachmentLoader.h"

#include "spine/Atlas.h"
#include "spine/Attachments.h"

namespace spine {

// Creates attachments for the skeleton readers and keeps the list of linked meshes waiting for
// their parents. Region and mesh attachments look up their path in the atlas and take over the
// region's placement; the other kinds need no atlas. The region itself becomes the renderer
// object, so the atlas must outlive its use. A pending record owns one reference on its mesh from
// addLinkedMesh until dropLinkedMeshes.
RTTI_IMPL_NOPARENT(AttachmentLoader)
RTTI_IMPL(AtlasAttachmentLoader, AttachmentLoader)

AttachmentLoader::AttachmentLoader() = default;
AttachmentLoader::~AttachmentLoader() = default;

AtlasAttachmentLoader::AtlasAttachmentLoader(Atlas* atlas) : _atlas(atlas) {}

RegionAttachment* AtlasAttachmentLoader::newRegionAttachment(Skin&, const String& name, const String& path)
{
    AtlasRegion* region = _atlas ? _atlas->findRegion(path) : nullptr;
    // No atlas or no region of that path gives null, so callers must check the result.
    if (!region) return nullptr;
    RegionAttachment* attachment = new (__FILE__, __LINE__) RegionAttachment(name);
    attachment->setRendererObject(region);
    // The corner coordinates are final here, but updateOffset has to run once the reader has set
    // size and placement.
    attachment->setUVs(region->u, region->v, region->u2, region->v2, region->rotate);
    attachment->setRegionOffsetX(region->offsetX);
    attachment->setRegionOffsetY(region->offsetY);
    attachment->setRegionWidth(static_cast<float>(region->width));
    attachment->setRegionHeight(static_cast<float>(region->height));
    attachment->setRegionOriginalWidth(static_cast<float>(region->originalWidth));
    attachment->setRegionOriginalHeight(static_cast<float>(region->originalHeight));
    return attachment;
}

MeshAttachment* AtlasAttachmentLoader::newMeshAttachment(Skin&, const String& name, const String& path)
{
    AtlasRegion* region = _atlas ? _atlas->findRegion(path) : nullptr;
    if (!region) return nullptr;
    MeshAttachment* attachment = new (__FILE__, __LINE__) MeshAttachment(name);
    attachment->setRendererObject(region);
    // Only the region's bounds are stored; the mesh's own coordinates follow from updateUVs once
    // its region UVs are known.
    attachment->setRegionU(region->u);
    attachment->setRegionV(region->v);
    attachment->setRegionU2(region->u2);
    attachment->setRegionV2(region->v2);
    attachment->setRegionRotate(region->rotate);
    attachment->setRegionDegrees(region->degrees);
    attachment->setRegionOffsetX(region->offsetX);
    attachment->setRegionOffsetY(region->offsetY);
    attachment->setRegionWidth(static_cast<float>(region->width));
    attachment->setRegionHeight(static_cast<float>(region->height));
    attachment->setRegionOriginalWidth(static_cast<float>(region->originalWidth));
    attachment->setRegionOriginalHeight(static_cast<float>(region->originalHeight));
    return attachment;
}

BoundingBoxAttachment* AtlasAttachmentLoader::newBoundingBoxAttachment(Skin&, const String& name)
{
    return new (__FILE__, __LINE__) BoundingBoxAttachment(name);
}

PathAttachment* AtlasAttachmentLoader::newPathAttachment(Skin&, const String& name)
{
    return new (__FILE__, __LINE__) PathAttachment(name);
}

PointAttachment* AtlasAttachmentLoader::newPointAttachment(Skin&, const String& name)
{
    return new (__FILE__, __LINE__) PointAttachment(name);
}

ClippingAttachment* AtlasAttachmentLoader::newClippingAttachment(Skin&, const String& name)
{
    return new (__FILE__, __LINE__) ClippingAttachment(name);
}

// Nothing is left to do, as the region was bound at creation.
void AtlasAttachmentLoader::configureAttachment(Attachment*) {}

void addLinkedMesh(Vector<LinkedMesh*>& pending, LinkedMesh* record)
{
    record->_mesh->reference();
    pending.add(record);
}

// One reference is the record's own, so only a count of 2 or more shows another owner.
bool isLinkedMeshStored(LinkedMesh* record) { return record->_mesh->getRefCount() > 1; }

// A mesh stored in a skin goes from 2 to 1 and lives on; one replaced meanwhile goes from 1 to 0
// and is deleted unless something holds it. The mesh is released first because the record carries
// its pointer. Clearing the list makes a second call harmless.
void dropLinkedMeshes(Vector<LinkedMesh*>& pending)
{
    for (size_t i = 0; i < pending.size(); ++i) {
        Attachment::release(pending[i]->_mesh);
        delete pending[i];
    }
    pending.clear();
}

} // namespace spine
