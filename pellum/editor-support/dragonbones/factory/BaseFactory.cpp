// Storing parsed data and atlases, building armatures and replacing their parts.
#include "BaseFactory.h"

#include "../animation/Animation.h"
#include "../animation/WorldClock.h"
#include "../armature/Armature.h"
#include "../armature/Bone.h"
#include "../armature/Slot.h"
#include "../model/AnimationData.h"
#include "../model/ArmatureData.h"
#include "../model/DisplayData.h"
#include "Holders.h"

#include "base/PMLog.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace dragonBones {

// Stores parsed skeleton data and atlases in two maps by name and builds armatures from them.
// buildArmature first resolves the names into a BuildArmaturePackage, then creates bones,
// constraints and slots from it. _getSlotDisplay makes the display for a slot and calls back into
// buildArmature for a nested armature, so building is recursive. The replace methods send new
// displays through the same step on an armature that is already built. Data taken out of the maps
// for disposal goes to Holders, because living armatures may still be using it.
JSONDataParser BaseFactory::_jsonParser;
// Both parsers are static and so shared by every factory. _collectAtlases asks the parser for the
// atlases of the parse just done, so no other parse may come between the two.
BinaryDataParser BaseFactory::_binaryParser;

namespace {

// A function-local static is constructed on first use, so a factory that is itself a static object
// can register whatever the initialization order of the source files. It also outlives such a
// factory, whose destructor still needs it.
std::vector<BaseFactory*>& liveFactories()
{
    static std::vector<BaseFactory*> factories;
    return factories;
}

} // namespace

BaseFactory::BaseFactory(DragonBones* dragonBones) : _dragonBones(dragonBones), _dataParser(&_jsonParser)
{
    liveFactories().push_back(this);
}

BaseFactory::~BaseFactory()
{
    auto& factories = liveFactories();
    // Unregistered before clear, so that code walking the live factories while data is being
    // disposed of does not meet one that is half destroyed.
    factories.erase(std::remove(factories.begin(), factories.end(), this), factories.end());
    clear(true);
    _dragonBones = nullptr;
    _dataParser = nullptr;
}

const std::vector<BaseFactory*>& BaseFactory::getLiveFactories() { return liveFactories(); }

// Compares addresses only and does not read the object. Both maps are walked from end to end, so
// the cost grows with the number of stored entries.
bool BaseFactory::_stores(const BaseObject* object) const
{
    for (const auto& pair : _dragonBonesDataMap) {
        if (pair.second == object) return true;
    }
    for (const auto& pair : _textureAtlasDataMap) {
        for (const auto* atlas : pair.second) {
            if (atlas == object) return true;
        }
    }
    return false;
}

WorldClock* BaseFactory::getClock() const
{
    return _dragonBones != nullptr ? _dragonBones->getClock() : nullptr;
}

// Passing null raw data asks the parser for the next atlas that came with the last parse, until it
// returns false. Each try needs an atlas to fill, so one is left over at the end: with two
// embedded atlases three are borrowed, two are stored and the third goes back to its pool.
DragonBonesData* BaseFactory::_collectAtlases(DragonBonesData* data, DataParser* parser, const std::string& name)
{
    auto* textureAtlasData = _buildTextureAtlasData(nullptr, nullptr);
    while (textureAtlasData != nullptr && parser->parseTextureAtlasData(nullptr, textureAtlasData, 1.0f)) {
        addTextureAtlasData(textureAtlasData, name);
        textureAtlasData = _buildTextureAtlasData(nullptr, nullptr);
    }
    if (textureAtlasData != nullptr) textureAtlasData->returnToPool();
    if (data != nullptr) addDragonBonesData(data, name);
    return data;
}

