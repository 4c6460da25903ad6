// View direction and position from the view matrix.
#include "renderer/renderer/PMView.h"

namespace pellum2d {
namespace renderer {

void View::getForward(Vec3& out) const
{
    out = Vec3(matView.m[2], matView.m[6], matView.m[10]);
}

void View::getPosition(Vec3& out) const
{
    Mat4 inverse = matView.getInversed();
    out = Vec3(inverse.m[12], inverse.m[13], inverse.m[14]);
}

} // namespace renderer
} // namespace pellum2d
