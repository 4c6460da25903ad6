// SkeletonCacheAnimation: plays a skeleton in cache mode. It never poses the skeleton itself but
// asks its SkeletonCache for recorded frames and copies them into the middleware mesh buffers,
// applying node colour, premultiplied alpha and the batch transform on the way. It keeps a queue
// of animations to play one after another, counts loops, and reports start, end and complete to
// listeners that receive the animation name. Registered with the middleware manager from
// construction until stopped or destroyed; main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "base/PMRef.h"
#include "editor-support/middleware/IMiddleware.h"
#include "editor-support/spine-vantor-support/SkeletonCache.h"
#include "math/PMColor.h"

namespace pellum2d {
namespace renderer {
class EffectVariant;
class NodeProxy;
} // namespace renderer
} // namespace pellum2d

namespace spine {

class CacheModeAttachUtil;

class SkeletonCacheAnimation : public pellum2d::Ref, public pellum2d::middleware::IMiddleware {
public:
    using AnimationListener = std::function<void(std::string)>;

    struct AniQueueData {
        std::string animationName;
        bool loop = false;
        float delay = 0;
    };

    // With isShare the recorder is the one the cache manager keeps for the uuid; otherwise one of
    // the player's own. Registers with the middleware manager.
    SkeletonCacheAnimation(const std::string& uuid, bool isShare);
    ~SkeletonCacheAnimation() override;

    void update(float dt) override;
    void render(float dt) override;
    uint32_t getRenderOrder() const override;

    void beginSchedule();
    void stopSchedule();
    void onEnable();
    void onDisable();
    // Unregisters and lets go of the recorder, the queue, the node, the material and the attach
    // util; the player then does nothing.
    void destroy();

    void setAnimation(const std::string& name, bool loop);
    void addAnimation(const std::string& name, bool loop, float delay = 0);
    Animation* findAnimation(const std::string& name) const;

    // These two record every animation again with the new look.
    void setSkin(const std::string& skinName);
    void setSkin(const char* skinName);
    bool setAttachment(const std::string& slotName, const std::string& attachmentName);
    bool setAttachment(const std::string& slotName, const char* attachmentName);
    Attachment* getAttachment(const std::string& slotName, const std::string& attachmentName) const;
    Bone* findBone(const std::string& boneName) const;
    Slot* findSlot(const std::string& slotName) const;
    Skeleton* getSkeleton() const;
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();

    void updateAnimationCache(const std::string& animationName);
    void updateAllAnimationCache();

    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }
    void paused(bool value) { _paused = value; }
    void setColor(pellum2d::Color4B& color);
    void setBatchEnabled(bool enabled) { _batch = enabled; }
    void setOpacityModifyRGB(bool value) { _premultipliedAlpha = value; }
    bool isOpacityModifyRGB() const { return _premultipliedAlpha; }
    void setUseTint(bool enabled) { _useTint = enabled; }
    void setStartListener(const AnimationListener& listener) { _startListener = listener; }
    void setEndListener(const AnimationListener& listener) { _endListener = listener; }
    void setCompleteListener(const AnimationListener& listener) { _completeListener = listener; }

    void bindNodeProxy(pellum2d::renderer::NodeProxy* node);
    void setEffect(pellum2d::renderer::EffectVariant* effect);
    void setAttachUtil(CacheModeAttachUtil* attachUtil);

    SkeletonCache* getSkeletonCache() const { return _skeletonCache; }
    int getCurrentFrameIndex() const { return _curFrameIndex; }

private:
    // Calls a listener on a copy (it may replace itself); false when the player was destroyed
    // meanwhile.
    bool notify(const AnimationListener& listener, const std::string& name);
    void clearQueue();

    float _timeScale = 1;
    bool _paused = false;
    bool _batch = false;
    pellum2d::Color4F _nodeColor = pellum2d::Color4F(1, 1, 1, 1);
    bool _premultipliedAlpha = false;
    pellum2d::renderer::NodeProxy* _nodeProxy = nullptr;
    pellum2d::renderer::EffectVariant* _effect = nullptr;
    AnimationListener _startListener;
    AnimationListener _endListener;
    AnimationListener _completeListener;
    SkeletonCache* _skeletonCache = nullptr;
    SkeletonCache::AnimationData* _animationData = nullptr;
    int32_t _curFrameIndex = -1;
    float _accTime = 0;
    int32_t _playCount = 0;
    int32_t _playTimes = 0;
    bool _isAniComplete = true;
    std::string _animationName;
    bool _useTint = false;
    std::deque<AniQueueData*> _animationQueue;
    AniQueueData* _headAnimation = nullptr;
    CacheModeAttachUtil* _attachUtil = nullptr;
};

} // namespace spine
