// The math module: the engine's value types (vectors, matrix, quaternion, size, rectangle,
// colours) and the static helpers around them. Plain values with no shared state; used by
// the renderer, the script conversions, the canvas and text layout, and the skeletal
// animation integrations.
#pragma once

#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "math/Quaternion.h"
#include "math/Mat4.h"
#include "math/MathUtil.h"
#include "math/PMGeometry.h"
#include "math/PMColor.h"
