// The runtime hooks: extension, atlas texture loader, attachment loader and the render data of
// attachments.
#include "editor-support/spine-vantor-support/spine-pellum2d.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/PMData.h"
#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine-vantor-support/AttachmentVertices.h"
#include "platform/PMFileUtils.h"

namespace spine {

namespace {

// Carries textures and vertex data from the engine into the runtime's renderer object slots. The
// texture loader stores a retained texture in each atlas page; the attachment loader later follows
// an attachment's atlas region to that page, builds vertices over the texture and puts them in the
// slot where the region was. The getters recognise such a slot by its dispose function. Both
// callbacks are shared by the whole process, and the texture lookup has to be installed before an
// atlas loads its pages.
CustomTextureLoader _customTextureLoader = nullptr;
SpineObjectDisposeCallback _spineObjectDisposeCallback = nullptr;

// Two triangles, 0-1-2 and 2-3-0, share the diagonal from corner 0 to corner 2.
unsigned short quadTriangles[6] = {0, 1, 2, 2, 3, 0};

// A missing region or page gives null, so the attachment still gets vertices, only without a
// texture.
pellum2d::middleware::Texture2D* pageTexture(AtlasRegion* region)
{
    if (!region || !region->page) return nullptr;
    return static_cast<pellum2d::middleware::Texture2D*>(region->page->getRendererObject());
}

// Writes uv pairs into the vertices' texture coordinates, as many as both hold.
void copyUVs(AttachmentVertices* vertices, const Vector<float>& uvs)
{
    Triangles* t = vertices->_triangles;
    size_t pairs = uvs.size() / 2;
    // Eight uv floats make four pairs; taking the smaller count keeps the writes inside the vertex
    // array when the two sizes differ.
    if (pairs > static_cast<size_t>(t->vertCount)) pairs = static_cast<size_t>(t->vertCount);
    const float* src = const_cast<Vector<float>&>(uvs).buffer();
    for (size_t i = 0; i < pairs; ++i) {
        t->verts[i].u = src[i * 2];
        t->verts[i].v = src[i * 2 + 1];
    }
}

} // namespace

void spAtlasPage_setCustomTextureLoader(CustomTextureLoader loader) { _customTextureLoader = loader; }

void setSpineObjectDisposeCallback(SpineObjectDisposeCallback callback) { _spineObjectDisposeCallback = callback; }

void notifySpineObjectDisposed(void* object)
{
    if (_spineObjectDisposeCallback && object) _spineObjectDisposeCallback(object);
}

void deleteAttachmentVertices(void* vertices)
{
    // The cast restores the type, so that the destructor runs; the slot keeps only a void pointer.
    delete static_cast<AttachmentVertices*>(vertices);
}

namespace {

AttachmentVertices* preparedOf(HasRendererObject* holder)
{
    // The dispose function marks what the engine's loader stored; anything else (an atlas region
    // of a linked mesh whose parent never resolved, nothing on a copy) has no render data.
    if (holder->getRendererObjectDispose() != deleteAttachmentVertices) return nullptr;
    return static_cast<AttachmentVertices*>(holder->getRendererObject());
}

} // namespace

AttachmentVertices* getAttachmentVertices(RegionAttachment* region)
{
    return preparedOf(region);
}

AttachmentVertices* getAttachmentVertices(MeshAttachment* mesh)
{
    return preparedOf(mesh);
}

// Tests for the exact type, so an attachment of another kind gives null. The downcast comes first
// because the renderer object is reached through the concrete class.
AttachmentVertices* getAttachmentVertices(Attachment* attachment)
{
    const RTTI& type = attachment->getRTTI();
    if (isExactly(type, RegionAttachment::rtti)) return preparedOf(static_cast<RegionAttachment*>(attachment));
    if (isExactly(type, MeshAttachment::rtti)) return preparedOf(static_cast<MeshAttachment*>(attachment));
    return nullptr;
}

// --- Pellum2dTextureLoader ---------------------------------------------------------------------

Pellum2dTextureLoader::Pellum2dTextureLoader() = default;
Pellum2dTextureLoader::~Pellum2dTextureLoader() = default;

void Pellum2dTextureLoader::load(AtlasPage& page, const String& path)
{
    // Without a lookup or a texture the page keeps its renderer object and size as they were.
    if (!_customTextureLoader) return;
    pellum2d::middleware::Texture2D* texture = _customTextureLoader(path.buffer() ? path.buffer() : "");
    if (!texture) return;
    // This reference belongs to the page and is given back in unload.
    texture->retain();
    const TextureParams params = getTextureParams(page);
    texture->setTexParameters({params.minFilter, params.magFilter, params.wrapS, params.wrapT});
    page.setRendererObject(texture);
    // The page takes its size from the texture actually found, in pixels.
    page.width = texture->getPixelsWide();
    page.height = texture->getPixelsHigh();
}

void Pellum2dTextureLoader::unload(void* texture)
{
    if (texture) static_cast<pellum2d::middleware::Texture2D*>(texture)->release();
}

// --- Pellum2dAtlasAttachmentLoader -------------------------------------------------------------

Pellum2dAtlasAttachmentLoader::Pellum2dAtlasAttachmentLoader(Atlas* atlas) : AtlasAttachmentLoader(atlas) {}
Pellum2dAtlasAttachmentLoader::~Pellum2dAtlasAttachmentLoader() = default;

void Pellum2dAtlasAttachmentLoader::configureAttachment(Attachment* attachment)
{
    if (!attachment) return;
    if (attachment->getRTTI().isExactly(RegionAttachment::rtti)) {
        auto* region = static_cast<RegionAttachment*>(attachment);
        // A second configuration (the data was already prepared) keeps what it has.
        if (region->getRendererObjectDispose() == deleteAttachmentVertices) return;
        // Until the slot is replaced below it still holds the atlas region, so the region must be
        // read first.
        auto* atlasRegion = static_cast<AtlasRegion*>(region->getRendererObject());
        auto* vertices = new AttachmentVertices(pageTexture(atlasRegion), 4, quadTriangles, 6);
        copyUVs(vertices, region->getUVs());
        region->setRendererObject(vertices, deleteAttachmentVertices);
    } else if (attachment->getRTTI().isExactly(MeshAttachment::rtti)) {
        auto* mesh = static_cast<MeshAttachment*>(attachment);
        if (mesh->getRendererObjectDispose() == deleteAttachmentVertices) return;
        auto* atlasRegion = static_cast<AtlasRegion*>(mesh->getRendererObject());
        Vector<unsigned short>& triangles = mesh->getTriangles();
        // The world vertices length counts floats, two to a vertex: a length of 8 gives 4
        // vertices.
        auto* vertices = new AttachmentVertices(pageTexture(atlasRegion),
                                                static_cast<int>(mesh->getWorldVerticesLength() / 2),
                                                triangles.buffer(), static_cast<int>(triangles.size()));
        copyUVs(vertices, mesh->getUVs());
        mesh->setRendererObject(vertices, deleteAttachmentVertices);
    }
}

// --- Pellum2dExtension -------------------------------------------------------------------------

Pellum2dExtension::Pellum2dExtension() = default;
Pellum2dExtension::~Pellum2dExtension() = default;

void Pellum2dExtension::_free(void* mem, const char* file, int line)
{
    // The callback runs while the block is still allocated, so the address cannot already belong
    // to a new object when it is reported.
    if (_spineObjectDisposeCallback && mem) _spineObjectDisposeCallback(mem);
    DefaultSpineExtension::_free(mem, file, line);
}

// Returns a malloc block that the caller takes over, or null with a length of 0 when the path is
// null, the file is empty or unreadable, or its size does not fit the int length. The bytes are
// not null-terminated, so the caller has to go by the length.
char* Pellum2dExtension::_readFile(const String& path, int* length)
{
    *length = 0;
    if (!path.buffer()) return nullptr;
    pellum2d::FileUtils* files = pellum2d::FileUtils::getInstance();
    pellum2d::Data data = files->getDataFromFile(files->fullPathForFilename(path.buffer()));
    if (data.isNull() || data.getSize() <= 0 || data.getSize() > INT_MAX) return nullptr;
    auto size = static_cast<size_t>(data.getSize());
    auto* bytes = static_cast<char*>(::malloc(size));
    if (!bytes) return nullptr;
    memcpy(bytes, data.getBytes(), size);
    *length = static_cast<int>(size);
    return bytes;
}

SpineExtension* getDefaultExtension()
{
    // Each call creates a new extension, and nothing here keeps or deletes it.
    return new Pellum2dExtension();
}

} // namespace spine
