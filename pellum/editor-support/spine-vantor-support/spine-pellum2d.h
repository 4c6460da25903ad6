// Spine in the engine: the skeleton renderer, the animated skeleton, the frame cache and its
// player, the shared skeleton data and the attach utilities draw Spine skeletons into the
// middleware mesh buffers, driven once a frame by the middleware manager from the render flow.
// This header also ties the Spine runtime to the engine: the runtime's allocator reports every
// block it frees (so script objects of freed runtime objects can be dropped), its files are read
// through the file service, atlas pages take their textures from a lookup the script side
// installs, and every region and mesh attachment gets its render data when it loads.
// Everything here runs on the main thread.
#pragma once

#include "spine/spine.h"

namespace pellum2d {
namespace middleware {
class Texture2D;
}
} // namespace pellum2d

namespace spine {

// The page texture lookup of one atlas build: page path -> texture, or null.
using CustomTextureLoader = pellum2d::middleware::Texture2D* (*)(const char* path);
// Hears the address of every block the runtime frees (and of engine singletons that go away).
using SpineObjectDisposeCallback = void (*)(void* object);

// Null clears the lookup.
void spAtlasPage_setCustomTextureLoader(CustomTextureLoader loader);
void setSpineObjectDisposeCallback(SpineObjectDisposeCallback callback);
// Hands an address that stops being valid to the dispose callback, if one is set.
void notifySpineObjectDisposed(void* object);

// The dispose function stored with every AttachmentVertices renderer object.
void deleteAttachmentVertices(void* vertices);

class AttachmentVertices;
// The prepared render data of a region or mesh attachment, or null when it has none (an
// attachment the engine's loader did not configure, or one copied by script).
AttachmentVertices* getAttachmentVertices(Attachment* attachment);
AttachmentVertices* getAttachmentVertices(RegionAttachment* region);
AttachmentVertices* getAttachmentVertices(MeshAttachment* mesh);

// Exact type tests that try the type record's address before its name.
inline bool isExactly(const RTTI& type, const RTTI& expected)
{
    return &type == &expected || type.isExactly(expected);
}

// Gives each atlas page the texture the installed lookup finds for its path, with the page's
// filters and wraps; without a lookup pages get no texture.
class Pellum2dTextureLoader : public TextureLoader {
public:
    Pellum2dTextureLoader();
    ~Pellum2dTextureLoader() override;
    void load(AtlasPage& page, const String& path) override;
    void unload(void* texture) override;
};

// The atlas attachment loader that also prepares the render data of region and mesh attachments.
class Pellum2dAtlasAttachmentLoader : public AtlasAttachmentLoader {
public:
    explicit Pellum2dAtlasAttachmentLoader(Atlas* atlas);
    ~Pellum2dAtlasAttachmentLoader() override;
    void configureAttachment(Attachment* attachment) override;
};

// The runtime's extension in the engine: files through the file service, frees reported.
class Pellum2dExtension : public DefaultSpineExtension {
public:
    Pellum2dExtension();
    ~Pellum2dExtension() override;

    void _free(void* mem, const char* file, int line) override;
    char* _readFile(const String& path, int* length) override;
};

} // namespace spine
