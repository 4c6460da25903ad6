// The owned byte buffer. Bytes come from the C allocator so that buffers can be handed to and
// taken from C code (decoders, zlib) without copying.
#include "base/PMData.h"

#include <cstdlib>
#include <cstring>

#include "base/PMLog.h"

namespace pellum2d {

const Data Data::Null;

Data::Data() : _bytes(nullptr), _size(0) {}

Data::Data(const Data& other) : Data()
{
    copy(other._bytes, other._size);
}

Data::Data(Data&& other) noexcept : _bytes(other._bytes), _size(other._size)
{
    other._bytes = nullptr;
    other._size = 0;
}

Data::~Data()
{
    clear();
}

Data& Data::operator=(const Data& other)
{
    if (this != &other) copy(other._bytes, other._size);
    return *this;
}

Data& Data::operator=(Data&& other) noexcept
{
    if (this == &other) return *this;
    clear();
    _bytes = other._bytes;
    _size = other._size;
    other._bytes = nullptr;
    other._size = 0;
    return *this;
}

void Data::copy(const unsigned char* bytes, ssize_t size)
{
    // Allocate before freeing: the source may be this buffer.
    unsigned char* fresh = nullptr;
    if (size > 0 && bytes != nullptr) {
        fresh = static_cast<unsigned char*>(malloc(static_cast<size_t>(size)));
        if (fresh == nullptr) {
            log("Data::copy: cannot allocate %zd bytes", size);
        } else {
            memcpy(fresh, bytes, static_cast<size_t>(size));
        }
    }
    clear();
    if (fresh != nullptr) {
        _bytes = fresh;
        _size = size;
    }
}

void Data::fastSet(unsigned char* bytes, ssize_t size)
{
    if (bytes == _bytes) {
        _size = size;
        return;
    }
    clear();
    _bytes = bytes;
    _size = size;
}

unsigned char* Data::takeBuffer(ssize_t* size)
{
    unsigned char* bytes = _bytes;
    if (size != nullptr) *size = _size;
    _bytes = nullptr;
    _size = 0;
    return bytes;
}

void Data::clear()
{
    free(_bytes);
    _bytes = nullptr;
    _size = 0;
}

bool Data::isNull() const
{
    return _bytes == nullptr || _size == 0;
}

} // namespace pellum2d
