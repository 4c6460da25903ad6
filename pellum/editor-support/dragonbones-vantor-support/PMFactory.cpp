// The engine factory: loading, atlases over middleware textures, building with engine slots
// and displays, and the per-frame drive of the core object.
#include "editor-support/dragonbones-vantor-support/PMFactory.h"

#include <algorithm>
#include <vector>

#include "base/PMLog.h"
#include "editor-support/dragonbones-vantor-support/PMArmatureDisplay.h"
#include "editor-support/dragonbones-vantor-support/PMSlot.h"
#include "editor-support/dragonbones-vantor-support/PMTextureAtlasData.h"
#include "editor-support/dragonbones/animation/WorldClock.h"
#include "editor-support/dragonbones/armature/Armature.h"
#include "editor-support/dragonbones/model/ArmatureData.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/Texture2D.h"
#include "platform/PMFileUtils.h"

namespace dragonBones {

using pellum2d::FileUtils;
using pellum2d::middleware::MiddlewareManager;

// Loads skeleton and atlas data, builds armatures with engine slots and displays, and drives the
// core object that advances them. A factory made while no core exists creates one and registers
// with the middleware manager, whose update and render calls it passes on to the core; factories
// made later share that core. _scheduled names the factory doing the driving, which need not be
// the singleton, and one that is deleted hands over to the singleton. Destruction from inside the
// core's advance is put off: the pair waits in the retired list until the advance ends or
// destroyRetired runs.
PMFactory* PMFactory::_factory = nullptr;
DragonBones* PMFactory::_dragonBonesInstance = nullptr;
PMFactory* PMFactory::_scheduled = nullptr;

namespace {

// Singletons and core objects destroyed from inside the core's advance, which delete them
// once it ends.
struct Retired {
    PMFactory* factory;
    DragonBones* core;
};

std::vector<Retired>& retired()
{
    static std::vector<Retired> list;
    return list;
}

// Takes the pair off the list; false when it is not there (deleted already).
bool takeRetired(PMFactory* factory, DragonBones* core)
{
    auto& list = retired();
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const Retired& each) { return each.factory == factory && each.core == core; });
    // A missing pair has been deleted through destroyRetired, so the caller must not touch either
    // pointer.
    if (found == list.end()) return false;
    list.erase(found);
    return true;
}

} // namespace

PMFactory* PMFactory::getFactory()
{
    // The new singleton takes up the shared core if a script-made factory has created one already.
    if (_factory == nullptr) _factory = new PMFactory();
    return _factory;
}

void PMFactory::destroyFactory()
{
    DragonBones* core = _dragonBonesInstance;
    PMFactory* factory = _factory;
    // The statics are cleared before anything is deleted, so ~PMFactory finds neither _factory nor
    // _scheduled pointing at itself and hands the driving to nobody.
    _factory = nullptr;
    _dragonBonesInstance = nullptr;
    // Nothing drives the core any more; a factory made from now on gets a core of its own.
    if (_scheduled != nullptr) {
        MiddlewareManager::getInstance()->removeTimer(_scheduled);
        _scheduled = nullptr;
    }
    if (core != nullptr && core->isAdvancing()) {
        // A script called by the core's advance (an event callback): the core and the factory
        // whose update runs it are deleted once the advance ends.
        retired().push_back({factory, core});
        core->afterAdvance([factory, core] {
            // destroyRetired may have deleted the pair before this callback runs, so the list
            // decides whether there is still anything to delete.
            if (takeRetired(factory, core)) deleteFactoryAndCore(factory, core);
        });
        return;
    }
    deleteFactoryAndCore(factory, core);
}

void PMFactory::destroyRetired()
{
    while (!retired().empty()) {
        // The pair is copied and taken off the list before it is deleted, so a call that comes
        // back here from a destructor cannot delete it twice.
        const Retired each = retired().back();
        retired().pop_back();
        deleteFactoryAndCore(each.factory, each.core);
    }
}

