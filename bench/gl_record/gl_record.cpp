// bench_startup's GL recorder: a library loaded with LD_PRELOAD into gameapp for one untimed run.
// It defines every OpenGL ES entry point (generated from the system's headers), records each call
// with its arguments, its result and the bytes its pointer arguments refer to into the file named
// by PELLUM_GL_TRACE, and passes it on to the driver's own entry point. With
// PELLUM_GL_TRACE_PIXELS and PELLUM_GL_TRACE_SIZE (WxH) it also reads back every presented frame
// that drew something and appends it to that file (u32 frame, u32 width, u32 height, u32 0, the
// RGBA rows), so that the replay's frame can be checked against it. Without PELLUM_GL_TRACE it
// only passes calls on.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GlReadback.h"
#include "GlTrace.h"

#define GLREC_EXPORT __attribute__((visibility("default")))

namespace glrec {
namespace {

// RTLD_NEXT looks past this library, where a plain lookup could find the recorder's own entry
// point and recurse. Without the driver's function the call cannot be passed on, so the process
// ends.
void* next(const char* name)
{
    void* function = dlsym(RTLD_NEXT, name);
    if (!function) {
        fprintf(stderr, "gl_record: the driver has no %s\n", name);
        abort();
    }
    return function;
}

template <class F>
F real(const char* name)
{
    return reinterpret_cast<F>(next(name));
}

// Asks the driver directly: the recorder's own glGetIntegerv would add a call gameapp never made,
// and would wait for the mutex the current Call already holds.
GLint integer(GLenum name)
{
    static auto getIntegerv = real<void (*)(GLenum, GLint*)>("glGetIntegerv");
    GLint value = 0;
    getIntegerv(name, &value);
    return value;
}

// Bytes a pixel of client data takes, or 0 for a combination the recorder does not know.
size_t pixelBytes(GLenum format, GLenum type)
{
    size_t components = 0;
    switch (format) {
    case GL_RED: case GL_RED_INTEGER: case GL_ALPHA: case GL_LUMINANCE: case GL_DEPTH_COMPONENT: components = 1; break;
    case GL_RG: case GL_RG_INTEGER: case GL_LUMINANCE_ALPHA: case GL_DEPTH_STENCIL: components = 2; break;
    case GL_RGB: case GL_RGB_INTEGER: components = 3; break;
    case GL_RGBA: case GL_RGBA_INTEGER: components = 4; break;
    default: return 0;
    }
    switch (type) {
    case GL_UNSIGNED_BYTE: case GL_BYTE: return components;
    case GL_UNSIGNED_SHORT: case GL_SHORT: case GL_HALF_FLOAT: return components * 2;
    case GL_UNSIGNED_INT: case GL_INT: case GL_FLOAT: return components * 4;
    // Packed types hold all components in one unit, so the component count does not matter: GL_RGB
    // as 5_6_5 is 2 bytes, whereas GL_RGB of GL_UNSIGNED_SHORT is 3 * 2 = 6.
    case GL_UNSIGNED_SHORT_5_6_5: case GL_UNSIGNED_SHORT_4_4_4_4: case GL_UNSIGNED_SHORT_5_5_5_1: return 2;
    case GL_UNSIGNED_INT_2_10_10_10_REV: case GL_UNSIGNED_INT_10F_11F_11F_REV: case GL_UNSIGNED_INT_5_9_9_9_REV:
    case GL_UNSIGNED_INT_24_8: return 4;
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: return 8;
    default: return 0;
    }
}

size_t indexBytes(GLenum type)
{
    switch (type) {
    case GL_UNSIGNED_BYTE: return 1;
    case GL_UNSIGNED_SHORT: return 2;
    case GL_UNSIGNED_INT: return 4;
    default: return 0;
    }
}

// header.length and bytes.size() must agree, as the writer pads by the one and the reader skips by
// the other.
struct Data {
    DataHeader header;
    std::string bytes;
};

// Holds the trace file and the state that spans calls. It does not lock by itself: Call takes
// mutex() before it uses the rest and keeps it through write().
class Recorder {
public:
    static Recorder& get()
    {
        static Recorder* recorder = new Recorder();  // left to the process: calls may come during exit
        return *recorder;
    }

