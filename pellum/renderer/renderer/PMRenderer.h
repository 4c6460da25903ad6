// The renderer module: the material model (technique parameters, passes, techniques, effects and
// effect variants), the shader program library that turns templates into linked programs, and
// the frame's scene: cameras, lights, views, models and their input assemblers.
// Assemblers, models, the batcher and the renderers read materials through these classes; the
// `renderer` script bindings create and drive them.
#pragma once

#include "renderer/renderer/PMBaseRenderer.h"
#include "renderer/renderer/PMCamera.h"
#include "renderer/renderer/PMEffect.h"
#include "renderer/renderer/PMEffectBase.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/renderer/PMForwardRenderer.h"
#include "renderer/renderer/PMInputAssembler.h"
#include "renderer/renderer/PMLight.h"
#include "renderer/renderer/PMModel.h"
#include "renderer/renderer/PMPass.h"
#include "renderer/renderer/PMProgramLib.h"
#include "renderer/renderer/PMScene.h"
#include "renderer/renderer/PMStencilManager.h"
#include "renderer/renderer/PMTechnique.h"
#include "renderer/renderer/PMView.h"
