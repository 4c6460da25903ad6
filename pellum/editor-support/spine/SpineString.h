// The runtime's string: a length and an owned NUL-terminated buffer from the extension.
#pragma once

#include "spine/SpineObject.h"

#include <cstring>

namespace spine {

// Keeps text as a length and a buffer that belongs to one String alone: copying duplicates the
// bytes, while own() and the constructor's own flag take over the caller's buffer. Buffers are
// released through the extension on replacement and destruction, so one handed over must have come
// from it. A null buffer goes with length 0 and is a different value from "", which has a one-byte
// buffer.
class String : public SpineObject {
public:
    String() : _length(0), _buffer(nullptr) {}

    String(const char* chars, bool own = false)
    {
        if (!chars) {
            _length = 0;
            _buffer = nullptr;
        } else {
            _length = strlen(chars);
            if (!own) {
                _buffer = SpineExtension::calloc<char>(_length + 1, __FILE__, __LINE__);
                // The extra byte brings the terminator along: "abc" has length 3 and takes 4
                // bytes.
                memcpy(_buffer, chars, _length + 1);
            } else {
                _buffer = const_cast<char*>(chars);
            }
        }
    }

    String(const String& other)
    {
        if (!other._buffer) {
            _length = 0;
            _buffer = nullptr;
        } else {
            _length = other._length;
            _buffer = SpineExtension::calloc<char>(other._length + 1, __FILE__, __LINE__);
            memcpy(_buffer, other._buffer, other._length + 1);
        }
    }

    ~String() override
    {
        if (_buffer) SpineExtension::free(_buffer, __FILE__, __LINE__);
    }

    size_t length() const { return _length; }
    bool isEmpty() const { return _length == 0; }
    const char* buffer() const { return _buffer; }

    void own(const char* chars)
    {
        // Taking the buffer already held would otherwise free it and then keep the freed pointer.
        if (_buffer == chars) return;
        if (_buffer) SpineExtension::free(_buffer, __FILE__, __LINE__);
        if (!chars) {
            _length = 0;
            _buffer = nullptr;
        } else {
            _length = strlen(chars);
            _buffer = const_cast<char*>(chars);
        }
    }

    String& operator=(const String& other)
    {
        // Without this, self-assignment would free the buffer and then copy from it.
        if (this == &other) return *this;
        if (_buffer) SpineExtension::free(_buffer, __FILE__, __LINE__);
        if (!other._buffer) {
            _length = 0;
            _buffer = nullptr;
        } else {
            _length = other._length;
            _buffer = SpineExtension::calloc<char>(other._length + 1, __FILE__, __LINE__);
            memcpy(_buffer, other._buffer, other._length + 1);
        }
        return *this;
    }

    String& operator=(const char* chars)
    {
        if (_buffer == chars) return *this;
        if (_buffer) SpineExtension::free(_buffer, __FILE__, __LINE__);
        if (!chars) {
            _length = 0;
            _buffer = nullptr;
        } else {
            _length = strlen(chars);
            _buffer = SpineExtension::calloc<char>(_length + 1, __FILE__, __LINE__);
            memcpy(_buffer, chars, _length + 1);
        }
        return *this;
    }

    String& append(const char* chars)
    {
        if (!chars) return *this;
        size_t len = strlen(chars);
        if (len == 0) return *this;
        return appendBytes(chars, len, false);
    }

    String& append(const String& other)
    {
        // Also keeps a null buffer from reaching memcpy, since null goes with length 0.
        if (other._length == 0) return *this;
        return appendBytes(other._buffer, other._length, &other == this);
    }

    friend bool operator==(const String& a, const String& b)
    {
        // Covers two strings that both have a null buffer, which count as equal.
        if (a._buffer == b._buffer) return true;
        if (a._length != b._length) return false;
        if (a._buffer && b._buffer) return strcmp(a._buffer, b._buffer) == 0;
        // Reached when both lengths are 0 and one buffer is null: a null string and "" are
        // unequal.
        return false;
    }

    friend bool operator!=(const String& a, const String& b) { return !(a == b); }

private:
    String& appendBytes(const char* chars, size_t len, bool self)
    {
        size_t thisLen = _length;
        // Appending "de" to "abc" sets the length to 5, resizes to 6 bytes, copies to offset 3 and
        // ends the text at offset 5.
        _length = thisLen + len;
        _buffer = SpineExtension::realloc(_buffer, _length + 1, __FILE__, __LINE__);
        // Appending the string to itself copies from the resized buffer.
        memcpy(_buffer + thisLen, self ? _buffer : chars, len);
        // The copy leaves the terminator out, and in a self-append the old one has just been
        // overwritten, so it is written here.
        _buffer[_length] = '\0';
        return *this;
    }

    size_t _length;
    char* _buffer;
};

} // namespace spine