    bool active() const { return _file != nullptr; }
    std::mutex& mutex() { return _mutex; }

    // Writes at once, so the refusal stands in the file ahead of the call that caused it, and
    // load() stops there with the reason. It may only be called between records. Later calls are
    // still recorded, but one refusal is enough.
    void unreplayable(const std::string& reason)
    {
        if (_refused) return;
        _refused = true;
        fprintf(stderr, "gl_record: the trace cannot be replayed: %s\n", reason.c_str());
        RecordHeader header{kUnreplayable, 0, 1, 0};
        fwrite(&header, sizeof(header), 1, _file);
        const uint64_t result = 0;
        fwrite(&result, sizeof(result), 1, _file);
        writeData({{0, static_cast<uint32_t>(Kind::Bytes), reason.size()}, reason});
    }

    void write(uint32_t function, const std::vector<uint64_t>& arguments, uint64_t result, const std::vector<Data>& data)
    {
        // The replay makes its calls on one thread and context, so a call from another thread has
        // no place in it.
        if (std::this_thread::get_id() != _thread) unreplayable(std::string("a call from a second thread: ") +
                                                                 kFunctionNames[function]);
        RecordHeader header{function, static_cast<uint32_t>(arguments.size()), static_cast<uint32_t>(data.size()), 0};
        fwrite(&header, sizeof(header), 1, _file);
        fwrite(arguments.data(), sizeof(uint64_t), arguments.size(), _file);
        fwrite(&result, sizeof(result), 1, _file);
        for (const Data& d : data) writeData(d);
        if (isDraw(function)) _frameDrew = true;
        // The frame number also advances for frames that drew nothing, so it stays equal to the
        // one GlReplay::replay() counts. Flushing here keeps the frames so far in the file if the
        // process is killed later.
        if (isPresent(function)) {
            if (_frameDrew) readBack();
            fflush(_file);
            ++_frame;
            _frameDrew = false;
        }
    }

    // glMapBufferRange's ranges still mapped, by target, for glUnmapBuffer to record.
    struct Mapping {
        GLenum target;
        const void* pointer;
        size_t length;
        bool written;
    };
    std::vector<Mapping> mappings;

private:
    Recorder()
    {
        const char* path = getenv("PELLUM_GL_TRACE");
        if (!path || !*path) return;
        _file = fopen(path, "wb");
        if (!_file) {
            fprintf(stderr, "gl_record: cannot write %s\n", path);
            return;
        }
        // The recorder is built at the first intercepted call, so the thread that makes it is the
        // one whose calls can be replayed.
        _thread = std::this_thread::get_id();
        FileHeader header{};
        memcpy(header.magic, kMagic, sizeof(kMagic));
        header.version = kVersion;
        header.signature = kTableSignature;
        fwrite(&header, sizeof(header), 1, _file);
        const char* pixels = getenv("PELLUM_GL_TRACE_PIXELS");
        const char* size = getenv("PELLUM_GL_TRACE_SIZE");
        // Both variables are needed, and a size such as 1280x720 has to give two positive numbers;
        // otherwise _pixels stays null and only the trace is written.
        if (pixels && *pixels && size && sscanf(size, "%dx%d", &_width, &_height) == 2 && _width > 0 && _height > 0) {
            _pixels = fopen(pixels, "wb");
            if (!_pixels) fprintf(stderr, "gl_record: cannot write %s\n", pixels);
        }
    }

    void writeData(const Data& d)
    {
        fwrite(&d.header, sizeof(d.header), 1, _file);
        fwrite(d.bytes.data(), 1, d.bytes.size(), _file);
        static const char zeros[8] = {};
        // Pads to a multiple of 8: 5 bytes get 3 zeros, and for 16 bytes the outer % 8 gives 0
        // instead of 8. GlReplay's padded() skips the same amount.
        fwrite(zeros, 1, (8 - d.bytes.size() % 8) % 8, _file);
    }