DragonBonesData* BaseFactory::parseDragonBonesData(const char* rawData, const std::string& name, float scale)
{
    if (rawData == nullptr) return nullptr;
    // This overload measures the data with strlen, which would stop at the first zero byte of a
    // binary block, so binary data is refused here and must come with its length.
    if (std::strncmp(rawData, "DBDT", 4) == 0) {
        pellum2d::log("BaseFactory::parseDragonBonesData: binary data needs its length");
        return nullptr;
    }
    return parseDragonBonesData(rawData, std::strlen(rawData), name, scale);
}

DragonBonesData* BaseFactory::parseDragonBonesData(const char* rawData, std::size_t length, const std::string& name,
                                                   float scale)
{
    if (rawData == nullptr || _dataParser == nullptr) return nullptr;
    // The length is tested first so that memcmp does not read past a buffer shorter than four
    // bytes. Such a buffer, like any data without the binary mark, goes to _dataParser.
    if (length < 4 || std::memcmp(rawData, "DBDT", 4) != 0) {
        return _collectAtlases(_dataParser->parseDragonBonesData(rawData, length, scale), _dataParser, name);
    }
    // The binary reader keeps the block it accepts; it gets a copy, so that the caller's bytes
    // (a script's string, a file buffer) stay the caller's.
    char* block = new (std::nothrow) char[length];
    if (block == nullptr) return nullptr;
    std::memcpy(block, rawData, length);
    auto* data = _binaryParser.parseDragonBonesData(block, length, scale);
    // The block belongs to the data only if arrayBlock points at it. When parsing fails, or the
    // returned data does not hold this block, nobody else will free it, so it is freed here.
    if (data == nullptr || data->arrayBlock != block) delete[] block;
    return _collectAtlases(data, &_binaryParser, name);
}

TextureAtlasData* BaseFactory::parseTextureAtlasData(const char* rawData, void* textureAtlas, const std::string& name,
                                                     float scale)
{
    if (_dataParser == nullptr) return nullptr;
    auto* textureAtlasData = _buildTextureAtlasData(nullptr, nullptr);
    if (textureAtlasData == nullptr) return nullptr;
    _dataParser->parseTextureAtlasData(rawData, textureAtlasData, scale);
    // The first call, with two nulls, supplied an empty atlas for the parser to fill. This second
    // call joins the filled atlas to the caller's texture, so it has to follow the parse.
    _buildTextureAtlasData(textureAtlasData, textureAtlas);
    addTextureAtlasData(textureAtlasData, name);
    return textureAtlasData;
}

void BaseFactory::addDragonBonesData(DragonBonesData* data, const std::string& name)
{
    if (data == nullptr) {
        pellum2d::log("BaseFactory::addDragonBonesData: no data given");
        return;
    }
    const auto& key = name.empty() ? data->name : name;
    // The first data stored under a key keeps it. To put other data under the same name, call
    // removeDragonBonesData first.
    if (_dragonBonesDataMap.count(key) != 0) return;
    _dragonBonesDataMap[key] = data;
    // Stored again, it is no longer to be returned when its last armature goes.
    Holders::forget(data);
}

void BaseFactory::removeDragonBonesData(const std::string& name, bool disposeData)
{
    const auto it = _dragonBonesDataMap.find(name);
    if (it == _dragonBonesDataMap.end()) return;
    DragonBonesData* data = it->second;
    // Taken out of the map before disposal, so that _stores no longer reports it as held here.
    // With disposeData false only the entry goes and the object itself is left alone.
    _dragonBonesDataMap.erase(it);
    if (disposeData) Holders::dispose(data, name);
}

void BaseFactory::addTextureAtlasData(TextureAtlasData* data, const std::string& name)
{
    if (data == nullptr) {
        pellum2d::log("BaseFactory::addTextureAtlasData: no atlas given");
        return;
    }
    const auto& key = name.empty() ? data->name : name;
    // One name may hold several atlases, for skeletons whose textures are spread over more than
    // one image. They are searched in the order they were added, and adding the same atlas twice
    // keeps one entry.
    auto& list = _textureAtlasDataMap[key];
    if (std::find(list.begin(), list.end(), data) == list.end()) list.push_back(data);
    Holders::forget(data);
}

