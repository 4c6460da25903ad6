// A growable byte buffer with a write cursor and a read cursor, used by the middleware objects
// and labels to build per-frame geometry and to record frames they read back later. Writes that
// do not fit are dropped and flagged instead of running past the end; `checkSpace` is the one
// call that grows the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

namespace pellum2d {
namespace middleware {

class IOBuffer {
public:
    using Callback = std::function<void()>;

    // Buffers grow in whole steps of this many bytes.
    static constexpr size_t GROW_STEP = 1024;
    // The smallest multiple of GROW_STEP that holds size bytes.
    static size_t roundUpToStep(size_t size);

    IOBuffer() = default;
    explicit IOBuffer(size_t size);
    virtual ~IOBuffer();
    IOBuffer(const IOBuffer&) = delete;
    IOBuffer& operator=(const IOBuffer&) = delete;

    // Makes room for size more bytes at the write position. Past the limit (when one is set)
    // the full callback runs and writing restarts at 0; the result tells whether that happened.
    bool checkSpace(size_t size, bool needCopy = false)
    {
        const size_t need = _writePos + size;
        if (need <= _capacity && (_limit == 0 || need <= _limit)) return false;
        return makeSpace(size, needCopy);
    }
    // Grows to newSize bytes (never shrinks), keeping the old bytes when needCopy.
    virtual void resize(size_t newSize, bool needCopy);

    // Appends a value at the write position, or flags the buffer when it does not fit.
    template <typename T>
    void write(T value)
    {
        if (!fits(_writePos, sizeof(T))) {
            _outOfRange = true;
            return;
        }
        std::memcpy(_data + _writePos, &value, sizeof(T));
        _writePos += sizeof(T);
    }
    void writeFloat32(float value) { write(value); }
    void writeUint32(uint32_t value) { write(value); }
    void writeUint16(uint16_t value) { write(value); }
    void writeBytes(const void* bytes, size_t length);

    // Writes a value at a byte offset without moving the write position.
    template <typename T>
    void writeAt(size_t pos, T value)
    {
        if (!fits(pos, sizeof(T))) {
            _outOfRange = true;
            return;
        }
        std::memcpy(_data + pos, &value, sizeof(T));
    }

    // Reads a value at the read position and advances it; past the written bytes it flags the
    // buffer and gives a zero value.
    template <typename T>
    T read()
    {
        T value{};
        if (_readPos > _writePos || _writePos - _readPos < sizeof(T)) {
            _outOfRange = true;
            return value;
        }
        std::memcpy(&value, _data + _readPos, sizeof(T));
        _readPos += sizeof(T);
        return value;
    }

    // Advances the write position by n bytes, or flags the buffer when that does not fit.
    void move(size_t n)
    {
        if (!fits(_writePos, n)) {
            _outOfRange = true;
            return;
        }
        _writePos += n;
    }
    // Both cursors back to 0; memory and flag stay.
    void reset() { _writePos = _readPos = 0; }

    uint8_t* getBuffer() const { return _data; }
    size_t getCurPos() const { return _writePos; }
    uint8_t* getCurBuffer() const { return _data + _writePos; }
    size_t getReadPos() const { return _readPos; }
    size_t getCapacity() const { return _capacity; }
    bool isOutRange() const { return _outOfRange; }
    size_t getMaxSize() const { return _limit; }

    void setMaxSize(size_t limit) { _limit = limit; }
    void setFullCallback(const Callback& callback) { _onFull = callback; }
    void setResizeCallback(const Callback& callback) { _onResize = callback; }

protected:
    // checkSpace past the capacity or the limit.
    bool makeSpace(size_t size, bool needCopy);
    bool fits(size_t pos, size_t size) const { return pos <= _capacity && _capacity - pos >= size; }

    uint8_t* _data = nullptr;
    size_t _capacity = 0;
    size_t _writePos = 0;
    size_t _readPos = 0;
    bool _outOfRange = false;
    size_t _limit = 0;
    Callback _onFull;
    Callback _onResize;
};

} // namespace middleware
} // namespace pellum2d