    void readBack()
    {
        if (!_pixels) return;
        static const ReadbackCalls calls{
            real<void (*)(GLenum, GLint*)>("glGetIntegerv"), real<void (*)(GLenum, GLint)>("glPixelStorei"),
            real<void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>("glReadPixels"),
            real<GLenum (*)()>("glGetError")};
        std::vector<uint8_t> rgba;
        // A frame that could not be read leaves no entry, so a reader of the pixel file must go by
        // the frame number in each header, not by position.
        if (!readFrame(calls, _width, _height, &rgba)) {
            fprintf(stderr, "gl_record: cannot read frame %u back\n", _frame);
            return;
        }
        const uint32_t header[4] = {_frame, static_cast<uint32_t>(_width), static_cast<uint32_t>(_height), 0};
        fwrite(header, sizeof(header), 1, _pixels);
        fwrite(rgba.data(), 1, rgba.size(), _pixels);
        fflush(_pixels);
    }

    std::mutex _mutex;
    FILE* _file = nullptr;
    FILE* _pixels = nullptr;
    int _width = 0;
    int _height = 0;
    std::thread::id _thread;
    uint32_t _frame = 0;
    bool _frameDrew = false;
    bool _refused = false;
};

// One call being recorded: made before the driver's entry point is called, written by end().
class Call {
public:
    // Holds the mutex from here until destruction, across the driver's call, so that records
    // follow the order of the calls. When the recorder is inactive the lock owns nothing, which
    // the other methods test before doing anything.
    Call(Fn function, int argumentCount) : _recorder(Recorder::get()), _function(static_cast<uint32_t>(function))
    {
        if (!_recorder.active()) return;
        _lock = std::unique_lock<std::mutex>(_recorder.mutex());
        _arguments.reserve(static_cast<size_t>(argumentCount));
    }

    template <class T>
    void arg(T value)
    {
        // The position in _arguments is the argument's index, so arguments have to be added in the
        // order of the signature.
        if (_lock) _arguments.push_back(encode(value));
    }

    template <class T>
    void result(T value)
    {
        if (_lock) _result = encode(value);
    }

    void bytes(int argument, const void* pointer, size_t length, Kind kind = Kind::Bytes)
    {
        if (!_lock) return;
        add(argument, kind, std::string(static_cast<const char*>(pointer), length));
    }

    // Client pixel data, or an offset into the bound unpack buffer.
    void unpackBytes(int argument, const void* pointer, size_t length)
    {
        if (!_lock) return;
        // Asked first, because with a buffer bound the pointer is an offset and must not be read.
        // SIZE_MAX is what imageBytes() returns when it cannot tell the size.
        if (integer(GL_PIXEL_UNPACK_BUFFER_BINDING) != 0) add(argument, Kind::Offset, {});
        else if (length == SIZE_MAX) noRule(argument, pointer);
        else bytes(argument, pointer, length);
    }

    void string(int argument, const char* text)
    {
        // Includes the terminator, since GlReplay::input() hands out the bytes as they are: "abc"
        // takes 4.
        if (_lock) bytes(argument, text, strlen(text) + 1);
    }

    void indices(int argument, const void* pointer, GLsizei count, GLenum type)
    {
        if (!_lock) return;
        if (integer(GL_ELEMENT_ARRAY_BUFFER_BINDING) != 0) add(argument, Kind::Offset, {});
        else if (indexBytes(type) == 0 || count < 0) noRule(argument, pointer);
        else bytes(argument, pointer, indexBytes(type) * static_cast<size_t>(count));
    }

    // Vertex data from client memory is read at the draw, with a size the call does not say.
    void attribOffset(int argument, const void* pointer)
    {
        if (!_lock) return;
        if (integer(GL_ARRAY_BUFFER_BINDING) != 0) add(argument, Kind::Offset, {});
        else noRule(argument, pointer);
    }