void BaseFactory::removeTextureAtlasData(const std::string& name, bool disposeData)
{
    const auto it = _textureAtlasDataMap.find(name);
    if (it == _textureAtlasDataMap.end()) return;
    // The list is moved out because erasing the entry destroys the vector stored in it, while the
    // atlases are still to be disposed of.
    const std::vector<TextureAtlasData*> atlases = std::move(it->second);
    _textureAtlasDataMap.erase(it);
    if (disposeData) {
        for (auto* atlas : atlases) Holders::dispose(atlas, name);
    }
}

// Finds the armature by the same rules as buildArmature, so both settle on the same data for the
// same pair of names.
ArmatureData* BaseFactory::getArmatureData(const std::string& name, const std::string& dragonBonesName) const
{
    BuildArmaturePackage dataPackage;
    if (!_fillBuildArmaturePackage(dataPackage, dragonBonesName, name, "", "")) return nullptr;
    return dataPackage.armature;
}

void BaseFactory::clear(bool disposeData)
{
    // The maps are emptied first: what they held is then stored nowhere here.
    const auto dataMap = std::move(_dragonBonesDataMap);
    const auto atlasMap = std::move(_textureAtlasDataMap);
    // A moved-from map is only promised to be valid, not empty, so both are cleared explicitly.
    _dragonBonesDataMap.clear();
    _textureAtlasDataMap.clear();
    if (!disposeData) return;
    for (const auto& pair : dataMap) Holders::dispose(pair.second, pair.first);
    for (const auto& pair : atlasMap) {
        for (auto* atlas : pair.second) Holders::dispose(atlas, pair.first);
    }
}

TextureData* BaseFactory::_getTextureData(const std::string& textureAtlasName, const std::string& textureName) const
{
    const auto it = _textureAtlasDataMap.find(textureAtlasName);
    if (it != _textureAtlasDataMap.end()) {
        for (auto* atlas : it->second) {
            auto* texture = atlas->getTexture(textureName);
            if (texture != nullptr) return texture;
        }
    }
    // The named atlases come first. The wider search needs autoSearch on the factory and on the
    // atlas as well, and takes the first match in key order, so a texture name used in two atlases
    // resolves to the one whose key sorts first.
    if (autoSearch) {
        for (const auto& pair : _textureAtlasDataMap) {
            for (auto* atlas : pair.second) {
                if (!atlas->autoSearch) continue;
                auto* texture = atlas->getTexture(textureName);
                if (texture != nullptr) return texture;
            }
        }
    }
    return nullptr;
}

