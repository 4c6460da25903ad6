// The pooled record of one event raised by an armature, and the event interfaces through
// which armatures reach their display.
#pragma once

#include "../core/BaseObject.h"

#include <functional>
#include <string>

namespace dragonBones {

// Carries the details of one event from the armature that raised it to its listeners.
// actionDataToInstance fills a record from a parsed action, DragonBones::bufferEvent queues it,
// and the next advance hands it to the armature's proxy before buffering it for its pool. The
// pointers in the record are borrowed, so clearing it only nulls them.
class ActionData;
class Animation;
class AnimationState;
class Armature;
class Bone;
class Slot;
class UserData;

class EventObject : public BaseObject {
    DRAGONBONES_TYPE_INDEX(EventObject)
public:
    static const char* START;
    static const char* LOOP_COMPLETE;
    static const char* COMPLETE;
    static const char* FADE_IN;
    static const char* FADE_IN_COMPLETE;
    static const char* FADE_OUT;
    static const char* FADE_OUT_COMPLETE;
    static const char* FRAME_EVENT;
    static const char* SOUND_EVENT;

    // Play and Frame actions both become FRAME_EVENT, Sound becomes SOUND_EVENT. The action names
    // shared bone and slot data, so the armature's own bone and slot are looked up by name. time
    // and animationState are left for the caller to set.
    static void actionDataToInstance(const ActionData* data, EventObject* instance, Armature* armature);

    float time = 0.0f;
    std::string type;
    std::string name;
    // DragonBones::_forgetObject nulls this while the event is queued if the armature goes first;
    // an event without an armature is not dispatched.
    Armature* armature = nullptr;
    Bone* bone = nullptr;
    Slot* slot = nullptr;
    AnimationState* animationState = nullptr;
    const ActionData* actionData = nullptr;
    UserData* data = nullptr;

    EventObject() { _onClear(); }
    ~EventObject() override { _onClear(); }

    Armature* getArmature() const { return armature; }
    Bone* getBone() const { return bone; }
    Slot* getSlot() const { return slot; }
    AnimationState* getAnimationState() const { return animationState; }
    UserData* getData() const { return data; }

protected:
    void _onClear() override;
};

class IEventDispatcher {
public:
    virtual ~IEventDispatcher() = default;
    virtual bool hasDBEventListener(const std::string& type) const = 0;
    virtual void dispatchDBEvent(const std::string& type, EventObject* value) = 0;
    virtual void addDBEventListener(const std::string& type, const std::function<void(EventObject*)>& listener) = 0;
    virtual void removeDBEventListener(const std::string& type, const std::function<void(EventObject*)>& listener) = 0;
};

// The virtual base lets a proxy that reaches IEventDispatcher by a second path still hold a single
// dispatcher.
class IArmatureProxy : public virtual IEventDispatcher {
public:
    virtual void dbInit(Armature* armature) = 0;
    virtual void dbClear() = 0;
    virtual void dbUpdate() = 0;
    virtual void dbRender() = 0;
    virtual void dispose(bool disposeProxy) = 0;
    virtual Armature* getArmature() const = 0;
    virtual Animation* getAnimation() const = 0;
    virtual std::uint32_t getRenderOrder() const = 0;
};

} // namespace dragonBones
