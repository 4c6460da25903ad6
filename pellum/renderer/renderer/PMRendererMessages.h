// The fixed diagnostics of the material classes and the program library, in one table so that
// callers and tests name a message instead of repeating its text. Each text carries its level
// letter and number; rendererMessage prints it on standard output, ending it with one line break.
#pragma once

namespace pellum2d {
namespace renderer {
namespace messages {

// Technique parameters.
constexpr const char* PARAMETER_INT_CONSTRUCTOR = "W/renderer (139): This constructor only supports INT/INT2/INT3/INT4.";
constexpr const char* PARAMETER_FLOAT_CONSTRUCTOR =
    "W/renderer (191): This constructor only supports FLAOT/FLOAT2/FLOAT3/FLOAT4/MAT2/MAT3/MAT4/COLOR3/COLOR4.";
constexpr const char* PARAMETER_SET_VALUE = "D/renderer (412): Not support Parameter::setValue with type : %d\n";
// Byte sizes are 16 bits: a longer shared array would be read with a cut length.
constexpr const char* PARAMETER_SHARED_TOO_LONG =
    "W/renderer (236): Can not share a typed array of %zu bytes as parameter %s: at most 65535 bytes.";

// Effects, by operation, for a pass index outside the pass list.
constexpr const char* EFFECT_GET_DEFINE = "D/renderer (43): EffectBase::getDefine error passIdx [%d]\n";
constexpr const char* EFFECT_DEFINE = "D/renderer (66): EffectBase::define error passIdx [%d]\n";
constexpr const char* EFFECT_GET_PROPERTY = "D/renderer (86): EffectBase::getProperty error passIdx [%d]\n";
constexpr const char* EFFECT_SET_PROPERTY = "D/renderer (109): EffectBase::setProperty error passIdx [%d]\n";
constexpr const char* EFFECT_SET_PROPERTY_POINTER = "D/renderer (129): EffectBase::setProperty error passIdx [%d]\n";
constexpr const char* EFFECT_SET_CULL_MODE = "D/renderer (149): EffectBase::setCullMode error passIdx [%d]\n";
constexpr const char* EFFECT_SET_BLEND = "D/renderer (167): EffectBase::setBlend error passIdx [%d]\n";
constexpr const char* EFFECT_SET_STENCIL_TEST = "D/renderer (185): EffectBase::setStencilTest error passIdx [%d]\n";
constexpr const char* EFFECT_SET_STENCIL = "D/renderer (203): EffectBase::setStencil error passIdx [%d]\n";
constexpr const char* EFFECT_SET_DEPTH = "D/renderer (222): EffectBase::setDepth error passIdx [%d]\n";

// Program library.
constexpr const char* PROGRAM_DEFINE_EXISTS = "W/renderer (194): Failed to define shader %s: already exists.\n";
constexpr const char* PROGRAM_UNROLL_RANGE =
    "E/renderer (139): Unroll For Loops Error: begin and end of range must be an int num.";

// Stencil masks.
constexpr const char* STENCIL_PUSH_OUT_OF_RANGE = "StencilManager:pushMask _maxLevel:%d is out of range";
constexpr const char* STENCIL_EXIT_EMPTY = "StencilManager:exitMask _maskStack:%zu size is 0";

// Lights.
constexpr const char* LIGHT_SHADOW_TYPE = "W/renderer (167): Shadow of this light type is not supported";

// Renderers.
constexpr const char* RECYCLE_POOL_MISSING = "W/renderer (66): Failed to get data %zu, index not found.\n";
constexpr const char* PROPERTY_TYPE_UNKNOWN = "W/renderer (209): Failed to set technique property, type unknown";
constexpr const char* PROPERTY_VALUE_NOT_FOUND = "W/renderer (225): Failed to set technique property %s, value not found\n";
constexpr const char* TEXTURE_UNITS_EXCEEDED =
    "W/renderer (376): Trying to use %d texture uints while this GPU only supports %d\n";
// A device ended by gfx.Device.destroy while a renderer still holds it.
constexpr const char* DEVICE_DESTROYED_INIT = "E/renderer: the graphics device was destroyed; the renderer is not set up";
constexpr const char* DEVICE_DESTROYED_RENDER = "E/renderer: the graphics device was destroyed; nothing is rendered";

} // namespace messages

// Prints one of the texts above, formatted like printf.
void rendererMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace renderer
} // namespace pellum2d
