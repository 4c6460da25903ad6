// Reference counting for engine objects.
#include "base/PMRef.h"

#include "base/PMAutoreleasePool.h"

namespace pellum2d {

// Starts at 1 for the creator's own reference, which a later release or autorelease must balance.
Ref::Ref() : _refCount(1) {}

Ref::~Ref() = default;

void Ref::retain() { ++_refCount; }

void Ref::release()
{
    --_refCount;
    // Nothing may touch members past this point, since the object may be gone.
    if (_refCount == 0) delete this;
}

Ref* Ref::autorelease()
{
    PoolManager::getInstance()->getCurrentPool()->addObject(this);
    return this;
}

unsigned int Ref::getReferenceCount() const { return _refCount; }

} // namespace pellum2d
