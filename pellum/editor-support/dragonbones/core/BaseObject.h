// Base of every pooled DragonBones runtime object: per-class pools of cleared objects, the
// registry of live objects and the callback that hears of every recycle and destruction.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <vector>

namespace dragonBones {

// Declares the type index of a pooled class: a small number, 1 for the first class asked for
// its index, 2 for the next and so on. Unique per class, stable within a run and never 0; small,
// so that scripts can hold it in a 32-bit number and hand it back to setMaxCount and clearPool.
#define DRAGONBONES_TYPE_INDEX(CLASS)                                                   \
public:                                                                                 \
    static std::uint64_t getTypeIndex()                                                 \
    {                                                                                   \
        static const std::uint64_t index = ::dragonBones::BaseObject::_nextTypeIndex(); \
        return index;                                                                   \
    }                                                                                   \
    std::uint64_t getClassTypeIndex() const override { return getTypeIndex(); }

// Asks for every cache line of an object of a known size ahead of reading it. Only a hint:
// it reads nothing.
template <std::size_t Size>
inline void prefetchObject(const void* object)
{
    const char* bytes = static_cast<const char*>(object);
    for (std::size_t offset = 0; offset < Size; offset += 64) __builtin_prefetch(bytes + offset);
    // An object need not start on a line: its last byte may lie one line further.
    if (Size % 64 != 0) __builtin_prefetch(bytes + Size - 1);
}

class BaseObject {
public:
    using RecycleOrDestroyCallback = std::function<void(BaseObject*, int)>;

    template <typename T>
    static T* borrowObject()
    {
        const auto it = _poolsMap.find(T::getTypeIndex());
        if (it != _poolsMap.end() && !it->second.empty()) {
            BaseObject* object = it->second.back();
            it->second.pop_back();
            object->_isInPool = false;
            return static_cast<T*>(object);
        }
        return new (std::nothrow) T();
    }

    // A new type index for DRAGONBONES_TYPE_INDEX: 1, 2, 3, ...
    static std::uint64_t _nextTypeIndex();

    static void setMaxCount(std::uint64_t classTypeIndex, std::uint32_t maxCount);
    static void clearPool(std::uint64_t classTypeIndex = 0);
    static void setObjectRecycleOrDestroyCallback(const RecycleOrDestroyCallback& callback);
    static std::vector<BaseObject*>& getAllObjects()
    {
        _compactRegistry();
        return __allDragonBonesObjects;
    }
    // Calls visit with every live object that is not in its pool, in the order they were made,
    // leaving the registry as it is (a caller may be walking it). Objects made meanwhile are
    // visited too; visit must not delete any.
    template <typename Visit>
    static void _forEachInUse(Visit visit)
    {
        for (std::size_t i = 0; i < __allDragonBonesObjects.size(); ++i) {
            BaseObject* object = __allDragonBonesObjects[i];
            if (object != nullptr && !object->_isInPool) visit(object);
        }
    }

    // Objects of one size come from shared blocks, one after another in the order they are
    // made, so that a pass over many armatures walks memory forwards instead of jumping between
    // scattered heap cells.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* memory) noexcept;
    static void operator delete(void* memory, const std::nothrow_t&) noexcept;

    const std::uint32_t hashCode;

    virtual ~BaseObject();
    virtual std::uint64_t getClassTypeIndex() const = 0;

    void returnToPool();
    bool isInPool() const { return _isInPool; }

protected:
    BaseObject();
    virtual void _onClear() = 0;

    bool _isInPool = false;

private:
    // Where this object stands in the registry. A deleted object leaves an empty entry there,
    // removed in one pass later, so that unregistering is not a search and a shift each time.
    std::uint32_t _registryIndex = 0;
    static std::size_t _registryHoles;
    static void _compactRegistry();

    static void _returnObject(BaseObject* object);
    static void _trimPool(std::vector<BaseObject*>& pool, std::uint32_t maxCount);

    static std::uint32_t _hashCode;
    static std::uint32_t _defaultMaxCount;
    static std::map<std::uint64_t, std::uint32_t> _maxCountMap;
    static std::map<std::uint64_t, std::vector<BaseObject*>> _poolsMap;
    static std::vector<BaseObject*> __allDragonBonesObjects;
    static RecycleOrDestroyCallback _recycleOrDestroyCallback;

    BaseObject(const BaseObject&) = delete;
    BaseObject& operator=(const BaseObject&) = delete;
};

} // namespace dragonBones
