// jsb.VideoPlayer: the video player's script class, written by hand in the shape of the
// generated bindings because three of its functions have no table form: the finalizer leaves
// the native player alive (only destroy() releases it), destroy() cuts the script object loose,
// and event listeners are called with the player's script object as `this`.
#include "jsb_video.h"

#include <functional>
#include <new>
#include <string>

#include "base/PMLog.h"
#include "jsb_bound_method.h"
#include "jsb_conversions.h"
#include "jsb_script_function.h"
#include "renderer/gfx/PMTexture.h"
#include "widgets/VideoPlayer.h"

using pellum2d::VideoPlayer;
using pellum2d::jsbinternal::callMethod;

se::Object* __jsb_pellum2d_VideoPlayer_proto = nullptr;
se::Class* __jsb_pellum2d_VideoPlayer_class = nullptr;

// The bound function js_video_VideoPlayer_<method>: arguments and result convert directly.
#define JSB_VIDEO_METHOD(method)                                        \
    static bool js_video_VideoPlayer_##method(se::State& s)             \
    {                                                                   \
        return callMethod(s, __FUNCTION__, &VideoPlayer::method);       \
    }                                                                   \
    SE_BIND_FUNC(js_video_VideoPlayer_##method)

JSB_VIDEO_METHOD(setURL)
JSB_VIDEO_METHOD(play)
JSB_VIDEO_METHOD(pause)
JSB_VIDEO_METHOD(stop)
JSB_VIDEO_METHOD(seekTo)
JSB_VIDEO_METHOD(currentTime)
JSB_VIDEO_METHOD(duration)
JSB_VIDEO_METHOD(setVisible)
JSB_VIDEO_METHOD(setFrame)
JSB_VIDEO_METHOD(setFullScreenEnabled)
JSB_VIDEO_METHOD(setKeepAspectRatioEnabled)
JSB_VIDEO_METHOD(isKeepAspectRatioEnabled)
JSB_VIDEO_METHOD(onPlayEvent)
JSB_VIDEO_METHOD(setShowRawFrame)
JSB_VIDEO_METHOD(getFrame)
JSB_VIDEO_METHOD(getFrameWidth)
JSB_VIDEO_METHOD(getFrameHeight)
JSB_VIDEO_METHOD(getVideoTexDataSize)
JSB_VIDEO_METHOD(getFrameChannel)
JSB_VIDEO_METHOD(pushFrameDataToTexture2D)
JSB_VIDEO_METHOD(update)

// A function kept by the player's script object (so it lives as long as that object; rooted
// by the listener instead when the adapter cannot attach it) and called with it as `this`; anything but a function gives an empty listener.
static bool js_video_VideoPlayer_addEventListener(se::State& s)
{
    auto* cobj = static_cast<VideoPlayer*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_video_VideoPlayer_addEventListener : Invalid Native Object");
    const auto& args = s.args();
    if (args.size() != 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)args.size(), 2);
        return false;
    }
    std::string name;
    bool ok = seval_to_std_string(args[0], &name);
    std::function<void()> listener;
    if (args[1].isObject() && args[1].toObject()->isFunction() && s.thisObject() != nullptr) {
        se::Value func = pellum2d::jsbinternal::keepFunction(s.thisObject(), args[1].toObject());
        se::Value self(s.thisObject());
        listener = [func, self]() {
            se::ScriptEngine::getInstance()->clearException();
            // What the listener throws is reported and goes no further.
            pellum2d::jsbinternal::callAttachedFunction(func, self, se::ValueArray());
        };
    }
    SE_PRECONDITION2(ok, false, "js_video_VideoPlayer_addEventListener : Error processing arguments");
    // The name's conversion may have run script that destroyed the player.
    SE_PRECONDITION2(s.nativeThisStillLive(), false, "js_video_VideoPlayer_addEventListener : Invalid Native Object");
    cobj->addEventListener(name, listener);
    return true;
}
SE_BIND_FUNC(js_video_VideoPlayer_addEventListener)

