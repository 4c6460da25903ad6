// The renderer module: the material model (technique parameters, passes, techniques, effects and
// effect variants) and the shader program library that turns templates into linked programs.
// Assemblers, models, the batcher and the renderers read materials through these classes; the
// `renderer` script bindings create and drive them.
#pragma once

#include "renderer/renderer/PMEffect.h"
#include "renderer/renderer/PMEffectBase.h"
#include "renderer/renderer/PMEffectVariant.h"
#include "renderer/renderer/PMPass.h"
#include "renderer/renderer/PMProgramLib.h"
#include "renderer/renderer/PMTechnique.h"
