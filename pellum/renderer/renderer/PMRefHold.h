// Swaps the object a member pointer holds a reference on: the new one is retained before the old
// one is released, so handing in the object already held keeps it alive.
#pragma once

namespace pellum2d {
namespace renderer {

template <typename T>
void holdRef(T*& slot, T* object)
{
    if (slot == object) return;
    if (object) object->retain();
    if (slot) slot->release();
    slot = object;
}

} // namespace renderer
} // namespace pellum2d
