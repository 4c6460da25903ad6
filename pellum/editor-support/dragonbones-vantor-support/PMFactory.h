// The engine's DragonBones factory: a process-wide singleton that builds armatures with engine
// slots and displays over atlases bound to middleware textures, loads DragonBones data and atlas
// descriptions from files, and as a middleware object advances and renders every armature on
// the clock of the one DragonBones core object once per frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor-support/dragonbones/factory/BaseFactory.h"
#include "editor-support/middleware/IMiddleware.h"

namespace dragonBones {

class PMArmatureDisplay;
class PMTextureAtlasData;

class PMFactory : public BaseFactory, public pellum2d::middleware::IMiddleware {
public:
    // The singleton, made on first use.
    static PMFactory* getFactory();
    // Deletes the core object and the singleton. Called by a script inside the core's advance
    // (an event callback), both are gone for scripts at once (getFactory makes a new factory
    // with a new core object) but are deleted when that advance ends.
    static void destroyFactory();
    // Deletes what destroyFactory left for the end of an advance that never came: for the
    // engine's clean-up, when no advance can be running.
    static void destroyRetired();
    // What destroyFactory deletes that scripts may hold: the singleton and the core object's
    // clock (none when no factory exists).
    static std::vector<const void*> destroyedWithFactory();
    static bool isInit() { return _factory != nullptr; }

    PMFactory();
    ~PMFactory() override;

    void update(float dt) override;
    void render(float dt) override;
    std::uint32_t getRenderOrder() const override { return 0; }

    // DragonBones data from a file (".json" text, anything else binary), stored under name; the
    // data already stored under a non-empty name is given back without reading.
    virtual DragonBonesData* loadDragonBonesData(const std::string& filePath, const std::string& name = "",
                                                 float scale = 1.0f);
    // An atlas description file; the atlas's image path gets the file's folder in front.
    virtual TextureAtlasData* loadTextureAtlasData(const std::string& filePath, const std::string& name = "",
                                                   float scale = 1.0f);
    // The armature with its display, or null when no stored data holds the armature.
    virtual PMArmatureDisplay* buildArmatureDisplay(const std::string& armatureName,
                                                    const std::string& dragonBonesName = "",
                                                    const std::string& skinName = "",
                                                    const std::string& textureAtlasName = "") const;
    virtual PMArmatureDisplay* getSoundEventManager() const;

    // A path containing ".dbbin" is read as a binary file; anything else is the JSON text.
    DragonBonesData* parseDragonBonesDataByPath(const std::string& filePath, const std::string& name = "",
                                                float scale = 1.0f);
    // Erases (and by default returns to their pools) the data whose stored names contain uuid.
    void removeDragonBonesDataByUUID(const std::string& uuid, bool disposeData = true);
    // Among the atlases stored under name, the first bound to a texture of that script index.
    PMTextureAtlasData* getTextureAtlasDataByIndex(const std::string& name, int textureIndex) const;
    void removeTextureAtlasDataByIndex(const std::string& name, int textureIndex);

    // Only armatures on the core object's clock advance and render.
    void add(Armature* armature);
    void remove(Armature* armature);
    // Nothing advances or renders any more.
    void stopSchedule();

    DragonBones* getDragonBones() const { return _dragonBones; }
    static WorldClock* getClock();
    static void setTimeScale(float scale);
    static float getTimeScale();

protected:
    TextureAtlasData* _buildTextureAtlasData(TextureAtlasData* textureAtlasData, void* textureAtlas) const override;
    Armature* _buildArmature(const BuildArmaturePackage& dataPackage) const override;
    Slot* _buildSlot(const BuildArmaturePackage& dataPackage, SlotData* slotData, Armature* armature) const override;
    // Data can show an armature inside itself, directly or through others: such a child is not
    // built, nor any beyond PMSlot::kMaxNesting levels or past kMaxChildArmatures in one build.
    Armature* _buildChildArmature(const BuildArmaturePackage* dataPackage, Slot* slot,
                                  DisplayData* displayData) const override;

private:
    static constexpr int kMaxChildArmatures = 1024;

    // Deletes a factory and a core object destroyFactory took from the statics.
    static void deleteFactoryAndCore(PMFactory* factory, DragonBones* core);

    std::string _prevPath;
    // Child armatures being built now, one inside another, and how many more one build may make.
    mutable int _childDepth = 0;
    mutable int _childBudget = kMaxChildArmatures;
    mutable bool _childrenRefused = false;

    static PMFactory* _factory;
    static DragonBones* _dragonBonesInstance;
    // The factory the middleware manager drives, or null.
    static PMFactory* _scheduled;
};

} // namespace dragonBones
