// Registry and builder of the DragonBones runtime: parsed data and texture atlases by name,
// armatures built from them, and replacement of displays, skins and animations.
#pragma once

#include "../core/DragonBones.h"
#include "../parser/BinaryDataParser.h"
#include "../parser/JSONDataParser.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace dragonBones {

class Armature;
class ArmatureData;
class DisplayData;
class DragonBonesData;
class SkinData;
class Slot;
class SlotData;
class TextureAtlasData;
class TextureData;
class WorldClock;

class BuildArmaturePackage {
public:
    std::string dataName;
    std::string textureAtlasName;
    DragonBonesData* data = nullptr;
    ArmatureData* armature = nullptr;
    SkinData* skin = nullptr;
};

class BaseFactory {
public:
    using DisplayPair = std::pair<void*, DisplayType>;

    bool autoSearch = false;

    explicit BaseFactory(DragonBones* dragonBones = nullptr);
    virtual ~BaseFactory();

    // Every factory alive, in the order they were made.
    static const std::vector<BaseFactory*>& getLiveFactories();

    // Parses `length` bytes of DragonBones data, JSON or binary ("DBDT"), and stores the result
    // under `name`. Every caller (scripts, the engine factory, file loading) comes this way: the
    // bytes need no terminating NUL and are never read past `length`. The caller keeps them:
    // binary data, which the result reads in place, is first copied into a block of its own.
    virtual DragonBonesData* parseDragonBonesData(const char* rawData, std::size_t length,
                                                  const std::string& name = "", float scale = 1.0f);
    // JSON text up to its terminating NUL; binary data, which may hold NULs, is refused here.
    DragonBonesData* parseDragonBonesData(const char* rawData, const std::string& name = "", float scale = 1.0f);
    virtual TextureAtlasData* parseTextureAtlasData(const char* rawData, void* textureAtlas,
                                                    const std::string& name = "", float scale = 1.0f);
    virtual void addDragonBonesData(DragonBonesData* data, const std::string& name = "");
    // With disposeData, data that live armatures use goes back to its pool when the last of
    // them goes, and data still stored under another name is not returned (Holders).
    virtual void removeDragonBonesData(const std::string& name, bool disposeData = true);
    virtual void addTextureAtlasData(TextureAtlasData* data, const std::string& name = "");
    // With disposeData, atlases are returned as data is by removeDragonBonesData.
    virtual void removeTextureAtlasData(const std::string& name, bool disposeData = true);
    virtual ArmatureData* getArmatureData(const std::string& name, const std::string& dragonBonesName = "") const;
    virtual void clear(bool disposeData = true);
    virtual Armature* buildArmature(const std::string& armatureName, const std::string& dragonBonesName = "",
                                    const std::string& skinName = "", const std::string& textureAtlasName = "") const;
    virtual void replaceDisplay(Slot* slot, DisplayData* displayData, int displayIndex = -1) const;
    virtual bool replaceSlotDisplay(const std::string& dragonBonesName, const std::string& armatureName,
                                    const std::string& slotName, const std::string& displayName, Slot* slot,
                                    int displayIndex = -1) const;
    virtual bool replaceSlotDisplayList(const std::string& dragonBonesName, const std::string& armatureName,
                                        const std::string& slotName, Slot* slot) const;
    virtual bool replaceSkin(Armature* armature, SkinData* skin, bool isOverride = false,
                             const std::vector<std::string>& exclude = {}) const;
    virtual bool replaceAnimation(Armature* armature, ArmatureData* armatureData, bool isOverride = true) const;

    DragonBonesData* getDragonBonesData(const std::string& name) const
    {
        const auto it = _dragonBonesDataMap.find(name);
        return it != _dragonBonesDataMap.end() ? it->second : nullptr;
    }
    const std::vector<TextureAtlasData*>* getTextureAtlasData(const std::string& name) const
    {
        const auto it = _textureAtlasDataMap.find(name);
        return it != _textureAtlasDataMap.end() ? &it->second : nullptr;
    }
    WorldClock* getClock() const;
    // Whether the factory stores the data or atlas under some name.
    bool _stores(const BaseObject* object) const;
    // The core object is gone: the factory forgets it.
    void _forgetCore(const DragonBones* core)
    {
        if (_dragonBones == core) _dragonBones = nullptr;
    }
    bool changeSkin(Armature* armature, SkinData* skin, const std::vector<std::string>& exclude = {}) const
    {
        return replaceSkin(armature, skin, false, exclude);
    }

protected:
    static JSONDataParser _jsonParser;
    static BinaryDataParser _binaryParser;

    virtual bool _isSupportMesh() const { return true; }
    virtual TextureData* _getTextureData(const std::string& textureAtlasName, const std::string& textureName) const;
    virtual bool _fillBuildArmaturePackage(BuildArmaturePackage& dataPackage, const std::string& dragonBonesName,
                                           const std::string& armatureName, const std::string& skinName,
                                           const std::string& textureAtlasName) const;
    virtual void _buildBones(const BuildArmaturePackage& dataPackage, Armature* armature) const;
    virtual void _buildSlots(const BuildArmaturePackage& dataPackage, Armature* armature) const;
    virtual Armature* _buildChildArmature(const BuildArmaturePackage* dataPackage, Slot* slot,
                                          DisplayData* displayData) const;
    virtual DisplayPair _getSlotDisplay(const BuildArmaturePackage* dataPackage, DisplayData* displayData,
                                        DisplayData* rawDisplayData, Slot* slot) const;
    virtual TextureAtlasData* _buildTextureAtlasData(TextureAtlasData* textureAtlasData, void* textureAtlas) const = 0;
    virtual Armature* _buildArmature(const BuildArmaturePackage& dataPackage) const = 0;
    virtual Slot* _buildSlot(const BuildArmaturePackage& dataPackage, SlotData* slotData, Armature* armature) const = 0;

    std::map<std::string, DragonBonesData*> _dragonBonesDataMap;
    std::map<std::string, std::vector<TextureAtlasData*>> _textureAtlasDataMap;
    DragonBones* _dragonBones = nullptr;
    DataParser* _dataParser = nullptr;

private:
    DragonBonesData* _collectAtlases(DragonBonesData* data, DataParser* parser, const std::string& name);
};

} // namespace dragonBones