void PMFactory::deleteFactoryAndCore(PMFactory* factory, DragonBones* core)
{
    // The factory goes before the core because its destructor still clears its data, and the core
    // it points to has to exist until then.
    delete factory;
    if (core == nullptr) return;

    // Armatures outlive the core object they were built on (scripts hold them): they are told
    // it is gone, so that disposing one later returns it to its pool at once.
    for (BaseObject* object : BaseObject::getAllObjects()) {
        // The list holds pooled objects of different types, so the type index is checked before
        // the cast.
        if (object == nullptr || object->getClassTypeIndex() != Armature::getTypeIndex()) continue;
        auto* armature = static_cast<Armature*>(object);
        if (armature->_dragonBones == core) armature->_dragonBones = nullptr;
    }
    // Script-made factories can share this core and outlive it. They have to drop their pointer
    // before it dangles; update and render check for null.
    for (BaseFactory* each : BaseFactory::getLiveFactories()) each->_forgetCore(core);
    // The display is fetched while the core can still be asked for it, and released only after the
    // core that uses it is gone. That release gives back the retain made in the constructor.
    auto* soundEvents = dynamic_cast<PMArmatureDisplay*>(core->getEventManager());
    delete core;
    if (soundEvents != nullptr) soundEvents->release();
}

std::vector<const void*> PMFactory::destroyedWithFactory()
{
    std::vector<const void*> objects;
    // This has to be asked before destroyFactory, which clears both statics and would leave the
    // list empty. Once the objects are gone the addresses serve only for comparison.
    if (_factory != nullptr) objects.push_back(_factory);
    if (_dragonBonesInstance != nullptr) objects.push_back(_dragonBonesInstance->getClock());
    return objects;
}

PMFactory::PMFactory()
{
    if (_dragonBonesInstance == nullptr) {
        auto* soundEvents = PMArmatureDisplay::create();
        // create leaves the display to the autorelease pool; this reference keeps it alive as long
        // as the core, until deleteFactoryAndCore gives it back.
        soundEvents->retain();
        _dragonBonesInstance = new DragonBones(soundEvents);
        // Only the factory that makes the core registers here: a second one on the same core would
        // advance it twice per frame.
        MiddlewareManager::getInstance()->addTimer(this);
        _scheduled = this;
    }
    _dragonBones = _dragonBonesInstance;
}

PMFactory::~PMFactory()
{
    clear(false);
    // This comes before the hand-over below, so that the factory being deleted cannot be picked as
    // its own successor.
    if (_factory == this) _factory = nullptr;
    if (_scheduled == this) {
        // The core object's armatures go on with the singleton when a script-made factory that
        // drove them goes.
        MiddlewareManager::getInstance()->removeTimer(this);
        // The singleton takes over only if it still has a core; otherwise no factory is scheduled.
        _scheduled = _factory != nullptr && _factory->_dragonBones != nullptr ? _factory : nullptr;
        if (_scheduled != nullptr) MiddlewareManager::getInstance()->addTimer(_scheduled);
    }
}

void PMFactory::update(float dt)
{
    if (_dragonBones != nullptr) _dragonBones->advanceTime(dt);
}

void PMFactory::render(float dt)
{
    if (_dragonBones != nullptr) _dragonBones->render();
}

void PMFactory::stopSchedule()
{
    MiddlewareManager::getInstance()->removeTimer(this);
    // Unlike the destructor, this names no successor, so a core driven by this factory stops being
    // advanced.
    if (_scheduled == this) _scheduled = nullptr;
}

// This reads the shared core, while add and remove use the factory's own pointer. The two differ
// after destroyFactory has cleared the static but put off the deletion.
WorldClock* PMFactory::getClock() { return _dragonBonesInstance != nullptr ? _dragonBonesInstance->getClock() : nullptr; }

void PMFactory::setTimeScale(float scale)
{
    // Without a clock the scale is dropped, and getTimeScale reports 1.
    if (WorldClock* clock = getClock()) clock->timeScale = scale;
}

float PMFactory::getTimeScale()
{
    const WorldClock* clock = getClock();
    return clock != nullptr ? clock->timeScale : 1.0f;
}

void PMFactory::add(Armature* armature)
{
    if (armature != nullptr && _dragonBones != nullptr) _dragonBones->getClock()->add(armature);
}

void PMFactory::remove(Armature* armature)
{
    if (armature != nullptr && _dragonBones != nullptr) _dragonBones->getClock()->remove(armature);
}

PMArmatureDisplay* PMFactory::getSoundEventManager() const
{
    return _dragonBones != nullptr ? dynamic_cast<PMArmatureDisplay*>(_dragonBones->getEventManager()) : nullptr;
}

PMArmatureDisplay* PMFactory::buildArmatureDisplay(const std::string& armatureName, const std::string& dragonBonesName,
                                                   const std::string& skinName,
                                                   const std::string& textureAtlasName) const
{
    Armature* armature = buildArmature(armatureName, dragonBonesName, skinName, textureAtlasName);
    if (armature == nullptr) return nullptr;
    // Being on the core's clock is what makes update advance the new armature; otherwise the
    // caller would have to advance it.
    if (_dragonBones != nullptr) _dragonBones->getClock()->add(armature);
    return static_cast<PMArmatureDisplay*>(armature->getDisplay());
}

