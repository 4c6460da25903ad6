// Growable byte buffers of the middleware layer.
#include "editor-support/middleware/IOBuffer.h"

namespace pellum2d {
namespace middleware {

size_t IOBuffer::roundUpToStep(size_t size)
{
    // Whole integers: a single-precision quotient loses bytes above 16 MiB and could give back
    // less room than was asked for.
    return (size + GROW_STEP - 1) / GROW_STEP * GROW_STEP;
}

IOBuffer::IOBuffer(size_t size) : _data(size > 0 ? new uint8_t[size] : nullptr), _capacity(size) {}

IOBuffer::~IOBuffer()
{
    delete[] _data;
    _data = nullptr;
    _capacity = 0;
}

bool IOBuffer::makeSpace(size_t size, bool needCopy)
{
    size_t need = _writePos + size;
    bool full = false;
    if (_limit != 0 && need > _limit) {
        if (_onFull) {
            _onFull();
        }
        _writePos = 0;
        full = true;
        // need is kept: the buffer grows as the caller first asked.
    }
    if (_capacity < need) {
        resize(roundUpToStep(need), needCopy);
        if (_onResize) {
            _onResize();
        }
    }
    return full;
}

void IOBuffer::resize(size_t newSize, bool needCopy)
{
    if (_capacity >= newSize) {
        return;
    }
    auto* memory = new uint8_t[newSize];
    if (needCopy && _capacity > 0) {
        std::memcpy(memory, _data, _capacity);
    }
    delete[] _data;
    _data = memory;
    _capacity = newSize;
    _outOfRange = false;
}

void IOBuffer::writeBytes(const void* bytes, size_t length)
{
    if (!fits(_writePos, length)) {
        _outOfRange = true;
        return;
    }
    if (length > 0) {
        std::memcpy(_data + _writePos, bytes, length);
    }
    _writePos += length;
}


} // namespace middleware
} // namespace pellum2d
