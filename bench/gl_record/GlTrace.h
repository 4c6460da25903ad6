// The GL trace bench_startup records from gameapp (gl_record.cpp) and replays in its start-up
// floor (GlReplay.h): the layout of the file and the coding of arguments both sides share.
//
// A trace is a header, then one record per call in the order made:
//   u32 function, u32 argument count, u32 data count, u32 0, u64 arguments..., u64 result,
//   then per data: u32 argument index, u32 kind, u64 length, the bytes padded to 8.
// Arguments are kept as their bits (integers sign-extended, floats as their 32 bits, pointers as
// addresses); data carries what a pointer argument referred to.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace glrec {

#include "gl_trace_functions.inc"

constexpr char kMagic[8] = {'P', 'G', 'L', 'T', 'R', 'A', 'C', 'E'};
constexpr uint32_t kVersion = 1;

struct FileHeader {
    char magic[8];
    uint32_t version;
    uint32_t signature;  // of the entry point table the trace was recorded with
};

struct RecordHeader {
    uint32_t function;
    uint32_t argumentCount;
    uint32_t dataCount;
    uint32_t reserved;
};

struct DataHeader {
    uint32_t argument;
    uint32_t kind;
    uint64_t length;
};

// A record whose function is this says why the trace cannot be replayed (its data is the reason).
constexpr uint32_t kUnreplayable = 0xFFFFFFFFu;

enum class Kind : uint32_t {
    Bytes = 0,    // the bytes the pointer referred to
    Offset = 1,   // the pointer was an offset into a bound buffer: the argument is passed as is
    Names = 2,    // object names the call made (glGen*)
    Sources = 3,  // shader sources: per string, u32 length and its bytes
    Mapped = 4,   // what was written into a mapped buffer range before glUnmapBuffer
    NoRule = 5,   // data the recorder has no rule for: the trace cannot be replayed
};

template <class T>
uint64_t encode(T value)
{
    if constexpr (std::is_pointer_v<T>) {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        uint32_t bits;
        static_assert(sizeof(T) == sizeof(bits));
        memcpy(&bits, &value, sizeof(bits));
        return bits;
    } else if constexpr (std::is_signed_v<T>) {
        return static_cast<uint64_t>(static_cast<int64_t>(value));
    } else {
        return static_cast<uint64_t>(value);
    }
}

template <class T>
T decode(uint64_t bits)
{
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<T>(static_cast<uintptr_t>(bits));
    } else if constexpr (std::is_floating_point_v<T>) {
        uint32_t low = static_cast<uint32_t>(bits);
        T value;
        memcpy(&value, &low, sizeof(value));
        return value;
    } else {
        return static_cast<T>(bits);
    }
}

inline bool isDraw(uint32_t function)
{
    return function == static_cast<uint32_t>(Fn::glDrawArrays) || function == static_cast<uint32_t>(Fn::glDrawElements) ||
           function == static_cast<uint32_t>(Fn::glDrawArraysInstanced) ||
           function == static_cast<uint32_t>(Fn::glDrawElementsInstanced) ||
           function == static_cast<uint32_t>(Fn::glDrawRangeElements);
}

// Headless, gameapp presents a frame with glFlush: a trace's frames end there.
inline bool isPresent(uint32_t function)
{
    return function == static_cast<uint32_t>(Fn::glFlush);
}

} // namespace glrec
