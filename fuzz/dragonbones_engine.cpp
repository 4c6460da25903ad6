// Fuzz target: DragonBones data (JSON or binary) drawn by the engine: every armature is built
// by the engine factory over an atlas of its own display names (or the data's own atlases),
// and each of its animations recorded for a few frames by a frame cache, which builds each
// slot's geometry from the data's value arrays and lays it out in draw segments. Checks what the
// displays rely on: every index of a slot addresses one of its vertices, counts stay within the
// arrays, and a segment's indices stay within its vertices.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "editor-support/dragonbones-vantor-support/ArmatureCache.h"
#include "editor-support/dragonbones-vantor-support/PMArmatureDisplay.h"
#include "editor-support/dragonbones-vantor-support/PMFactory.h"
#include "editor-support/dragonbones-vantor-support/PMSlot.h"
#include "editor-support/dragonbones-vantor-support/PMTextureAtlasData.h"
#include "editor-support/dragonbones/DragonBonesHeaders.h"
#include "editor-support/middleware/Texture2D.h"
#include "renderer/gfx/PMTexture2D.h"

namespace {

using namespace dragonBones;

// A 64 x 64 middleware texture over a renderer texture that never reaches GL: segments only
// need one to tell textures apart. Kept for the whole run.
pellum2d::middleware::Texture2D* texture()
{
    static pellum2d::middleware::Texture2D* shared = [] {
        auto* middleware = new pellum2d::middleware::Texture2D();
        middleware->setNativeTexture(new pellum2d::renderer::Texture2D());
        middleware->setPixelsWide(64);
        middleware->setPixelsHigh(64);
        return middleware;
    }();
    return shared;
}

// An atlas with one region for every image and mesh the data names, some of them rotated, for
// data that brings no atlas of its own.
void addAtlasOfDisplayNames(PMFactory* factory, DragonBonesData* data)
{
    auto* atlas = BaseObject::borrowObject<PMTextureAtlasData>();
    unsigned n = 0;
    for (const auto& armature : data->armatures) {
        for (const auto& skin : armature.second->skins) {
            for (const auto& slot : skin.second->displays) {
                for (const DisplayData* display : slot.second) {
                    if (display == nullptr || atlas->getTexture(display->path) != nullptr) continue;
                    TextureData* region = atlas->createTexture();
                    region->name = display->path;
                    region->rotated = n % 3 == 1;
                    region->region.x = static_cast<float>(n % 4 * 16);
                    region->region.y = static_cast<float>(n / 4 % 4 * 16);
                    region->region.width = region->region.height = 16;
                    atlas->addTexture(region);
                    ++n;
                }
            }
        }
    }
    factory->addTextureAtlasData(atlas, "fuzz");
}

void check(bool promise)
{
    if (!promise) abort();
}

void checkSlots(Armature* armature, int depth)
{
    for (Slot* each : armature->getSlots()) {
        PMSlot* slot = PMSlot::from(each);
        check(slot != nullptr);
        slot->updateWorldMatrix();
        const Triangles& t = slot->triangles;
        check(t.vertCount >= 0 && static_cast<unsigned>(t.vertCount) <= slot->vertCapacity());
        check(t.indexCount >= 0 && static_cast<unsigned>(t.indexCount) <= slot->indexCapacity());
        for (int i = 0; i < t.indexCount; ++i) check(t.indices[i] < t.vertCount);
        if (slot->getChildArmature() != nullptr && depth < PMSlot::kMaxNesting) checkSlots(slot->getChildArmature(), depth + 1);
    }
}

void checkFrame(const ArmatureCache::FrameData* frame)
{
    std::size_t vertexFloats = 0, indices = 0;
    const auto* words = reinterpret_cast<const std::uint16_t*>(frame->ib.getBuffer());
    for (const ArmatureCache::SegmentData* segment : frame->getSegments()) {
        const std::size_t vertices = segment->vertexFloatCount / 5;
        check(vertices <= 65535);
        check((indices + segment->indexCount) * 2 <= frame->ib.getCurPos());
        for (std::size_t i = 0; i < segment->indexCount; ++i) check(words[indices + i] < vertices);
        vertexFloats += segment->vertexFloatCount;
        indices += segment->indexCount;
    }
    check(vertexFloats * 4 == frame->vb.getCurPos());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PMFactory* factory = PMFactory::getFactory();
    DragonBonesData* parsed = factory->parseDragonBonesData(reinterpret_cast<const char*>(data), size, "fuzz", 1.0f);
    if (parsed != nullptr) {
        if (factory->getTextureAtlasData("fuzz") == nullptr) addAtlasOfDisplayNames(factory, parsed);
        for (TextureAtlasData* atlas : *factory->getTextureAtlasData("fuzz")) {
            if (atlas->getClassTypeIndex() == PMTextureAtlasData::getTypeIndex()) {
                static_cast<PMTextureAtlasData*>(atlas)->setRenderTexture(texture());
            }
        }
        for (const std::string& name : parsed->armatureNames) {
            auto* cache = new ArmatureCache(name, "fuzz", "fuzz");
            PMArmatureDisplay* display = cache->getArmatureDisplay();
            Armature* armature = display != nullptr ? display->getArmature() : nullptr;
            if (armature != nullptr) {
                checkSlots(armature, 0);
                for (const std::string& animation : armature->getAnimation()->getAnimationNames()) {
                    ArmatureCache::AnimationData* recording = cache->buildAnimationData(animation);
                    if (recording == nullptr) continue;
                    cache->updateToFrame(animation, 6);
                    for (std::size_t i = 0; i < recording->getFrameCount(); ++i) checkFrame(recording->getFrameData(i));
                    checkSlots(armature, 0);
                }
            }
            cache->release();
        }
    }
    // Everything goes back as the script engine's teardown gives it back.
    PMFactory::destroyFactory();
    DragonBones::checkInPool = false;
    const std::vector<BaseObject*> objects = BaseObject::getAllObjects();
    for (BaseObject* object : objects) {
        if (object != nullptr && !object->isInPool()) object->returnToPool();
    }
    BaseObject::clearPool(0);
    DragonBones::checkInPool = true;
    return 0;
}
