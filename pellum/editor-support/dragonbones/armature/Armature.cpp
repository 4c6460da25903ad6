// Armature update order, buffered actions, draw order and hit tests.
#include "Armature.h"

#include "../animation/Animation.h"
#include "../animation/WorldClock.h"
#include "../core/DragonBones.h"
#include "../event/EventObject.h"
#include "../factory/Holders.h"
#include "../model/ArmatureData.h"
#include "../model/DisplayData.h"
#include "Bone.h"
#include "Slot.h"

#include "base/PMLog.h"

#include <algorithm>
#include <cmath>

namespace dragonBones {

// Runs an armature from init to its return to the pool. advanceTime is the centre: the animation
// moves first, then slots are re-sorted if their z-order changed, bones and slots update, buffered
// actions run and the proxy is told to update. Other methods mostly leave marks for that pass,
// such as the dirty flags or the action queue. Bones, slots, constraints and actions belong to the
// armature and go back to their pools here, after the holder slot and the clock have let go.
void Armature::_onClear()
{
    // Data or atlases waiting for their last user may go once this armature has let go.
    const Holders::ArmatureClearing clearing(this);
    _leaveHolderSlot();
    // Returned by another way than the core's buffer: the core must not return it again.
    if (_dragonBones != nullptr) _dragonBones->_forgetObject(this);
    // setClock also walks the slots to take their child armatures off the clock, so it has to run
    // while _slots still holds live objects.
    if (_clock != nullptr) setClock(nullptr);
    // Last to first: pools hand out the most recently returned object, so the next armature
    // built gets its bones and slots in update order, and walks memory forwards.
    for (auto it = _bones.rbegin(); it != _bones.rend(); ++it) (*it)->returnToPool();
    for (auto it = _slots.rbegin(); it != _slots.rend(); ++it) (*it)->returnToPool();
    for (auto it = _constraints.rbegin(); it != _constraints.rend(); ++it) (*it)->returnToPool();
    // Actions still queued at this point are dropped without being run.
    for (auto* action : _actions) action->returnToPool();
    if (_animation != nullptr) _animation->returnToPool();
    if (_proxy != nullptr) _proxy->dbClear();
    if (_replaceTextureAtlasData != nullptr) _replaceTextureAtlasData->returnToPool();

    inheritAnimation = true;
    userData = nullptr;
    _cacheFrameIndex = -1;
    _armatureData = nullptr;
    _dragonBones = nullptr;
    _parent = nullptr;
    _holderSlot = nullptr;
    _replaceTextureAtlasData = nullptr;
    _constraints.clear();
    _lockUpdate = false;
    _slotsDirty = false;
    _zOrderDirty = false;
    _flipX = false;
    _flipY = false;
    _bones.clear();
    _slots.clear();
    _boneIndex.clear();
    _slotIndex.clear();
    _actions.clear();
    _animation = nullptr;
    _proxy = nullptr;
    _display = nullptr;
    _clock = nullptr;
    _replacedTexture = nullptr;
}

void Armature::init(ArmatureData* armatureData, IArmatureProxy* proxy, void* display, DragonBones* dragonBones)
{
    // The data pointer doubles as the initialised mark: a second init is ignored until _onClear
    // has reset it.
    if (_armatureData != nullptr) return;
    if (armatureData == nullptr) {
        pellum2d::log("Armature::init: no armature data given");
        return;
    }
    _armatureData = armatureData;
    _proxy = proxy;
    _display = display;
    _dragonBones = dragonBones;
    _animation = BaseObject::borrowObject<Animation>();
    // The proxy is attached before the animation is initialised, so it is already in place when
    // the animation starts using this armature.
    if (_proxy != nullptr) _proxy->dbInit(this);
    if (_animation != nullptr) {
        _animation->init(this);
        _animation->setAnimations(_armatureData->animations);
    }
}

void Armature::_addBone(Bone* value)
{
    // A bone enters the list and the index together, because getBone resolves names through both;
    // a duplicate would also be returned to the pool twice.
    if (value == nullptr || _boneIndex.contains(value, _bones)) return;
    _bones.push_back(value);
    _boneIndex.add(value);
}

void Armature::_addSlot(Slot* value)
{
    if (value == nullptr || _slotIndex.contains(value, _slots)) return;
    _slots.push_back(value);
    _slotIndex.add(value);
}

void Armature::_addConstraint(Constraint* value)
{
    if (value != nullptr && std::find(_constraints.begin(), _constraints.end(), value) == _constraints.end()) {
        _constraints.push_back(value);
    }
}

// Queues an action for the end of advanceTime, at the back or, when append is false, ahead of
// those already waiting. The same object is refused twice, since each queued entry is returned to
// the pool after it runs.
void Armature::_bufferAction(EventObject* action, bool append)
{
    if (action == nullptr || std::find(_actions.begin(), _actions.end(), action) != _actions.end()) return;
    if (append) _actions.push_back(action);
    else _actions.insert(_actions.begin(), action);
}

void Armature::advanceTime(float passedTime)
{
    // The lock is set while actions run and after dispose, so a nested call or a disposed armature
    // waiting in the buffer does nothing here.
    if (_lockUpdate) return;
    if (_armatureData == nullptr || _armatureData->parent == nullptr || _animation == nullptr) return;

    // Remembered before the animation moves, so that the test below can tell whether a different
    // cached frame was reached.
    const int prevCacheFrameIndex = _cacheFrameIndex;
    _animation->advanceTime(passedTime);

    // Sorting comes after the animation, so a z-order change made while it advances takes effect
    // in this same pass, before the slots update.
    if (_slotsDirty) {
        _slotsDirty = false;
        std::sort(_slots.begin(), _slots.end(), [](const Slot* a, const Slot* b) { return a->_zOrder < b->_zOrder; });
    }

    // A negative index means no cached frame, so the pose is updated each time. Going from 12 to
    // 12 skips the work, while 12 to 13 updates bones and then slots.
    if (_cacheFrameIndex < 0 || _cacheFrameIndex != prevCacheFrameIndex) {
        Bone::updateAll(_bones.data(), _bones.size(), _cacheFrameIndex);
        for (auto* slot : _slots) slot->update(_cacheFrameIndex);
    }

    if (!_actions.empty()) {
        _lockUpdate = true;
        // Running an action may queue more; take the current list first.
        auto actions = std::move(_actions);
        // A moved-from vector is valid but its contents are unspecified; clearing it guarantees an
        // empty queue. Actions queued while the current ones run stay there until the next
        // advance.
        _actions.clear();
        for (auto* action : actions) {
            const auto* actionData = action->actionData;
            if (actionData != nullptr && actionData->type == ActionType::Play) {
                // The target narrows with what the action carries: a slot plays on its child
                // armature, a bone on the child armatures of slots directly under it, and neither
                // on this armature itself.
                if (action->slot != nullptr) {
                    auto* child = action->slot->getChildArmature();
                    if (child != nullptr) child->getAnimation()->fadeIn(actionData->name);
                } else if (action->bone != nullptr) {
                    for (auto* slot : _slots) {
                        if (slot->getParent() != action->bone) continue;
                        auto* child = slot->getChildArmature();
                        if (child != nullptr) child->getAnimation()->fadeIn(actionData->name);
                    }
                } else {
                    _animation->fadeIn(actionData->name);
                }
            }
            action->returnToPool();
        }
        _lockUpdate = false;
    }

    if (_proxy != nullptr) _proxy->dbUpdate();
}

void Armature::render()
{
    if (_proxy != nullptr) _proxy->dbRender();
}

std::uint32_t Armature::getRenderOrder() const
{
    return _proxy != nullptr ? _proxy->getRenderOrder() : 0;
}

// Moves the armature to another clock and takes the child armatures along. The early return ends
// the recursion, because WorldClock::add and remove call back into this method.
void Armature::setClock(WorldClock* value)
{
    if (_clock == value) return;
    if (_clock != nullptr) _clock->remove(this);
    _clock = value;
    if (_clock != nullptr) _clock->add(this);
    for (auto* slot : _slots) {
        auto* child = slot->getChildArmature();
        if (child != nullptr) child->setClock(_clock);
    }
}

void Armature::_leaveHolderSlot()
{
    if (_holderSlot != nullptr) _holderSlot->_letGoOfChildArmature(this);
}

void Armature::dispose()
{
    if (_armatureData == nullptr) return;
    // A slot that shows it lets go at once: it must neither show a disposed armature nor return
    // it to the pool a second time.
    _leaveHolderSlot();
    // Blocks further advances while the object waits in the core's buffer; without a core it goes
    // straight back to the pool.
    _lockUpdate = true;
    if (_dragonBones != nullptr) _dragonBones->bufferObject(this);
    else returnToPool();
}

// Gives slots their draw position from a run of indices into sortedSlots, starting at offset; null
// restores the order of the data. With slots a, b, c and indices 2, 0, 1, c gets position 0, a
// gets 1 and b gets 2. The slot list itself is sorted in the next advanceTime.
void Armature::_sortZOrder(const std::int16_t* slotIndices, unsigned offset)
{
    if (_armatureData == nullptr) return;
    const auto& slotDatas = _armatureData->sortedSlots;
    // Without an earlier reordering the slots already have the default order, so there is nothing
    // to restore.
    if (slotIndices == nullptr && !_zOrderDirty) return;
    const int count = static_cast<int>(slotDatas.size());
    for (int i = 0; i < count; ++i) {
        const int index = slotIndices == nullptr ? i : slotIndices[offset + i];
        // An index outside the data is skipped, and no slot is given that position.
        if (index < 0 || index >= count) continue;
        auto* slot = getSlot(slotDatas[index]->name);
        if (slot != nullptr) slot->_setZorder(i);
    }
    _slotsDirty = true;
    _zOrderDirty = slotIndices != nullptr;
}

void Armature::invalidUpdate(const std::string& boneName, bool updateSlot)
{
    if (!boneName.empty()) {
        auto* bone = getBone(boneName);
        if (bone == nullptr) return;
        bone->invalidUpdate();
        if (updateSlot) {
            for (auto* slot : _slots) {
                if (slot->getParent() == bone) slot->invalidUpdate();
            }
        }
        return;
    }
    for (auto* bone : _bones) bone->invalidUpdate();
    if (updateSlot) {
        for (auto* slot : _slots) slot->invalidUpdate();
    }
}

Slot* Armature::containsPoint(float x, float y) const
{
    for (auto* slot : _slots) {
        if (slot->containsPoint(x, y)) return slot;
    }
    return nullptr;
}

Slot* Armature::intersectsSegment(float xA, float yA, float xB, float yB, Point* pointA, Point* pointB,
                                  Point* normal) const
{
    // Distances are compared along one axis. On a straight segment the x distance grows in step
    // with the real one, except when it is vertical and x does not change; then y is used.
    const bool isV = xA == xB;
    float dMin = 0.0f, dMax = 0.0f;
    float intXA = 0.0f, intYA = 0.0f, intXB = 0.0f, intYB = 0.0f, intAN = 0.0f, intBN = 0.0f;
    Slot* intSlotA = nullptr;
    Slot* intSlotB = nullptr;
    for (auto* slot : _slots) {
        const int count = slot->intersectsSegment(xA, yA, xB, yB, pointA, pointB, normal);
        if (count <= 0) continue;
        // With no points wanted, the first slot hit settles the answer and the rest need no test.
        if (pointA == nullptr && pointB == nullptr) {
            intSlotA = slot;
            break;
        }
        // Each slot writes its hits into the caller's points, so the nearest entry and the
        // farthest exit are kept in locals. From x 0, hits at 2 to 4 and 6 to 8 give 2 for pointA
        // and 8 for pointB.
        if (pointA != nullptr) {
            const float d = isV ? std::fabs(pointA->y - yA) : std::fabs(pointA->x - xA);
            if (intSlotA == nullptr || d < dMin) {
                dMin = d;
                intXA = pointA->x;
                intYA = pointA->y;
                intSlotA = slot;
                if (normal != nullptr) intAN = normal->x;
            }
        }
        if (pointB != nullptr) {
            const float d = isV ? std::fabs(pointB->y - yA) : std::fabs(pointB->x - xA);
            if (intSlotB == nullptr || d > dMax) {
                dMax = d;
                intXB = pointB->x;
                intYB = pointB->y;
                intSlotB = slot;
                if (normal != nullptr) intBN = normal->y;
            }
        }
    }
    // The points may now hold the hits of a later slot that lost the comparison, so the kept
    // values are written back, with normal's x going with pointA and its y with pointB.
    if (intSlotA != nullptr && pointA != nullptr) {
        pointA->x = intXA;
        pointA->y = intYA;
        if (normal != nullptr) normal->x = intAN;
    }
    if (intSlotB != nullptr && pointB != nullptr) {
        pointB->x = intXB;
        pointB->y = intYB;
        if (normal != nullptr) normal->y = intBN;
    }
    return intSlotA;
}

Bone* Armature::getBone(const std::string& name) const
{
    return _boneIndex.find(name, _bones);
}

Bone* Armature::getBoneByDisplay(void* display) const
{
    auto* slot = getSlotByDisplay(display);
    return slot != nullptr ? slot->getParent() : nullptr;
}

Slot* Armature::getSlot(const std::string& name) const
{
    return _slotIndex.find(name, _slots);
}

Slot* Armature::getSlotByDisplay(void* display) const
{
    // Slots without a display could match null, so null is turned away first.
    if (display == nullptr) return nullptr;
    for (auto* slot : _slots) {
        if (slot->getDisplay() == display) return slot;
    }
    return nullptr;
}

void Armature::setCacheFrameRate(unsigned value)
{
    if (_armatureData == nullptr || _armatureData->cacheFrameRate == value) return;
    _armatureData->cacheFrames(value);
    for (auto* slot : _slots) {
        auto* child = slot->getChildArmature();
        // A child that already has a cache rate keeps it; the others take this one and pass it on
        // to their own children through the same call.
        if (child != nullptr && child->getCacheFrameRate() == 0) child->setCacheFrameRate(value);
    }
}

unsigned Armature::getCacheFrameRate() const
{
    return _armatureData != nullptr ? _armatureData->cacheFrameRate : 0;
}

void Armature::setReplacedTexture(void* value)
{
    if (_replacedTexture == value) return;
    // Atlas data built for the former texture goes back to the pool before the slots update, so
    // they cannot pick it up again.
    if (_replaceTextureAtlasData != nullptr) {
        _replaceTextureAtlasData->returnToPool();
        _replaceTextureAtlasData = nullptr;
    }
    _replacedTexture = value;
    for (auto* slot : _slots) {
        slot->invalidUpdate();
        // The index -1 asks for an update outside the frame cache, at once instead of in the next
        // advance.
        slot->update(-1);
    }
}

void Armature::setFlipX(bool value)
{
    _flipX = value;
    invalidUpdate("", false);
}

void Armature::setFlipY(bool value)
{
    _flipY = value;
    invalidUpdate("", false);
}

const std::string& Armature::getName() const
{
    // The result is a reference, so the fallback needs static storage to outlive the call.
    static const std::string empty;
    return _armatureData != nullptr ? _armatureData->name : empty;
}

IEventDispatcher* Armature::getEventDispatcher() const
{
    // The proxy serves as the dispatcher, so callers get null when the armature was initialised
    // without one or has been cleared.
    return _proxy;
}

} // namespace dragonBones
