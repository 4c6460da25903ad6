// The runtime's growable array. Elements live in one block from the extension and are moved
// between blocks bitwise by _realloc, so element types must never point into themselves.
#pragma once

#include "spine/SpineObject.h"

#include <new>

namespace spine {

// Keeps a growable array in one block of raw memory. Slots below _size hold the elements, so
// adding constructs a copy in place and removing runs the destructor, while _capacity says how
// many slots fit before the block has to grow. Anything that grows the block may move it, so
// pointers and references to elements don't outlive such a call. Indexes are not checked.
template <typename T>
class Vector : public SpineObject {
public:
    Vector() : _size(0), _capacity(0), _buffer(nullptr) {}

    Vector(const Vector& other) : _size(other._size), _capacity(other._capacity), _buffer(nullptr)
    {
        if (_capacity > 0) {
            _buffer = SpineExtension::calloc<T>(_capacity, __FILE__, __LINE__);
            for (size_t i = 0; i < _size; ++i) construct(_buffer + i, other._buffer[i]);
        }
    }

    ~Vector() override
    {
        clear();
        if (_buffer) SpineExtension::free(_buffer, __FILE__, __LINE__);
    }

    Vector& operator=(const Vector& other)
    {
        // Without this test, assigning a vector to itself would clear it before it is read.
        if (this != &other) assign(other);
        return *this;
    }

    size_t size() const { return _size; }
    size_t getCapacity() const { return _capacity; }
    T* buffer() { return _buffer; }
    const T* buffer() const { return _buffer; }

    T& operator[](size_t i) { return _buffer[i]; }
    const T& operator[](size_t i) const { return _buffer[i]; }

    void clear()
    {
        for (size_t i = _size; i > 0; --i) destroy(_buffer + i - 1);
        _size = 0;
    }

    // Only slots past the old size receive the value; existing elements keep theirs, so a caller
    // that wants all of them reset has to clear first.
    void setSize(size_t newSize, const T& defaultValue)
    {
        size_t oldSize = _size;
        _size = newSize;
        if (_capacity < newSize) grow(newSize);
        for (size_t i = oldSize; i < newSize; ++i) construct(_buffer + i, defaultValue);
    }

    void reserve(size_t n)
    {
        // Takes exactly n slots, without the spare room of grow(), and never shrinks the block.
        if (_capacity >= n) return;
        _capacity = n;
        _buffer = SpineExtension::realloc<T>(_buffer, _capacity, __FILE__, __LINE__);
    }

    void add(const T& value)
    {
        if (_size < _capacity) {
            construct(_buffer + _size++, value);
            return;
        }
        // The value may be an element of this very vector, which growing moves.
        T copy = value;
        grow(_size);
        construct(_buffer + _size++, copy);
    }

    void assign(const Vector& other)
    {
        clear();
        reserve(other._size);
        for (size_t i = 0; i < other._size; ++i) add(other._buffer[i]);
    }

    // The index must be below size(). The removed element is swapped step by step to the end and
    // destroyed there, which keeps the order of the rest: removing 1 from a, b, c, d takes two
    // swaps and leaves a, c, d.
    void removeAt(size_t index)
    {
        --_size;
        if (index != _size) {
            for (size_t i = index; i < _size; ++i) {
                T tmp(_buffer[i]);
                _buffer[i] = _buffer[i + 1];
                _buffer[i + 1] = tmp;
            }
        }
        destroy(_buffer + _size);
    }

    bool contains(const T& value) const
    {
        for (size_t i = 0; i < _size; ++i)
            if (_buffer[i] == value) return true;
        return false;
    }

    int indexOf(const T& value) const
    {
        for (size_t i = 0; i < _size; ++i)
            if (_buffer[i] == value) return static_cast<int>(i);
        return -1;
    }

private:
    // Growth by 1.75 of `count` with a floor of 8.
    void grow(size_t count)
    {
        // The fraction is cut off: a full vector of 8 goes to 14 slots, then to 24.
        _capacity = static_cast<size_t>(static_cast<int>(static_cast<float>(count) * 1.75f));
        if (static_cast<unsigned int>(_capacity) <= 8) _capacity = 8;
        _buffer = SpineExtension::realloc<T>(_buffer, _capacity, __FILE__, __LINE__);
    }

    static void construct(T* slot, const T& value) { ::new (static_cast<void*>(slot)) T(value); }
    static void destroy(T* slot) { slot->~T(); }

    size_t _size;
    size_t _capacity;
    T* _buffer;
};

} // namespace spine
