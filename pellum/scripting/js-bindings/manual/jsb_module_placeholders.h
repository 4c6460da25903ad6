// The headers of the script modules' register callbacks, in the order the module registry
// installs them (every subsystem is built: no placeholder callback is left).
#pragma once

namespace se {
class Object;
}

// 1. Script globals.
#include "jsb_global.h"
// 2. WebGL-style functions of `__gl`.
#include "jsb_opengl_manual.h"
// 3-9. Engine core, fonts, network, XMLHttpRequest, assets manager.
#include "jsb_xmlhttprequest.h"
// 10-13. Graphics device and renderer.
#include "auto/jsb_gfx_auto.h"
#include "manual/jsb_gfx_manual.h"
#include "auto/jsb_renderer_auto.h"
#include "manual/jsb_renderer_manual.h"
// 14-17. Host bridge, audio, WebSocket, Socket.IO.
#include "JavaScriptObjCBridge.h"
#include "auto/jsb_pellum2dx_audioengine_auto.h"
#include "jsb_websocket.h"
#include "jsb_socketio.h"
// 18-23. Middleware, Spine, DragonBones, particles.
#include "auto/jsb_pellum2dx_editor_support_auto.h"
#include "auto/jsb_pellum2dx_spine_auto.h"
#include "manual/jsb_spine_runtime_manual.h"
#include "manual/jsb_spine_manual.h"
#include "auto/jsb_pellum2dx_dragonbones_auto.h"
#include "manual/jsb_dragonbones_manual.h"
#include "auto/jsb_pellum2dx_particle_auto.h"
// 24-25. Native widgets.
#include "jsb_video.h"
#include "jsb_webview.h"
