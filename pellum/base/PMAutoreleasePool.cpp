// The per-frame autorelease pool and its manager.
#include "base/PMAutoreleasePool.h"

#include "base/PMRef.h"

namespace pellum2d {

AutoreleasePool::AutoreleasePool(const std::string& name) : _name(name)
{
    _objects.reserve(150);
    PoolManager::getInstance()->push(this);
}

void AutoreleasePool::addObject(Ref* object) { _objects.push_back(object); }

void AutoreleasePool::clear()
{
    // Move the list out first: destructors may autorelease into this pool while we release.
    std::vector<Ref*> releasing;
    releasing.swap(_objects);
    for (Ref* object : releasing) object->release();
}

PoolManager* PoolManager::s_singleInstance = nullptr;

PoolManager* PoolManager::getInstance()
{
    if (s_singleInstance == nullptr) {
        s_singleInstance = new PoolManager();
        new AutoreleasePool("autorelease pool");
    }
    return s_singleInstance;
}

PoolManager::PoolManager() { _poolStack.reserve(10); }

AutoreleasePool* PoolManager::getCurrentPool() const { return _poolStack.back(); }

void PoolManager::push(AutoreleasePool* pool) { _poolStack.push_back(pool); }

} // namespace pellum2d
