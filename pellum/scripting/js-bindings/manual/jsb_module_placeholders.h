// Register callbacks of the script modules whose native subsystems are not built yet. Each one
// only creates its namespace object(s) on the global object, so that scripts and the module
// order already look as they will; as a subsystem lands, its real callback replaces the
// placeholder here (move the declaration to the module's own header and delete the stub).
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
bool register_all_pellum2dx_dragonbones(se::Object* global);
bool register_all_dragonbones_manual(se::Object* global);
#include "auto/jsb_pellum2dx_particle_auto.h"
// 24-25. Native widgets.
#include "jsb_video.h"
#include "jsb_webview.h"