// Turns names into pointers for the build steps. On failure it returns false with the package
// untouched; on success data and armature are set, while skin can still be null if the armature
// has no default skin.
bool BaseFactory::_fillBuildArmaturePackage(BuildArmaturePackage& dataPackage, const std::string& dragonBonesName,
                                            const std::string& armatureName, const std::string& skinName,
                                            const std::string& textureAtlasName) const
{
    DragonBonesData* dragonBonesData = nullptr;
    ArmatureData* armatureData = nullptr;
    std::string dataName = dragonBonesName;
    if (!dragonBonesName.empty()) {
        dragonBonesData = getDragonBonesData(dragonBonesName);
        if (dragonBonesData != nullptr) armatureData = dragonBonesData->getArmature(armatureName);
    }
    // With an empty data name every stored set is a candidate. With a name given, the others are
    // tried only if the armature was not found under it, the factory has autoSearch on and the
    // candidate has it on too.
    if (armatureData == nullptr && (dragonBonesName.empty() || autoSearch)) {
        for (const auto& pair : _dragonBonesDataMap) {
            if (!dragonBonesName.empty() && !pair.second->autoSearch) continue;
            armatureData = pair.second->getArmature(armatureName);
            if (armatureData != nullptr) {
                dragonBonesData = pair.second;
                // The key under which the armature was really found replaces the requested name,
                // since nested armatures and textures are later looked up by it.
                dataName = pair.first;
                break;
            }
        }
    }
    if (armatureData == nullptr) return false;

    dataPackage.dataName = dataName;
    dataPackage.textureAtlasName = textureAtlasName;
    dataPackage.data = dragonBonesData;
    dataPackage.armature = armatureData;
    dataPackage.skin = nullptr;
    if (!skinName.empty()) {
        dataPackage.skin = armatureData->getSkin(skinName);
        // A skin name that the armature does not have is tried as the name of another armature,
        // whose default skin is then borrowed. This lets one character wear the parts of another
        // whose slots have the same names.
        if (dataPackage.skin == nullptr && autoSearch) {
            for (const auto& pair : _dragonBonesDataMap) {
                auto* skinArmature = pair.second->getArmature(skinName);
                if (skinArmature != nullptr) {
                    dataPackage.skin = skinArmature->defaultSkin;
                    break;
                }
            }
        }
    }
    if (dataPackage.skin == nullptr) dataPackage.skin = armatureData->defaultSkin;
    return true;
}

void BaseFactory::_buildBones(const BuildArmaturePackage& dataPackage, Armature* armature) const
{
    for (auto* boneData : dataPackage.armature->sortedBones) {
        auto* bone = BaseObject::borrowObject<Bone>();
        if (bone == nullptr) continue;
        bone->init(boneData, armature);
        // A bone that still has no data after init was not taken on by the armature, so it goes
        // back to its pool. The constraints below are checked in the same way.
        if (bone->getBoneData() == nullptr) bone->returnToPool();
    }
    // Constraints follow the bones because an IK constraint acts on bones of this armature, which
    // must exist by then.
    for (auto& pair : dataPackage.armature->constraints) {
        auto* constraint = BaseObject::borrowObject<IKConstraint>();
        if (constraint == nullptr) continue;
        constraint->init(pair.second, armature);
        if (constraint->_constraintData == nullptr) {
            constraint->returnToPool();
            continue;
        }
        armature->_addConstraint(constraint);
    }
}

void BaseFactory::_buildSlots(const BuildArmaturePackage& dataPackage, Armature* armature) const
{
    auto* currentSkin = dataPackage.skin;
    auto* defaultSkin = dataPackage.armature->defaultSkin;
    if (currentSkin == nullptr || defaultSkin == nullptr) return;

    // The default skin is laid down first and the chosen skin replaces whole lists by slot name.
    // If the default has head and hand and the chosen skin only hand, head comes from the default
    // and hand from the chosen one. The map points into the skins and copies no list.
    std::map<std::string, std::vector<DisplayData*>*> skinSlots;
    for (auto& pair : defaultSkin->displays) skinSlots[pair.first] = &pair.second;
    if (currentSkin != defaultSkin) {
        for (auto& pair : currentSkin->displays) skinSlots[pair.first] = &pair.second;
    }

    for (auto* slotData : dataPackage.armature->sortedSlots) {
        const auto it = skinSlots.find(slotData->name);
        auto* displayDatas = it != skinSlots.end() ? it->second : nullptr;
        auto* slot = _buildSlot(dataPackage, slotData, armature);
        if (slot == nullptr) continue;
        slot->setRawDisplayDatas(displayDatas);
        if (displayDatas != nullptr) {
            std::vector<DisplayPair> displayList;
            for (auto* displayData : *displayDatas) {
                // A null entry still takes a place in the list, so that display indices keep
                // matching the raw display data.
                if (displayData != nullptr) displayList.push_back(_getSlotDisplay(&dataPackage, displayData, nullptr, slot));
                else displayList.emplace_back(nullptr, DisplayType::Image);
            }
            slot->_setDisplayList(displayList);
        }
        // Set after the list, because the index selects an entry from it.
        slot->_setDisplayIndex(slotData->displayIndex, true);
    }
}

