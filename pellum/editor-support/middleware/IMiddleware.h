// The contract of objects that build all of their geometry themselves every frame (particle
// emitters, skeletons, armatures): the middleware manager updates and renders them in the
// render order of their nodes.
#pragma once

#include <cstdint>

namespace pellum2d {
namespace middleware {

class IMiddleware {
public:
    // Tells every middleware manager that the object is gone (MiddlewareManager.cpp).
    virtual ~IMiddleware();
    virtual void update(float dt) = 0;
    virtual void render(float dt) = 0;
    // The render order of the node the object draws for, 0 without one.
    virtual uint32_t getRenderOrder() const = 0;
};

} // namespace middleware
} // namespace pellum2d
