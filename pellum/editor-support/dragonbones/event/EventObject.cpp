// Event records, and the core object's deferred returns and event dispatch.
#include "EventObject.h"

#include "../animation/WorldClock.h"
#include "../armature/Armature.h"
#include "../armature/Bone.h"
#include "../armature/Slot.h"
#include "../core/DragonBones.h"
#include "../factory/Holders.h"
#include "../model/ArmatureData.h"

#include "base/PMLog.h"

namespace dragonBones {

const char* EventObject::START = "start";
const char* EventObject::LOOP_COMPLETE = "loopComplete";
const char* EventObject::COMPLETE = "complete";
const char* EventObject::FADE_IN = "fadeIn";
const char* EventObject::FADE_IN_COMPLETE = "fadeInComplete";
const char* EventObject::FADE_OUT = "fadeOut";
const char* EventObject::FADE_OUT_COMPLETE = "fadeOutComplete";
const char* EventObject::FRAME_EVENT = "frameEvent";
const char* EventObject::SOUND_EVENT = "soundEvent";

void EventObject::actionDataToInstance(const ActionData* data, EventObject* instance, Armature* armature)
{
    if (data == nullptr || instance == nullptr) return;
    instance->type = (data->type == ActionType::Play || data->type == ActionType::Frame) ? FRAME_EVENT : SOUND_EVENT;
    instance->name = data->name;
    instance->armature = armature;
    instance->actionData = data;
    instance->data = data->data;
    if (armature != nullptr) {
        if (data->bone != nullptr) instance->bone = armature->getBone(data->bone->name);
        if (data->slot != nullptr) instance->slot = armature->getSlot(data->slot->name);
    }
}

void EventObject::_onClear()
{
    time = 0.0f;
    type.clear();
    name.clear();
    armature = nullptr;
    bone = nullptr;
    slot = nullptr;
    animationState = nullptr;
    actionData = nullptr;
    data = nullptr;
}

const std::string DragonBones::VEISION = "5.6.300";
bool DragonBones::yDown = false;
bool DragonBones::checkInPool = true;

DragonBones::DragonBones(IEventDispatcher* eventManager) : _clock(new WorldClock()), _eventManager(eventManager) {}

DragonBones::~DragonBones()
{
    // Events never delivered and objects still waiting to be recycled go back to their pools;
    // returning an object may buffer further ones, so repeat until nothing is left.
    Holders::Batch batch;
    for (auto* eventObject : _events) eventObject->returnToPool();
    _events.clear();
    while (!_objects.empty()) {
        auto objects = std::move(_objects);
        _objects.clear();
        for (auto& pair : objects) pair.first->returnToPool();
    }
    delete _clock;
    _clock = nullptr;
    _eventManager = nullptr;
}

void DragonBones::advanceTime(float passedTime)
{
    if (_advancing) {
        pellum2d::log("DragonBones: an advance asked for inside the runtime's own advance (from an event callback) "
                      "is ignored");
        return;
    }
    _advancing = true;
    if (!_objects.empty()) {
        // Armatures returned here may leave data waiting for its last user: checked once.
        Holders::Batch batch;
        // Returning may buffer further objects; take the current set first. Returning one may
        // return another of the set (an armature its child armatures): each is taken out before
        // it is returned, and one returned by another way is withdrawn (_forgetObject).
        auto objects = std::move(_objects);
        _objects.clear();
        _returning = &objects;
        while (!objects.empty()) {
            BaseObject* object = objects.begin()->first;
            objects.erase(objects.begin());
            if (!object->isInPool()) object->returnToPool();
        }
        _returning = nullptr;
    }
    if (!_events.empty()) {
        for (std::size_t i = 0; i < _events.size(); ++i) {
            auto* eventObject = _events[i];
            auto* armature = eventObject->armature;
            if (armature != nullptr && armature->getArmatureData() != nullptr) {
                if (auto* proxy = armature->getProxy()) proxy->dispatchDBEvent(eventObject->type, eventObject);
                if (eventObject->type == EventObject::SOUND_EVENT && _eventManager != nullptr) {
                    _eventManager->dispatchDBEvent(eventObject->type, eventObject);
                }
            }
            bufferObject(eventObject);
        }
        _events.clear();
    }
    _clock->advanceTime(passedTime);
    _advancing = false;
    if (!_afterAdvance.empty()) {
        // A step may delete this object: nothing of it is touched after them.
        const auto steps = std::move(_afterAdvance);
        _afterAdvance.clear();
        for (const auto& step : steps) step();
    }
}

void DragonBones::afterAdvance(const std::function<void()>& step)
{
    if (_advancing) _afterAdvance.push_back(step);
    else step();
}

void DragonBones::render()
{
    _clock->render();
}

void DragonBones::bufferEvent(EventObject* value)
{
    if (value != nullptr) _events.push_back(value);
}

void DragonBones::bufferObject(BaseObject* object)
{
    if (object == nullptr || object->isInPool()) return;
    _objects[object] = true;
}

void DragonBones::_forgetObject(BaseObject* object)
{
    _objects.erase(object);
    if (_returning != nullptr) _returning->erase(object);
    for (auto* eventObject : _events) {
        if (eventObject->armature == nullptr || static_cast<BaseObject*>(eventObject->armature) != object) continue;
        eventObject->armature = nullptr;
        eventObject->bone = nullptr;
        eventObject->slot = nullptr;
        eventObject->animationState = nullptr;
    }
}

} // namespace dragonBones