Armature* BaseFactory::_buildChildArmature(const BuildArmaturePackage* dataPackage, Slot* slot,
                                           DisplayData* displayData) const
{
    // The child is looked up by its path in the data set of its parent, with its own default skin.
    // The atlas name is passed on, so an atlas chosen for the outer armature also dresses the
    // nested ones.
    return buildArmature(displayData->path, dataPackage != nullptr ? dataPackage->dataName : "", "",
                         dataPackage != nullptr ? dataPackage->textureAtlasName : "");
}

// Returns the pointer for the slot's display list together with the type that tells what it points
// to. The package is null when a replace method calls, and the data name must then be worked out
// from the display data itself.
BaseFactory::DisplayPair BaseFactory::_getSlotDisplay(const BuildArmaturePackage* dataPackage, DisplayData* displayData,
                                                      DisplayData* rawDisplayData, Slot* slot) const
{
    std::string dataName;
    if (dataPackage != nullptr) {
        dataName = dataPackage->dataName;
    } else if (displayData->parent != nullptr && displayData->parent->parent != nullptr &&
               displayData->parent->parent->parent != nullptr) {
        auto* data = displayData->parent->parent->parent;
        dataName = data->name;
        // Data may be stored under a name other than its own, and textures are searched by the map
        // key, so the key is preferred where this data is found.
        for (const auto& pair : _dragonBonesDataMap) {
            if (pair.second == data) {
                dataName = pair.first;
                break;
            }
        }
    }

    const auto findTexture = [&]() -> TextureData* {
        TextureData* texture = nullptr;
        if (dataPackage != nullptr && !dataPackage->textureAtlasName.empty()) {
            texture = _getTextureData(dataPackage->textureAtlasName, displayData->path);
        }
        // An atlas named by the caller has priority; a texture missing there is looked for under
        // the data's own name.
        if (texture == nullptr) texture = _getTextureData(dataName, displayData->path);
        return texture;
    };

    switch (displayData->type) {
    case DisplayType::Image: {
        auto* image = static_cast<ImageDisplayData*>(displayData);
        // The texture is written to the display data, which armatures built from the same data
        // share. When none is found, the one set earlier stays.
        if (auto* texture = findTexture()) image->texture = texture;
        return {slot->getRawDisplay(), DisplayType::Image};
    }
    case DisplayType::Mesh: {
        auto* mesh = static_cast<MeshDisplayData*>(displayData);
        if (auto* texture = findTexture()) mesh->texture = texture;
        // Without mesh support the slot's plain display stands in, and the type says Image so that
        // it is not handled as a mesh.
        if (_isSupportMesh()) return {slot->getMeshDisplay(), DisplayType::Mesh};
        return {slot->getRawDisplay(), DisplayType::Image};
    }
    case DisplayType::Armature: {
        auto* armatureDisplayData = static_cast<ArmatureDisplayData*>(displayData);
        auto* childArmature = _buildChildArmature(dataPackage, slot, displayData);
        if (childArmature != nullptr) {
            childArmature->inheritAnimation = armatureDisplayData->inheritAnimation;
            // A child that does not inherit animation has to be started here. The actions of the
            // display come first, then the default actions of the child's own data, and if both
            // are empty play() is called without a name.
            if (!childArmature->inheritAnimation) {
                const auto* actions = !armatureDisplayData->actions.empty()
                                          ? &armatureDisplayData->actions
                                          : &childArmature->getArmatureData()->defaultActions;
                if (!actions->empty()) {
                    for (auto* action : *actions) {
                        childArmature->getAnimation()->fadeIn(action->name);
                    }
                } else {
                    childArmature->getAnimation()->play();
                }
            }
            armatureDisplayData->armature = childArmature->getArmatureData();
        }
        // If the child could not be built the pointer is null but the type remains Armature, so
        // users of the list must test the pointer as well, as replaceAnimation does.
        return {childArmature, DisplayType::Armature};
    }
    default: return {nullptr, DisplayType::Image};
    }
}

