// Vector: an ordered list of Ref-derived objects that holds one reference on every element it
// stores. Used where an object keeps a list of others alive (a node proxy's children).
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "base/PMLog.h"
#include "base/PMRef.h"

namespace pellum2d {

template <class T>
class Vector {
public:
    static_assert(std::is_convertible<T, Ref*>::value, "Vector elements must be pointers to Ref-derived types");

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
            _data.swap(copy._data);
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

    void reserve(size_t capacity) { _data.reserve(capacity); }
    size_t capacity() const { return _data.capacity(); }
    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }

    T at(size_t index) const { return _data.at(index); }
    T front() const { return _data.front(); }
    T back() const { return _data.back(); }

    iterator begin() { return _data.begin(); }
    iterator end() { return _data.end(); }
    const_iterator begin() const { return _data.begin(); }
    const_iterator end() const { return _data.end(); }

    // Index of the first occurrence of object, or -1.
    ptrdiff_t getIndex(T object) const
    {
        auto iter = std::find(_data.begin(), _data.end(), object);
        return iter == _data.end() ? -1 : iter - _data.begin();
    }
    bool contains(T object) const { return getIndex(object) >= 0; }

    // Appends and retains. A null object is refused.
    void pushBack(T object)
    {
        if (object == nullptr) {
            log("Vector::pushBack: refusing a null object");
            return;
        }
        _data.push_back(object);
        object->retain();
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

    // Removes the first occurrence of object (every occurrence with removeAll) and releases it.
    void eraseObject(T object, bool removeAll = false)
    {
        if (removeAll) {
            for (auto iter = _data.begin(); iter != _data.end();) {
                if (*iter == object) {
                    iter = _data.erase(iter);
                    object->release();
                } else {
                    ++iter;
                }
            }
            return;
        }
        auto iter = std::find(_data.begin(), _data.end(), object);
        if (iter != _data.end()) {
            _data.erase(iter);
            object->release();
        }
    }

    // Releases every element and empties the list.
    void clear()
    {
        // Released after the list is empty: a release may run code that looks at this list.
        std::vector<T> old;
        old.swap(_data);
        for (T object : old) {
            object->release();
        }
    }

private:
    void retainAll()
    {
        for (T object : _data) {
            object->retain();
        }
    }

    std::vector<T> _data;
};

} // namespace pellum2d
