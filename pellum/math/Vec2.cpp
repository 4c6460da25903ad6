// Constants of the 2D vector.
#include "math/Vec2.h"

namespace pellum2d {

const Vec2 Vec2::ZERO;

} // namespace pellum2d
