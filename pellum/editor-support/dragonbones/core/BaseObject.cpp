// Pools, registry and recycle callback of the DragonBones runtime objects.
#include "BaseObject.h"

#include "DragonBones.h"

#include <algorithm>

namespace dragonBones {

std::uint32_t BaseObject::_hashCode = 0;
std::uint32_t BaseObject::_defaultMaxCount = 3000;
std::map<std::uint64_t, std::uint32_t> BaseObject::_maxCountMap;
std::map<std::uint64_t, std::vector<BaseObject*>> BaseObject::_poolsMap;
std::vector<BaseObject*> BaseObject::__allDragonBonesObjects;
BaseObject::RecycleOrDestroyCallback BaseObject::_recycleOrDestroyCallback;
std::size_t BaseObject::_registryHoles = 0;

BaseObject::BaseObject() : hashCode(_hashCode++)
{
    // Holes are squeezed out once they make up half the registry: amortised constant time.
    if (_registryHoles > 64 && _registryHoles * 2 > __allDragonBonesObjects.size()) _compactRegistry();
    _registryIndex = static_cast<std::uint32_t>(__allDragonBonesObjects.size());
    __allDragonBonesObjects.push_back(this);
}

BaseObject::~BaseObject()
{
    if (_recycleOrDestroyCallback) _recycleOrDestroyCallback(this, 1);
    auto& all = __allDragonBonesObjects;
    if (_registryIndex < all.size() && all[_registryIndex] == this) {
        all[_registryIndex] = nullptr;
        ++_registryHoles;
    }
}

void BaseObject::_compactRegistry()
{
    if (_registryHoles == 0) return;
    auto& all = __allDragonBonesObjects;
    std::size_t kept = 0;
    for (auto* object : all) {
        if (object == nullptr) continue;
        object->_registryIndex = static_cast<std::uint32_t>(kept);
        all[kept++] = object;
    }
    all.resize(kept);
    _registryHoles = 0;
}

void BaseObject::returnToPool()
{
    _onClear();
    _returnObject(this);
}

void BaseObject::_returnObject(BaseObject* object)
{
    // An object already in its pool stays there: deleting it would leave the pool pointing at
    // freed memory.
    if (object->_isInPool) return;
    const auto classType = object->getClassTypeIndex();
    const auto maxIt = _maxCountMap.find(classType);
    const auto maxCount = maxIt != _maxCountMap.end() ? maxIt->second : _defaultMaxCount;
    auto& pool = _poolsMap[classType];
    if (DragonBones::checkInPool && pool.size() >= maxCount) {
        delete object;
        return;
    }
    object->_isInPool = true;
    pool.push_back(object);
    if (_recycleOrDestroyCallback) _recycleOrDestroyCallback(object, 0);
}

void BaseObject::_trimPool(std::vector<BaseObject*>& pool, std::uint32_t maxCount)
{
    if (pool.size() <= maxCount) return;
    // Detach the surplus first: a destructor may return other objects to pools.
    std::vector<BaseObject*> surplus(pool.begin() + maxCount, pool.end());
    pool.resize(maxCount);
    for (auto* object : surplus) delete object;
}

void BaseObject::setMaxCount(std::uint64_t classType, std::uint32_t maxCount)
{
    if (classType != 0) {
        const auto it = _poolsMap.find(classType);
        if (it != _poolsMap.end()) _trimPool(it->second, maxCount);
        _maxCountMap[classType] = maxCount;
        return;
    }
    _defaultMaxCount = maxCount;
    for (auto& pair : _poolsMap) {
        _trimPool(pair.second, maxCount);
        const auto maxIt = _maxCountMap.find(pair.first);
        if (maxIt != _maxCountMap.end()) maxIt->second = maxCount;
    }
}

void BaseObject::clearPool(std::uint64_t classType)
{
    if (classType != 0) {
        const auto it = _poolsMap.find(classType);
        if (it != _poolsMap.end()) _trimPool(it->second, 0);
        return;
    }
    for (auto& pair : _poolsMap) _trimPool(pair.second, 0);
}

void BaseObject::setObjectRecycleOrDestroyCallback(const RecycleOrDestroyCallback& callback)
{
    _recycleOrDestroyCallback = callback;
}

} // namespace dragonBones