DragonBonesData* PMFactory::parseDragonBonesDataByPath(const std::string& filePath, const std::string& name, float scale)
{
    // A name that is already stored wins: filePath is not looked at, and scale has no effect on
    // the stored data.
    if (!name.empty()) {
        if (DragonBonesData* stored = getDragonBonesData(name)) return stored;
    }
    // Without ".dbbin" in it the argument is not treated as a path: its characters are parsed as
    // the skeleton data itself.
    if (filePath.find(".dbbin") == std::string::npos) {
        return parseDragonBonesData(filePath.data(), filePath.size(), name, scale);
    }
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files != nullptr ? files->fullPathForFilename(filePath) : std::string();
    // The empty check also covers a null files, which gave an empty path above, so it has to stay
    // in front of the call.
    if (fullPath.empty() || !files->isFileExist(fullPath)) return nullptr;
    pellum2d::Data bytes;
    if (files->getContents(fullPath, &bytes) != FileUtils::Status::Ok || bytes.isNull()) return nullptr;
    return parseDragonBonesData(reinterpret_cast<const char*>(bytes.getBytes()), bytes.getSize(), name, scale);
}

DragonBonesData* PMFactory::loadDragonBonesData(const std::string& filePath, const std::string& name, float scale)
{
    if (!name.empty()) {
        if (DragonBonesData* stored = getDragonBonesData(name)) return stored;
    }
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files != nullptr ? files->fullPathForFilename(filePath) : std::string();
    if (fullPath.empty() || !files->isFileExist(fullPath)) return nullptr;
    // Here the argument is a path in every case, unlike in parseDragonBonesDataByPath. A resolved
    // path containing ".json" is read as text, and other files are read as bytes.
    if (fullPath.find(".json") != std::string::npos) {
        const std::string text = files->getStringFromFile(fullPath);
        return parseDragonBonesData(text.data(), text.size(), name, scale);
    }
    pellum2d::Data bytes;
    if (files->getContents(fullPath, &bytes) != FileUtils::Status::Ok || bytes.isNull()) return nullptr;
    return parseDragonBonesData(reinterpret_cast<const char*>(bytes.getBytes()), bytes.getSize(), name, scale);
}

TextureAtlasData* PMFactory::loadTextureAtlasData(const std::string& filePath, const std::string& name, float scale)
{
    FileUtils* files = FileUtils::getInstance();
    if (files == nullptr) return nullptr;
    // The path is kept in a member before parsing because _buildTextureAtlasData takes the image's
    // folder from it. It stays set after the load, until the next one replaces it.
    _prevPath = files->fullPathForFilename(filePath);
    const std::string text = files->getStringFromFile(_prevPath);
    if (text.empty()) return nullptr;
    return parseTextureAtlasData(text.c_str(), nullptr, name, scale);
}

void PMFactory::removeDragonBonesDataByUUID(const std::string& uuid, bool disposeData)
{
    // The names are collected first because removing data changes the map being walked. A name
    // matches when it contains uuid anywhere, so one call can remove several entries.
    std::vector<std::string> names;
    for (const auto& entry : _dragonBonesDataMap) {
        if (entry.first.find(uuid) != std::string::npos) names.push_back(entry.first);
    }
    for (const std::string& name : names) removeDragonBonesData(name, disposeData);
}

PMTextureAtlasData* PMFactory::getTextureAtlasDataByIndex(const std::string& name, int textureIndex) const
{
    const auto found = _textureAtlasDataMap.find(name);
    if (found == _textureAtlasDataMap.end()) return nullptr;
    for (TextureAtlasData* atlas : found->second) {
        // The type is checked before the cast. Atlases without a render texture are passed over,
        // and the first one with a matching index is returned.
        if (atlas == nullptr || atlas->getClassTypeIndex() != PMTextureAtlasData::getTypeIndex()) continue;
        auto* engineAtlas = static_cast<PMTextureAtlasData*>(atlas);
        const pellum2d::middleware::Texture2D* texture = engineAtlas->getRenderTexture();
        if (texture != nullptr && texture->getRealTextureIndex() == textureIndex) return engineAtlas;
    }
    return nullptr;
}

