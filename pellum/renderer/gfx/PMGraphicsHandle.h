// Base of every GL resource the graphics device owns: a reference-counted holder of one GL
// object name.
#pragma once

#include "base/PMRef.h"

#include <GLES3/gl3.h>

namespace pellum2d {
namespace renderer {

class GraphicsHandle : public Ref {
public:
    GraphicsHandle() = default;
    ~GraphicsHandle() override = default;

    // The GL object name; 0 before the object is created and after it is destroyed.
    GLuint getHandle() const { return _glID; }

protected:
    GLuint _glID = 0;
};

} // namespace renderer
} // namespace pellum2d
