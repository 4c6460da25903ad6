// An owned byte buffer: what file reads and decoders hand back. Move it rather than copy it.
#pragma once

#include <sys/types.h>

namespace pellum2d {

class Data {
public:
    // The shared empty buffer.
    static const Data Null;

    Data();
    Data(const Data& other);
    Data(Data&& other) noexcept;
    ~Data();

    Data& operator=(const Data& other);
    Data& operator=(Data&& other) noexcept;

    unsigned char* getBytes() const { return _bytes; }
    ssize_t getSize() const { return _size; }

    // Replaces the buffer with a copy of the given bytes; a size of 0 or less leaves it empty.
    void copy(const unsigned char* bytes, ssize_t size);
    // Takes ownership of a buffer from malloc without copying it.
    void fastSet(unsigned char* bytes, ssize_t size);
    // Hands the buffer (free it with free) to the caller and leaves this Data empty.
    unsigned char* takeBuffer(ssize_t* size = nullptr);
    void clear();
    // True when there are no bytes.
    bool isNull() const;

private:
    unsigned char* _bytes;
    ssize_t _size;
};

} // namespace pellum2d