Armature* BaseFactory::buildArmature(const std::string& armatureName, const std::string& dragonBonesName,
                                     const std::string& skinName, const std::string& textureAtlasName) const
{
    BuildArmaturePackage dataPackage;
    if (!_fillBuildArmaturePackage(dataPackage, dragonBonesName, armatureName, skinName, textureAtlasName)) {
        return nullptr;
    }
    auto* armature = _buildArmature(dataPackage);
    if (armature == nullptr) return nullptr;
    _buildBones(dataPackage, armature);
    _buildSlots(dataPackage, armature);
    armature->invalidUpdate("", true);
    // A zero step applies the initial pose without letting time pass, so the caller receives an
    // armature that is already posed. Nested armatures have been through this by now, as they are
    // built within _buildSlots.
    armature->advanceTime(0.0f);
    return armature;
}

void BaseFactory::replaceDisplay(Slot* slot, DisplayData* displayData, int displayIndex) const
{
    if (slot == nullptr) {
        pellum2d::log("BaseFactory::replaceDisplay: no slot given");
        return;
    }
    // A negative index means the display now shown, or the first one if the slot shows none: -1 on
    // a slot at index 2 gives 2, on a hidden slot 0.
    if (displayIndex < 0) displayIndex = slot->getDisplayIndex() < 0 ? 0 : slot->getDisplayIndex();
    slot->replaceDisplayData(displayData, displayIndex);
    auto displayList = slot->getDisplayList();
    // The list grows to reach the index and the gap is filled with empty entries: index 3 on a
    // list of one gives four entries, of which 1 and 2 stay empty.
    if (displayList.size() <= static_cast<std::size_t>(displayIndex)) {
        displayList.resize(displayIndex + 1, {nullptr, DisplayType::Image});
    }
    if (displayData == nullptr) {
        displayList[displayIndex] = {nullptr, DisplayType::Image};
    } else {
        DisplayData* rawDisplayData = nullptr;
        const auto* rawDisplayDatas = slot->getRawDisplayDatas();
        if (rawDisplayDatas != nullptr && static_cast<std::size_t>(displayIndex) < rawDisplayDatas->size()) {
            rawDisplayData = (*rawDisplayDatas)[displayIndex];
        }
        displayList[displayIndex] = _getSlotDisplay(nullptr, displayData, rawDisplayData, slot);
    }
    slot->setDisplayList(displayList);
}

// The display is taken from the default skin of the named armature; other skins are not searched.
// A failed lookup returns false before the slot is touched.
bool BaseFactory::replaceSlotDisplay(const std::string& dragonBonesName, const std::string& armatureName,
                                     const std::string& slotName, const std::string& displayName, Slot* slot,
                                     int displayIndex) const
{
    auto* armatureData = getArmatureData(armatureName, dragonBonesName);
    if (armatureData == nullptr || armatureData->defaultSkin == nullptr) return false;
    auto* displayData = armatureData->defaultSkin->getDisplay(slotName, displayName);
    if (displayData == nullptr) return false;
    replaceDisplay(slot, displayData, displayIndex);
    return true;
}

bool BaseFactory::replaceSlotDisplayList(const std::string& dragonBonesName, const std::string& armatureName,
                                         const std::string& slotName, Slot* slot) const
{
    auto* armatureData = getArmatureData(armatureName, dragonBonesName);
    if (armatureData == nullptr || armatureData->defaultSkin == nullptr) return false;
    auto* displays = armatureData->defaultSkin->getDisplays(slotName);
    if (displays == nullptr) return false;
    int displayIndex = 0;
    // Entries are replaced one at a time from 0 and the rest of the list is kept: three new
    // displays on a slot with five leave the last two as they were.
    for (auto* displayData : *displays) replaceDisplay(slot, displayData, displayIndex++);
    return true;
}

