// One playing instance of an armature description: bones, slots, constraints and animation,
// advanced by a world clock and drawn by its proxy.
#pragma once

#include "../animation/IAnimatable.h"
#include "../core/BaseObject.h"
#include "../geom/Geometry.h"
#include "NameIndex.h"

#include <string>
#include <vector>

namespace dragonBones {

class Animation;
class ArmatureData;
class Bone;
class Constraint;
class DragonBones;
class EventObject;
class IArmatureProxy;
class IEventDispatcher;
class Slot;
class TextureAtlasData;

class Armature : public BaseObject, public virtual IAnimatable {
    DRAGONBONES_TYPE_INDEX(Armature)
public:
    bool inheritAnimation = true;
    void* userData = nullptr;
    int _cacheFrameIndex = -1;
    ArmatureData* _armatureData = nullptr;
    DragonBones* _dragonBones = nullptr;
    Slot* _parent = nullptr;
    // The slot whose display list holds this armature (shown or not): it returns the armature to
    // its pool when it lets go of it. One slot at most; an armature that goes by another way
    // (disposed, returned) leaves it first.
    Slot* _holderSlot = nullptr;
    TextureAtlasData* _replaceTextureAtlasData = nullptr;
    std::vector<Constraint*> _constraints;

    Armature() { _onClear(); }
    ~Armature() override { _onClear(); }

    void init(ArmatureData* armatureData, IArmatureProxy* proxy, void* display, DragonBones* dragonBones);
    void _addBone(Bone* value);
    void _addSlot(Slot* value);
    void _addConstraint(Constraint* value);
    void _bufferAction(EventObject* action, bool append);
    void _sortZOrder(const std::int16_t* slotIndices, unsigned offset);

    void advanceTime(float passedTime) override;
    void render() override;
    std::uint32_t getRenderOrder() const override;
    WorldClock* getClock() const override { return _clock; }
    void setClock(WorldClock* value) override;

    void dispose();
    // Takes this armature out of the display list of the slot that holds it (if any).
    void _leaveHolderSlot();
    void invalidUpdate(const std::string& boneName = "", bool updateSlot = false);
    Slot* containsPoint(float x, float y) const;
    Slot* intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA = nullptr,
                            Point* intersectionPointB = nullptr, Point* normalRadians = nullptr) const;
    // The first bone (slot) of the list with the name, found through an index. A bone whose data
    // is renamed after it joined the armature is found under its new name once a lookup or an
    // addition has met it under the old one.
    Bone* getBone(const std::string& name) const;
    Bone* getBoneByDisplay(void* display) const;
    Slot* getSlot(const std::string& name) const;
    Slot* getSlotByDisplay(void* display) const;
    void setCacheFrameRate(unsigned value);
    unsigned getCacheFrameRate() const;
    void setReplacedTexture(void* value);
    void* getReplacedTexture() const { return _replacedTexture; }
    void setFlipX(bool value);
    bool getFlipX() const { return _flipX; }
    void setFlipY(bool value);
    bool getFlipY() const { return _flipY; }

    const std::string& getName() const;
    ArmatureData* getArmatureData() const { return _armatureData; }
    Animation* getAnimation() const { return _animation; }
    IArmatureProxy* getProxy() const { return _proxy; }
    IEventDispatcher* getEventDispatcher() const;
    void* getDisplay() const { return _display; }
    Slot* getParent() const { return _parent; }
    const std::vector<Bone*>& getBones() const { return _bones; }
    const std::vector<Slot*>& getSlots() const { return _slots; }
    IAnimatable* getAnimatable() { return this; }

    bool _lockUpdate = false;
    bool _slotsDirty = false;
    bool _zOrderDirty = false;
    bool _flipX = false;
    bool _flipY = false;

protected:
    void _onClear() override;

private:
    std::vector<Bone*> _bones;
    std::vector<Slot*> _slots;
    // Lookups by name keep these up to date, even through const accessors.
    mutable NameIndex<Bone> _boneIndex;
    mutable NameIndex<Slot> _slotIndex;
    std::vector<EventObject*> _actions;
    Animation* _animation = nullptr;
    IArmatureProxy* _proxy = nullptr;
    void* _display = nullptr;
    WorldClock* _clock = nullptr;
    void* _replacedTexture = nullptr;
};

} // namespace dragonBones
