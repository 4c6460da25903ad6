// The matrix arithmetic of node transforms, shared by the render flow's passes and the node
// proxies so that both give the same bits. Internal to the scene module.
#pragma once

#include <cstdint>

namespace pellum2d {
namespace renderer {
namespace nodemath {

// out = translation * rotation * scale from a node's 10 transform floats (position x, y, z;
// quaternion x, y, z, w; scale x, y, z), column-major. A 2D node ignores position z and
// scale z. Equal to identity post-multiplied by T, R and S in turn.
inline void composeTRS(const float* t, bool is3D, float* out) {
    const float qx = t[3], qy = t[4], qz = t[5], qw = t[6];
    const float x2 = qx + qx, y2 = qy + qy, z2 = qz + qz;
    const float xx2 = qx * x2, yy2 = qy * y2, zz2 = qz * z2;
    const float xy2 = qx * y2, xz2 = qx * z2, yz2 = qy * z2;
    const float wx2 = qw * x2, wy2 = qw * y2, wz2 = qw * z2;
    const float sx = t[7], sy = t[8], sz = is3D ? t[9] : 1.0f;
    out[0] = (1.0f - yy2 - zz2) * sx;
    out[1] = (xy2 + wz2) * sx;
    out[2] = (xz2 - wy2) * sx;
    out[3] = 0.0f;
    out[4] = (xy2 - wz2) * sy;
    out[5] = (1.0f - xx2 - zz2) * sy;
    out[6] = (yz2 + wx2) * sy;
    out[7] = 0.0f;
    out[8] = (xz2 + wy2) * sz;
    out[9] = (yz2 - wx2) * sz;
    out[10] = (1.0f - xx2 - yy2) * sz;
    out[11] = 0.0f;
    out[12] = t[0];
    out[13] = t[1];
    out[14] = is3D ? t[2] : 0.0f;
    out[15] = 1.0f;
}

// out = a * b (column-major); out must be neither a nor b.
inline void multiply(const float* __restrict a, const float* __restrict b, float* __restrict out) {
    for (int c = 0; c < 4; ++c) {
        const float b0 = b[c * 4], b1 = b[c * 4 + 1], b2 = b[c * 4 + 2], b3 = b[c * 4 + 3];
        for (int r = 0; r < 4; ++r) {
            out[c * 4 + r] = a[r] * b0 + a[4 + r] * b1 + a[8 + r] * b2 + a[12 + r] * b3;
        }
    }
}

} // namespace nodemath
} // namespace renderer
} // namespace pellum2d
