// Types shared by the graphics device and everything that draws through it: the GL enums the
// device state takes, the uniform element type, the name hash that keys uniforms and vertex
// attributes, and the engine's attribute-name constants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace pellum2d {
namespace renderer {

// Uniforms and vertex attributes are keyed everywhere by this hash of their name.
inline size_t nameHash(const std::string& name) { return std::hash<std::string>{}(name); }

enum class UniformElementType : uint8_t {
    FLOAT = 0,
    INT = 1,
};

// The enum values are the GL ones, so they go to GL unchanged.
enum class BlendFactor : uint16_t {
    ZERO = 0,
    ONE = 1,
    SRC_COLOR = 0x0300,
    ONE_MINUS_SRC_COLOR = 0x0301,
    SRC_ALPHA = 0x0302,
    ONE_MINUS_SRC_ALPHA = 0x0303,
    DST_ALPHA = 0x0304,
    ONE_MINUS_DST_ALPHA = 0x0305,
    DST_COLOR = 0x0306,
    ONE_MINUS_DST_COLOR = 0x0307,
    SRC_ALPHA_SATURATE = 0x0308,
    CONSTANT_COLOR = 0x8001,
    ONE_MINUS_CONSTANT_COLOR = 0x8002,
    CONSTANT_ALPHA = 0x8003,
    ONE_MINUS_CONSTANT_ALPHA = 0x8004,
};

enum class BlendOp : uint16_t {
    ADD = 0x8006,
    SUBTRACT = 0x800A,
    REVERSE_SUBTRACT = 0x800B,
};

enum class ComparisonFunc : uint16_t {
    NEVER = 0x0200,
    LESS = 0x0201,
    EQUAL = 0x0202,
    LESS_EQUAL = 0x0203,
    GREATER = 0x0204,
    NOT_EQUAL = 0x0205,
    GREATER_EQUAL = 0x0206,
    ALWAYS = 0x0207,
};

enum class StencilOp : uint16_t {
    ZERO = 0,
    KEEP = 0x1E00,
    REPLACE = 0x1E01,
    INCR = 0x1E02,
    DECR = 0x1E03,
    INVERT = 0x150A,
    INCR_WRAP = 0x8507,
    DECR_WRAP = 0x8508,
};

// NONE switches face culling off; the others are the GL face to cull.
enum class CullMode : uint16_t {
    NONE = 0,
    FRONT = 0x0404,
    BACK = 0x0405,
    FRONT_AND_BACK = 0x0408,
};

enum class PrimitiveType : uint16_t {
    POINTS = 0x0000,
    LINES = 0x0001,
    LINE_LOOP = 0x0002,
    LINE_STRIP = 0x0003,
    TRIANGLES = 0x0004,
    TRIANGLE_STRIP = 0x0005,
    TRIANGLE_FAN = 0x0006,
};

enum class Usage : uint16_t {
    STATIC = 0x88E4,
    DYNAMIC = 0x88E8,
    STREAM = 0x88E0,
};

enum class IndexFormat : uint16_t {
    UINT8 = 0x1401,
    UINT16 = 0x1403,
    UINT32 = 0x1405,
};

enum class AttribType : uint16_t {
    INT8 = 0x1400,
    UINT8 = 0x1401,
    INT16 = 0x1402,
    UINT16 = 0x1403,
    INT32 = 0x1404,
    UINT32 = 0x1405,
    FLOAT32 = 0x1406,
};

// Bits of the flags that DeviceGraphics::clear takes.
enum ClearFlag : uint8_t {
    CLEAR_NONE = 0,
    CLEAR_COLOR = 1,
    CLEAR_DEPTH = 2,
    CLEAR_STENCIL = 4,
};

extern const char* ATTRIB_NAME_POSITION;
extern const char* ATTRIB_NAME_NORMAL;
extern const char* ATTRIB_NAME_TANGENT;
extern const char* ATTRIB_NAME_BITANGENT;
extern const char* ATTRIB_NAME_WEIGHTS;
extern const char* ATTRIB_NAME_JOINTS;
extern const char* ATTRIB_NAME_COLOR;
extern const char* ATTRIB_NAME_COLOR0;
extern const char* ATTRIB_NAME_COLOR1;
extern const char* ATTRIB_NAME_UV;
extern const char* ATTRIB_NAME_UV0;
extern const char* ATTRIB_NAME_UV1;
extern const char* ATTRIB_NAME_UV2;
extern const char* ATTRIB_NAME_UV3;
extern const char* ATTRIB_NAME_UV4;
extern const char* ATTRIB_NAME_UV5;
extern const char* ATTRIB_NAME_UV6;
extern const char* ATTRIB_NAME_UV7;

extern const size_t ATTRIB_NAME_POSITION_HASH;
extern const size_t ATTRIB_NAME_NORMAL_HASH;
extern const size_t ATTRIB_NAME_TANGENT_HASH;
extern const size_t ATTRIB_NAME_BITANGENT_HASH;
extern const size_t ATTRIB_NAME_WEIGHTS_HASH;
extern const size_t ATTRIB_NAME_JOINTS_HASH;
extern const size_t ATTRIB_NAME_COLOR_HASH;
extern const size_t ATTRIB_NAME_COLOR0_HASH;
extern const size_t ATTRIB_NAME_COLOR1_HASH;
extern const size_t ATTRIB_NAME_UV_HASH;
extern const size_t ATTRIB_NAME_UV0_HASH;
extern const size_t ATTRIB_NAME_UV1_HASH;
extern const size_t ATTRIB_NAME_UV2_HASH;
extern const size_t ATTRIB_NAME_UV3_HASH;
extern const size_t ATTRIB_NAME_UV4_HASH;
extern const size_t ATTRIB_NAME_UV5_HASH;
extern const size_t ATTRIB_NAME_UV6_HASH;
extern const size_t ATTRIB_NAME_UV7_HASH;

} // namespace renderer
} // namespace pellum2d