// Releases the native player (normally its last count) and cuts the script object loose; a
// second call finds nothing to do.
static bool js_video_VideoPlayer_destroy(se::State& s)
{
    return pellum2d::jsbinternal::releaseAndCutLoose<VideoPlayer>(s);
}
SE_BIND_FUNC(js_video_VideoPlayer_destroy)

// The native player outlives its script object: scripts must call destroy().
static bool js_pellum2d_VideoPlayer_finalize(se::State& s)
{
    return true;
}
SE_BIND_FINALIZE_FUNC(js_pellum2d_VideoPlayer_finalize)

static bool js_video_VideoPlayer_constructor(se::State& s)
{
    return pellum2d::jsbinternal::constructRefNative<VideoPlayer>(s);
}
SE_BIND_CTOR(js_video_VideoPlayer_constructor, __jsb_pellum2d_VideoPlayer_class, js_pellum2d_VideoPlayer_finalize)

bool js_register_video_VideoPlayer(se::Object* obj)
{
    auto* cls = se::Class::create("VideoPlayer", obj, nullptr, js_video_VideoPlayer_constructorRegistry);
    if (cls == nullptr) {
        pellum2d::log("js_register_video_VideoPlayer: the script class VideoPlayer could not be created");
        return false;
    }
    cls->defineFunction("setURL", js_video_VideoPlayer_setURLRegistry);
    cls->defineFunction("play", js_video_VideoPlayer_playRegistry);
    cls->defineFunction("pause", js_video_VideoPlayer_pauseRegistry);
    cls->defineFunction("stop", js_video_VideoPlayer_stopRegistry);
    cls->defineFunction("seekTo", js_video_VideoPlayer_seekToRegistry);
    cls->defineFunction("currentTime", js_video_VideoPlayer_currentTimeRegistry);
    cls->defineFunction("duration", js_video_VideoPlayer_durationRegistry);
    cls->defineFunction("setVisible", js_video_VideoPlayer_setVisibleRegistry);
    cls->defineFunction("setFrame", js_video_VideoPlayer_setFrameRegistry);
    cls->defineFunction("setFullScreenEnabled", js_video_VideoPlayer_setFullScreenEnabledRegistry);
    cls->defineFunction("setKeepAspectRatioEnabled", js_video_VideoPlayer_setKeepAspectRatioEnabledRegistry);
    cls->defineFunction("isKeepAspectRatioEnabled", js_video_VideoPlayer_isKeepAspectRatioEnabledRegistry);
    cls->defineFunction("addEventListener", js_video_VideoPlayer_addEventListenerRegistry);
    cls->defineFunction("onPlayEvent", js_video_VideoPlayer_onPlayEventRegistry);
    cls->defineFunction("setShowRawFrame", js_video_VideoPlayer_setShowRawFrameRegistry);
    cls->defineFunction("getFrame", js_video_VideoPlayer_getFrameRegistry);
    cls->defineFunction("getFrameWidth", js_video_VideoPlayer_getFrameWidthRegistry);
    cls->defineFunction("getFrameHeight", js_video_VideoPlayer_getFrameHeightRegistry);
    cls->defineFunction("getVideoTexDataSize", js_video_VideoPlayer_getVideoTexDataSizeRegistry);
    cls->defineFunction("getFrameChannel", js_video_VideoPlayer_getFrameChannelRegistry);
    cls->defineFunction("pushFrameDataToTexture2D", js_video_VideoPlayer_pushFrameDataToTexture2DRegistry);
    cls->defineFunction("update", js_video_VideoPlayer_updateRegistry);
    cls->defineFunction("destroy", js_video_VideoPlayer_destroyRegistry);
    cls->defineFinalizeFunction(js_pellum2d_VideoPlayer_finalizeRegistry);
    cls->install();
    JSBClassType::registerClass<VideoPlayer>(cls);
    __jsb_pellum2d_VideoPlayer_proto = cls->getProto();
    __jsb_pellum2d_VideoPlayer_class = cls;
    se::ScriptEngine::getInstance()->clearException();
    return true;
}

bool register_all_video(se::Object* obj)
{
    se::Value ns;
    return pellum2d::jsbinternal::jsbNamespace(obj, &ns) && js_register_video_VideoPlayer(ns.toObject());
}