// Slots named in exclude are left as they are. A slot the skin does not mention keeps its displays
// unless isOverride is set, which empties it. The result is true only if at least one slot
// received displays; emptying slots does not count.
bool BaseFactory::replaceSkin(Armature* armature, SkinData* skin, bool isOverride,
                              const std::vector<std::string>& exclude) const
{
    if (armature == nullptr || skin == nullptr) {
        pellum2d::log("BaseFactory::replaceSkin: no armature or skin given");
        return false;
    }
    bool success = false;
    for (auto* slot : armature->getSlots()) {
        if (std::find(exclude.begin(), exclude.end(), slot->getName()) != exclude.end()) continue;
        auto* displays = skin->getDisplays(slot->getName());
        if (displays == nullptr) {
            if (isOverride) {
                slot->setRawDisplayDatas(nullptr);
                slot->setDisplayList({});
            }
            continue;
        }
        auto displayList = slot->getDisplayList();
        // The list takes exactly the skin's length, so surplus old displays are dropped here,
        // unlike in replaceSlotDisplayList.
        displayList.resize(displays->size(), {nullptr, DisplayType::Image});
        for (std::size_t i = 0; i < displays->size(); ++i) {
            auto* displayData = (*displays)[i];
            displayList[i] = displayData != nullptr ? _getSlotDisplay(nullptr, displayData, nullptr, slot)
                                                    : DisplayPair(nullptr, DisplayType::Image);
        }
        success = true;
        slot->setRawDisplayDatas(displays);
        slot->setDisplayList(displayList);
    }
    return success;
}

bool BaseFactory::replaceAnimation(Armature* armature, ArmatureData* armatureData, bool isOverride) const
{
    if (armature == nullptr || armatureData == nullptr || armature->getAnimation() == nullptr) {
        pellum2d::log("BaseFactory::replaceAnimation: no armature or armature data given");
        return false;
    }
    auto* skinData = armatureData->defaultSkin;
    // Nested armatures are matched through the default skin, so without one the call stops before
    // any animation has been changed.
    if (skinData == nullptr) return false;
    if (isOverride) {
        armature->getAnimation()->setAnimations(armatureData->animations);
    } else {
        // Works on a copy in which new animations win by name: walk and run merged with run and
        // jump give the old walk, the new run and jump.
        auto animations = armature->getAnimation()->getAnimations();
        for (const auto& pair : armatureData->animations) animations[pair.first] = pair.second;
        armature->getAnimation()->setAnimations(animations);
    }
    for (auto* slot : armature->getSlots()) {
        const auto& displayList = slot->getDisplayList();
        for (std::size_t i = 0; i < displayList.size(); ++i) {
            // The type is tested first because the cast to Armature further down relies on it.
            if (displayList[i].second != DisplayType::Armature || displayList[i].first == nullptr) continue;
            auto* displays = skinData->getDisplays(slot->getName());
            // A child is matched by its position: display i of the slot must also be an armature
            // at position i of the new skin's list, otherwise it keeps its animations.
            if (displays == nullptr || i >= displays->size()) continue;
            auto* displayData = (*displays)[i];
            if (displayData == nullptr || displayData->type != DisplayType::Armature) continue;
            auto* data = armatureData->parent;
            // The child's data is sought only in the set that owns armatureData, without
            // autoSearch. The call then repeats itself for that child, and so reaches armatures
            // nested at any depth.
            auto* childArmatureData = data != nullptr ? data->getArmature(displayData->path) : nullptr;
            if (childArmatureData != nullptr) {
                replaceAnimation(static_cast<Armature*>(displayList[i].first), childArmatureData, isOverride);
            }
        }
    }
    return true;
}

} // namespace dragonBones
