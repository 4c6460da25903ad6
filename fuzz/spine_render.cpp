// Fuzz target: skeleton JSON through the engine's attachment loader (the render data every region
// and mesh gets at load), registered as a shared asset, then every skin and animation recorded by
// the frame cache (the renderer's geometry, colours, clipping and segments without the GPU) and
// the bounds computed: what the engine does with skeleton data a hot update delivered.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine-vantor-support/SkeletonCache.h"
#include "editor-support/spine-vantor-support/SkeletonDataMgr.h"
#include "editor-support/spine-vantor-support/spine-pellum2d.h"
#include "renderer/gfx/PMTexture2D.h"

namespace {

// The regions the seeds' skeletons name, on one page.
const char* atlasText()
{
    return "\npage.png\nsize: 256,128\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
           "red\n  rotate: false\n  xy: 0, 0\n  size: 16, 16\n  orig: 16, 16\n  offset: 0, 0\n  index: -1\n"
           "green\n  rotate: false\n  xy: 16, 0\n  size: 16, 16\n  orig: 16, 16\n  offset: 0, 0\n  index: -1\n"
           "blue\n  rotate: false\n  xy: 32, 0\n  size: 16, 16\n  orig: 16, 16\n  offset: 0, 0\n  index: -1\n"
           "white\n  rotate: false\n  xy: 48, 0\n  size: 16, 16\n  orig: 16, 16\n  offset: 0, 0\n  index: -1\n"
           "head\n  rotate: false\n  xy: 2, 20\n  size: 64, 32\n  orig: 70, 40\n  offset: 3, 4\n  index: -1\n"
           "arm\n  rotate: true\n  xy: 68, 20\n  size: 20, 40\n  orig: 20, 40\n  offset: 0, 0\n  index: -1\n"
           "panel\n  rotate: 270\n  xy: 110, 20\n  size: 30, 30\n  orig: 30, 30\n  offset: 0, 0\n  index: -1\n"
           "body\n  rotate: false\n  xy: 150, 0\n  size: 6, 6\n  orig: 6, 6\n  offset: 0, 0\n  index: -1\n"
           "limb\n  rotate: false\n  xy: 160, 0\n  size: 6, 6\n  orig: 6, 6\n  offset: 0, 0\n  index: -1\n"
           "eye\n  rotate: false\n  xy: 170, 0\n  size: 6, 6\n  orig: 6, 6\n  offset: 0, 0\n  index: -1\n";
}

pellum2d::middleware::Texture2D* page = nullptr;
pellum2d::middleware::Texture2D* lookup(const char*) { return page; }
spine::Pellum2dTextureLoader textureLoader;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!page) {
        // A texture object the GPU never sees: the frame cache only reads its identity.
        page = new pellum2d::middleware::Texture2D();
        page->setNativeTexture(new pellum2d::renderer::Texture2D());
        page->setPixelsWide(256);
        page->setPixelsHigh(128);
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    spine::spAtlasPage_setCustomTextureLoader(lookup);
    auto* atlas = new spine::Atlas(atlasText(), static_cast<int>(strlen(atlasText())), "", &textureLoader, true);
    spine::spAtlasPage_setCustomTextureLoader(nullptr);
    auto* loader = new spine::Pellum2dAtlasAttachmentLoader(atlas);
    spine::SkeletonData* skeletonData = nullptr;
    {
        spine::SkeletonJson json(loader);
        skeletonData = json.readSkeletonData(text.c_str());
    }
    if (!skeletonData) {
        delete atlas;
        delete loader;
        return 0;
    }
    spine::SkeletonDataMgr::getInstance()->setSkeletonData("fuzz", skeletonData, atlas, loader, {1});
    {
        auto* cache = new spine::SkeletonCache();
        cache->initWithUUID("fuzz");
        const size_t skins = skeletonData->getSkins().size();
        for (size_t s = 0; s <= skins && s < 4; ++s) {
            if (s < skins) {
                const char* name = skeletonData->getSkins()[s]->getName().buffer();
                cache->setSkin(name ? name : "");
            }
            (void)cache->getBoundingBox();
            cache->resetAllAnimationData();
            for (size_t a = 0; a < skeletonData->getAnimations().size() && a < 8; ++a) {
                const char* name = skeletonData->getAnimations()[a]->getName().buffer();
                const std::string animation = name ? name : "";
                if (cache->buildAnimationData(animation)) cache->updateToFrame(animation, 12);
            }
        }
        cache->release();
    }
    spine::SkeletonDataMgr::getInstance()->releaseByUUID("fuzz");
    return 0;
}