    void sources(int argument, GLsizei count, const GLchar* const* strings, const GLint* lengths)
    {
        if (!_lock) return;
        std::string all;
        for (GLsizei i = 0; i < count; ++i) {
            // GL takes a missing array or a negative length to mean a terminated string. The
            // length in effect is stored: with lengths {-1, 3} the first string is measured and
            // the second is cut at 3.
            const uint32_t length = static_cast<uint32_t>(lengths && lengths[i] >= 0 ? lengths[i] : strlen(strings[i]));
            all.append(reinterpret_cast<const char*>(&length), sizeof(length));
            all.append(strings[i], length);
        }
        add(argument, Kind::Sources, all);
    }

    void noRule(int argument, const void* pointer)
    {
        // A null pointer refers to no data, so it does not make the trace unreplayable.
        if (!_lock || !pointer) return;
        add(argument, Kind::NoRule, {});
        _recorder.unreplayable(std::string("no rule for the data of ") + kFunctionNames[_function]);
    }

    void mapped(GLenum target, const void* pointer, GLsizeiptr length, GLbitfield access)
    {
        // Null means the mapping failed. The contents are left for unmapping(), since gameapp
        // writes them only after this call.
        if (!_lock || !pointer) return;
        _recorder.mappings.push_back({target, pointer, static_cast<size_t>(length), (access & GL_MAP_WRITE_BIT) != 0});
    }

    // Has to run before the driver unmaps the buffer, while the pointer can still be read. Only a
    // range mapped for writing is saved, under argument 0, where GlReplay::writeMapped() looks for
    // it.
    void unmapping(GLenum target)
    {
        if (!_lock) return;
        auto& mappings = _recorder.mappings;
        for (auto it = mappings.begin(); it != mappings.end(); ++it) {
            if (it->target != target) continue;
            if (it->written) bytes(0, it->pointer, it->length, Kind::Mapped);
            mappings.erase(it);
            return;
        }
    }

    void end()
    {
        if (_lock) _recorder.write(_function, _arguments, _result, _data);
    }

private:
    void add(int argument, Kind kind, std::string bytes)
    {
        // Braces evaluate left to right, so size() is read before the string is moved from.
        _data.push_back({{static_cast<uint32_t>(argument), static_cast<uint32_t>(kind), bytes.size()}, std::move(bytes)});
    }

    Recorder& _recorder;
    uint32_t _function;
    std::unique_lock<std::mutex> _lock;
    std::vector<uint64_t> _arguments;
    uint64_t _result = 0;
    std::vector<Data> _data;
};

// Bytes of a width x height image of client data under the current unpack state.
size_t imageBytes(GLsizei width, GLsizei height, GLenum format, GLenum type)
{
    const size_t pixel = pixelBytes(format, type);
    if (pixel == 0 || width < 0 || height < 0) return SIZE_MAX;
    // Without this, a height of 0 with no skipped rows would make the row count below wrap.
    if (width == 0 || height == 0) return 0;
    const size_t alignment = static_cast<size_t>(integer(GL_UNPACK_ALIGNMENT));
    const GLint rowLength = integer(GL_UNPACK_ROW_LENGTH);
    const size_t rowPixels = rowLength > 0 ? static_cast<size_t>(rowLength) : static_cast<size_t>(width);
    // Rounds a row up to the alignment: 5 GL_RGB pixels of GL_UNSIGNED_BYTE are 15 bytes, which
    // alignment 4 makes a stride of 16.
    const size_t stride = (rowPixels * pixel + alignment - 1) / alignment * alignment;
    const size_t skipRows = static_cast<size_t>(integer(GL_UNPACK_SKIP_ROWS));
    const size_t skipPixels = static_cast<size_t>(integer(GL_UNPACK_SKIP_PIXELS));
    // Counts the last row without its padding, which the client need not have allocated: two such
    // rows are 16 + 15 = 31 bytes, not 32. Skipped rows and pixels are included because the
    // pointer stands before them.
    return (skipRows + static_cast<size_t>(height) - 1) * stride + (skipPixels + static_cast<size_t>(width)) * pixel;
}

} // namespace
} // namespace glrec

#include "gl_record_calls.inc"
