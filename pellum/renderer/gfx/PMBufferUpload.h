// Internal to the graphics device: the GL store upload shared by vertex and index buffers.
#pragma once

#include <GLES3/gl3.h>

#include <cstddef>
#include <cstdint>

namespace pellum2d {
namespace renderer {
namespace bufferdetail {

// Writes length bytes at offset into the buffer bound to target. When the store must be
// (re)created it is allocated at storeBytes first, so an upload smaller than the store or at
// a non-zero offset never makes GL read past the caller's bytes.
void uploadBufferData(GLenum target, bool* needNewStore, uint32_t storeBytes, GLenum usage,
                      uint32_t offset, const void* data, size_t length);

} // namespace bufferdetail
} // namespace renderer
} // namespace pellum2d
