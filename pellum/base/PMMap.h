// Map: an unordered map from keys to Ref-derived objects that holds one reference on every
// value it stores. Used for caches shared by key (skeleton and armature frame caches).
#pragma once

#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "base/PMLog.h"
#include "base/PMRef.h"

namespace pellum2d {

template <class K, class V>
class Map {
public:
    static_assert(std::is_convertible<V, Ref*>::value, "Map values must be pointers to Ref-derived types");

    using RefMap = std::unordered_map<K, V>;
    using iterator = typename RefMap::iterator;
    using const_iterator = typename RefMap::const_iterator;

    Map() = default;
    explicit Map(size_t capacity) { _data.reserve(capacity); }

    // Copies share the objects, so each copy holds its own reference.
    Map(const Map& other) : _data(other._data) { retainAll(); }
    Map(Map&& other) noexcept : _data(std::move(other._data)) { other._data.clear(); }
    Map& operator=(const Map& other)
    {
        if (this != &other) {
            // Retain the incoming values before releasing ours, as they may be the same.
            Map copy(other);
            swap(copy);
        }
        return *this;
    }
    Map& operator=(Map&& other) noexcept
    {
        if (this != &other) {
            clear();
            _data = std::move(other._data);
            other._data.clear();
        }
        return *this;
    }
    ~Map() { clear(); }

    void swap(Map& other) noexcept { _data.swap(other._data); }

    // Stores `object` under `key`, replacing (and releasing) any previous value. The new
    // value is retained first, so re-inserting the same object keeps it alive. A null
    // object is refused.
    void insert(const K& key, V object)
    {
        if (object == nullptr) {
            log("Map::insert: refusing a null object");
            return;
        }
        object->retain();
        erase(key);
        _data.emplace(key, object);
    }

    // Releases and removes the value of `key`; returns how many were removed (0 or 1).
    size_t erase(const K& key)
    {
        auto it = _data.find(key);
        if (it == _data.end()) return 0;
        V object = it->second;
        _data.erase(it);
        object->release();
        return 1;
    }

    // Releases every value and empties the map.
    void clear()
    {
        RefMap old;
        old.swap(_data);
        for (auto& pair : old) pair.second->release();
    }

    // The value of `key`, or null when absent. No reference is added.
    V at(const K& key) const
    {
        auto it = _data.find(key);
        return it != _data.end() ? it->second : nullptr;
    }

    iterator find(const K& key) { return _data.find(key); }
    const_iterator find(const K& key) const { return _data.find(key); }

    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }

    iterator begin() { return _data.begin(); }
    iterator end() { return _data.end(); }
    const_iterator begin() const { return _data.begin(); }
    const_iterator end() const { return _data.end(); }

private:
    void retainAll()
    {
        for (auto& pair : _data) pair.second->retain();
    }

    RefMap _data;
};

} // namespace pellum2d
