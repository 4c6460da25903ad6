// Replays a GL trace recorded from gameapp (see GlTrace.h) in bench_startup's start-up floor:
// the same calls with the same data, frame by frame, on the floor's own context. The file is
// mapped and indexed by load() before anything is timed that matters, so that the replay itself
// is plain GL calls over data already in memory. Object names the driver gives are mapped from
// the recorded run's to the replay's, uniform locations per program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "GlTrace.h"

namespace glrec {

class GlReplay {
public:
    GlReplay() = default;
    GlReplay(const GlReplay&) = delete;
    GlReplay& operator=(const GlReplay&) = delete;
    ~GlReplay();

    // Maps and checks the whole trace; false with the reason when it cannot be replayed.
    bool load(const std::string& path, std::string* error);
    // Replays the calls up to and including the present that ends frame `lastFrame` (the first
    // frame is 0), on the context current on this thread.
    bool replay(uint32_t lastFrame, std::string* error);
    // Names and locations the driver gave differently from the recorded run.
    size_t renamed() const { return _renamed; }

private:
    enum class NameSpace { Buffer, Texture, Framebuffer, Renderbuffer, Program, VertexArray, Sampler, Query, Count };

    struct Data {
        uint32_t argument;
        Kind kind;
        const uint8_t* bytes;
        uint64_t length;
    };

    struct Record {
        uint32_t function;
        const uint64_t* arguments;
        uint64_t resultBits;
        uint32_t firstData;
        uint32_t dataCount;
        uint64_t arg(int i) const { return arguments[i]; }
        uint64_t result() const { return resultBits; }
    };

    bool call(const Record& r);
    const Data* data(const Record& r, int argument) const;
    const void* input(const Record& r, int argument) const;
    void* output(const Record& r, int argument);
    GLuint name(NameSpace space, uint64_t recorded) const;
    const GLuint* mapNames(NameSpace space, const Record& r, int argument);
    void madeName(NameSpace space, uint64_t recorded, GLuint made);
    void madeNames(NameSpace space, const Record& r, int argument, const GLuint* made);
    GLint uniformLocation(GLuint program, uint64_t recorded) const;
    void madeUniformLocation(GLuint program, uint64_t recorded, GLint made);
    bool sameResult(const Record& r, GLint result);
    const GLchar* const* sources(const Record& r, int argument);
    const GLint* sourceLengths() const { return _sourceLengths.data(); }
    void mapped(GLenum target, void* pointer);
    void writeMapped(const Record& r, GLenum target);

    void* _file = nullptr;
    size_t _fileSize = 0;
    std::vector<Record> _records;
    std::vector<Data> _data;
    std::vector<GLuint> _names[static_cast<int>(NameSpace::Count)];
    std::unordered_map<uint64_t, GLint> _uniformLocations;
    std::vector<GLuint> _mappedNames;
    std::vector<const GLchar*> _sources;
    std::vector<GLint> _sourceLengths;
    std::vector<std::pair<GLenum, void*>> _mappings;
    std::unique_ptr<uint8_t[]> _scratch;
    size_t _scratchPerArgument = 0;
    GLuint _program = 0;  // the recorded name of the program in use
    size_t _renamed = 0;
    std::string _error;
};

} // namespace glrec