void PMFactory::removeTextureAtlasDataByIndex(const std::string& name, int textureIndex)
{
    const auto found = _textureAtlasDataMap.find(name);
    if (found == _textureAtlasDataMap.end()) return;
    PMTextureAtlasData* atlas = getTextureAtlasDataByIndex(name, textureIndex);
    if (atlas == nullptr) return;
    auto& list = found->second;
    // The search cannot fail, since the atlas was just found in this same list. The name is erased
    // with its last atlas, so no empty list stays in the map.
    list.erase(std::find(list.begin(), list.end(), atlas));
    if (list.empty()) _textureAtlasDataMap.erase(found);
}

TextureAtlasData* PMFactory::_buildTextureAtlasData(TextureAtlasData* textureAtlasData, void* textureAtlas) const
{
    // Null data asks for a new, empty atlas from the pool; otherwise the given atlas is completed
    // with its image path and, if there is one, its texture.
    if (textureAtlasData == nullptr) return BaseObject::borrowObject<PMTextureAtlasData>();
    const auto slash = _prevPath.rfind('/');
    // The last slash is kept with the folder: with "res/hero/tex.json" loaded, the image "tex.png"
    // becomes "res/hero/tex.png". A path without a slash leaves the image path as it is.
    if (slash != std::string::npos) textureAtlasData->imagePath = _prevPath.substr(0, slash + 1) + textureAtlasData->imagePath;
    if (textureAtlas != nullptr && textureAtlasData->getClassTypeIndex() == PMTextureAtlasData::getTypeIndex()) {
        static_cast<PMTextureAtlasData*>(textureAtlasData)
            ->setRenderTexture(static_cast<pellum2d::middleware::Texture2D*>(textureAtlas));
    }
    return textureAtlasData;
}

Armature* PMFactory::_buildArmature(const BuildArmaturePackage& dataPackage) const
{
    if (_childDepth == 0) {
        // A build from outside: its child armatures start a new count.
        _childBudget = kMaxChildArmatures;
        // Refused children are logged once for each outer build, so the flag starts again with it.
        _childrenRefused = false;
    }
    auto* armature = BaseObject::borrowObject<Armature>();
    if (armature == nullptr) return nullptr;
    PMArmatureDisplay* display = PMArmatureDisplay::create();
    // create leaves the display to the autorelease pool, so the armature's own reference is taken
    // at once; dbClear gives it back.
    display->holdForArmature();
    // The display is passed as a void pointer made from PMArmatureDisplay*. As the class has
    // several bases, buildArmatureDisplay has to cast back to exactly that type to get the right
    // address.
    armature->init(dataPackage.armature, display, static_cast<void*>(display), _dragonBones);
    return armature;
}

Slot* PMFactory::_buildSlot(const BuildArmaturePackage& dataPackage, SlotData* slotData, Armature* armature) const
{
    auto* slot = BaseObject::borrowObject<PMSlot>();
    if (slot == nullptr) return nullptr;
    // The slot is handed over as its own display in both places, since the geometry that is drawn
    // is kept in the slot itself.
    slot->init(slotData, armature, slot, slot);
    return slot;
}

Armature* PMFactory::_buildChildArmature(const BuildArmaturePackage* dataPackage, Slot* slot,
                                         DisplayData* displayData) const
{
    if (displayData == nullptr) return nullptr;
    const ArmatureData* parent = dataPackage != nullptr ? dataPackage->armature : nullptr;
    // This catches only an armature that names itself directly. A longer loop, such as A holding B
    // and B holding A, is ended by the depth and budget limits.
    const bool itself = parent != nullptr && parent->name == displayData->path;
    if (itself || _childDepth >= PMSlot::kMaxNesting || _childBudget <= 0) {
        if (!_childrenRefused) {
            _childrenRefused = true;
            pellum2d::log("PMFactory: armature \"%s\" nests child armatures in themselves, deeper than %d or more than "
                          "%d in all; those are not built",
                          parent != nullptr ? parent->name.c_str() : "", PMSlot::kMaxNesting, kMaxChildArmatures);
        }
        return nullptr;
    }
    // The budget is spent for good, even if the build gives null, while the depth is restored
    // afterwards. The depth must be raised before the build, so that _buildArmature sees a nested
    // call and does not refill the budget.
    --_childBudget;
    ++_childDepth;
    Armature* child = BaseFactory::_buildChildArmature(dataPackage, slot, displayData);
    --_childDepth;
    return child;
}

} // namespace dragonBones
