// The graphics device module: the one GL device of the engine (two-state commit model), its GL
// resources (textures, render buffers, frame buffers, programs, vertex and index buffers and
// vertex formats), the GL state cache and the GPU capabilities. The renderer, the middleware
// meshes, the WebGL-style API and the gfx script bindings draw through it, on the GL thread.
#pragma once

#include "renderer/gfx/PMConfiguration.h"
#include "renderer/gfx/PMDeviceGraphics.h"
#include "renderer/gfx/PMFrameBuffer.h"
#include "renderer/gfx/PMGLStateCache.h"
#include "renderer/gfx/PMGfxDefine.h"
#include "renderer/gfx/PMIndexBuffer.h"
#include "renderer/gfx/PMProgram.h"
#include "renderer/gfx/PMRenderBuffer.h"
#include "renderer/gfx/PMState.h"
#include "renderer/gfx/PMTexture2D.h"
#include "renderer/gfx/PMVertexBuffer.h"
#include "renderer/gfx/PMVertexFormat.h"
