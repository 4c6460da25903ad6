// Vector: an ordered list of Ref-derived objects that holds one reference on every element it
// stores. Used for the renderer's pass and technique lists and a node proxy's children.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/PMLog.h"
#include "base/PMRef.h"

namespace pellum2d {

template <class T>
class Vector {
public:
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    Vector() = default;
    explicit Vector(size_t capacity) { _data.reserve(capacity); }

    // Copies share the objects, so each copy holds its own reference.
    Vector(const Vector& other) : _data(other._data) { retainAll(); }
    Vector(Vector&& other) noexcept : _data(std::move(other._data)) { other._data.clear(); }
    Vector& operator=(const Vector& other)
    {
        if (this != &other) {
            // Retain the incoming elements before releasing ours, as they may be the same.
            Vector copy(other);
            swap(copy);
        }
        return *this;
    }
    Vector& operator=(Vector&& other) noexcept
    {
        if (this != &other) {
            clear();
            _data = std::move(other._data);
            other._data.clear();
        }
        return *this;
    }
    ~Vector() { clear(); }

    void swap(Vector& other) noexcept { _data.swap(other._data); }
    void reserve(size_t capacity) { _data.reserve(capacity); }

    // Retains and appends the object. A null object is refused.
    void pushBack(T object)
    {
        // Checked here rather than on the class, so that a Vector of a type only declared so
        // far can be a member.
        static_assert(std::is_convertible<T, Ref*>::value, "Vector elements must be pointers to Ref-derived types");
        if (object == nullptr) {
            log("Vector::pushBack: refusing a null object");
            return;
        }
        object->retain();
        _data.push_back(object);
    }

    // Releases every element (first to last) and empties the list.
    void clear()
    {
        std::vector<T> old;
        old.swap(_data);
        for (T object : old) object->release();
    }

    // The element at index, or null when out of range. No reference is added.
    T at(size_t index) const { return index < _data.size() ? _data[index] : nullptr; }
    T front() const { return _data.empty() ? nullptr : _data.front(); }
    T back() const { return _data.empty() ? nullptr : _data.back(); }

    bool contains(T object) const { return std::find(_data.begin(), _data.end(), object) != _data.end(); }
    // Index of the first occurrence of object, or -1.
    ptrdiff_t getIndex(T object) const
    {
        auto iter = std::find(_data.begin(), _data.end(), object);
        return iter == _data.end() ? -1 : iter - _data.begin();
    }

    // Releases and removes the element at index; the others keep their order.
    void erase(size_t index)
    {
        if (index >= _data.size()) {
            return;
        }
        T object = _data[index];
        _data.erase(_data.begin() + static_cast<ptrdiff_t>(index));
        object->release();
    }

    // Removes the first occurrence of object (every occurrence with removeAll) and releases it;
    // nothing when it is absent.
    void eraseObject(T object, bool removeAll = false)
    {
        for (auto iter = _data.begin(); iter != _data.end();) {
            if (*iter != object) {
                ++iter;
                continue;
            }
            iter = _data.erase(iter);
            object->release();
            if (!removeAll) {
                return;
            }
        }
    }
    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }

    iterator begin() { return _data.begin(); }
    iterator end() { return _data.end(); }
    const_iterator begin() const { return _data.begin(); }
    const_iterator end() const { return _data.end(); }

private:
    void retainAll()
    {
        for (T object : _data) object->retain();
    }

    std::vector<T> _data;
};

} // namespace pellum2d
