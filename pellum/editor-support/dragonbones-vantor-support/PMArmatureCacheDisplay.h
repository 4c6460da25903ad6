// An armature shown in cache mode: one animation at a time played back from the frames an
// ArmatureCache recorded, asking the cache to record ahead as playback advances, with the node's
// colour and matrix applied while the frame is copied into the shared middleware buffers. It
// counts passes, raises "start", "complete" and "loopComplete", keeps attached script nodes in
// step, and is driven by the middleware manager (not by a world clock).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "base/PMRef.h"
#include "editor-support/dragonbones-vantor-support/ArmatureCache.h"
#include "editor-support/middleware/IMiddleware.h"
#include "math/PMColor.h"

namespace pellum2d {
namespace renderer {
class CustomAssembler;
class EffectVariant;
class NodeProxy;
} // namespace renderer
} // namespace pellum2d

namespace dragonBones {

class Animation;
class Armature;
class CacheModeAttachUtil;
class EventObject;

class PMArmatureCacheDisplay : public pellum2d::Ref, public pellum2d::middleware::IMiddleware {
public:
    using EventCallback = std::function<void(EventObject*)>;

    // With isShare the frames come from the manager's cache of armatureKey, shared with every
    // display of that key; otherwise from a cache of this display's own.
    PMArmatureCacheDisplay(const std::string& armatureName, const std::string& armatureKey,
                           const std::string& atlasUUID, bool isShare);
    ~PMArmatureCacheDisplay() override;

    void update(float dt) override;
    void render(float dt) override;
    std::uint32_t getRenderOrder() const override;

    void beginSchedule();
    void stopSchedule();
    void onEnable() { beginSchedule(); }
    void onDisable() { stopSchedule(); }
    // Lets go of the cache, the event object, the attach utility, the node and the effect, and
    // leaves the middleware manager.
    void dispose();

    // Plays the animation playTimes passes (0 or less: without end) from its first frame.
    void playAnimation(const std::string& name, int playTimes);
    // The recorded frames of the animation (of all animations) are made again when next needed.
    void updateAnimationCache(const std::string& name);
    void updateAllAnimationCache();

    Armature* getArmature() const;
    Animation* getAnimation() const;

    void addDBEventListener(const std::string& type);
    void removeDBEventListener(const std::string& type);
    void dispatchDBEvent(const std::string& type, EventObject* value);
    void setDBEventCallback(const EventCallback& callback) { _dbEventCallback = callback; }

    void bindNodeProxy(pellum2d::renderer::NodeProxy* node);
    void setEffect(pellum2d::renderer::EffectVariant* effect);
    void setAttachUtil(CacheModeAttachUtil* attachUtil);
    void setColor(const pellum2d::Color4B& color);
    void setBatchEnabled(bool enabled) { _batch = enabled; }
    void setOpacityModifyRGB(bool value) { _premultipliedAlpha = value; }
    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }

    ArmatureCache* getArmatureCache() const { return _armatureCache; }
    int getCurrentFrameIndex() const { return _curFrameIndex; }
    int getPlayCount() const { return _playCount; }
    bool isAnimationComplete() const { return _isAniComplete; }

private:
    void dispatchNamed(const char* type);

    float _timeScale = 1.0f;
    int _curFrameIndex = -1;
    float _accTime = 0.0f;
    int _playCount = 0;
    int _playTimes = 0;
    bool _isAniComplete = true;
    std::string _animationName;
    ArmatureCache::AnimationData* _animationData = nullptr;
    std::map<std::string, bool> _listenerIDMap;
    pellum2d::Color4F _nodeColor = pellum2d::Color4F::WHITE;
    bool _batch = false;
    bool _premultipliedAlpha = false;
    EventCallback _dbEventCallback;
    pellum2d::renderer::NodeProxy* _nodeProxy = nullptr;
    pellum2d::renderer::EffectVariant* _effect = nullptr;
    pellum2d::renderer::CustomAssembler* _assembler = nullptr;
    ArmatureCache* _armatureCache = nullptr;
    EventObject* _eventObject = nullptr;
    CacheModeAttachUtil* _attachUtil = nullptr;
};

} // namespace dragonBones
