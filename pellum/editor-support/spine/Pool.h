// Recycles objects: the last one freed is the first one handed out again.
#pragma once

#include "spine/ContainerUtil.h"
#include "spine/Vector.h"

namespace spine {

template <typename T>
class Pool : public SpineObject {
public:
    Pool() {}
    ~Pool() override { ContainerUtil::cleanUpVectorOfPointers(_objects); }

    T* obtain()
    {
        if (_objects.size() > 0) {
            T** object = &_objects[_objects.size() - 1];
            T* ret = *object;
            _objects.removeAt(_objects.size() - 1);
            return ret;
        }
        return new (__FILE__, __LINE__) T();
    }

    // The owner resets the object before handing it back.
    void free(T* object)
    {
        if (!_objects.contains(object)) _objects.add(object);
    }

    size_t size() const { return _objects.size(); }

private:
    Vector<T*> _objects;
};

} // namespace spine
