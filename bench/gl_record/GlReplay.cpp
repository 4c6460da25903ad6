// The replay of a recorded GL trace, for bench_startup's start-up floor (see GlReplay.h).
#include "GlReplay.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace glrec {
namespace {

// Room for what the calls write back (glGet*, info logs, active uniforms), per argument, at least.
constexpr size_t kScratchPerArgument = 64 * 1024;
// Also the limit load() puts on a call's argument count, so that output() stays inside _scratch
// for each index it lets through.
constexpr size_t kMaxArguments = 16;

// A recorded GLsizei, negative ones as none.
size_t count(uint64_t bits)
{
    // A recorded -1 comes back from its sign-extended bits as -1 and counts as 0; cast straight to
    // size_t it would be enormous.
    return static_cast<size_t>(std::max<GLsizei>(decode<GLsizei>(bits), 0));
}

// Rounds up to the padding the recorder writes after data: 5 gives 12 / 8 * 8 = 8, while 8 stays 8
// and 0 stays 0.
uint64_t padded(uint64_t length)
{
    return (length + 7) / 8 * 8;
}

} // namespace

GlReplay::~GlReplay()
{
    if (_file) munmap(_file, _fileSize);
}

bool GlReplay::load(const std::string& path, std::string* error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(sizeof(FileHeader))) {
        if (fd >= 0) close(fd);
        *error = "cannot read the trace " + path;
        return false;
    }
    _fileSize = static_cast<size_t>(info.st_size);
    _file = mmap(nullptr, _fileSize, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (_file == MAP_FAILED) {
        // The destructor unmaps whatever is not null, and MAP_FAILED is not null.
        _file = nullptr;
        *error = "cannot map the trace " + path;
        return false;
    }
    const auto* begin = static_cast<const uint8_t*>(_file);
    const uint8_t* end = begin + _fileSize;
    FileHeader header;
    memcpy(&header, begin, sizeof(header));
    // Function numbers index this build's tables, so a trace made with another table would replay
    // the wrong calls.
    if (memcmp(header.magic, kMagic, sizeof(kMagic)) != 0 || header.version != kVersion ||
        header.signature != kTableSignature) {
        *error = "the trace was not recorded by this build's recorder";
        return false;
    }
    const uint8_t* at = begin + sizeof(header);
    _scratchPerArgument = kScratchPerArgument;
    while (at < end) {
        RecordHeader rh;
        if (static_cast<size_t>(end - at) < sizeof(rh)) break;
        memcpy(&rh, at, sizeof(rh));
        // Adds one word for the result after the arguments, so 3 arguments take 32 bytes. It is
        // widened first so that a count of 0xFFFFFFFF does not wrap to 0.
        const uint64_t argumentBytes = (static_cast<uint64_t>(rh.argumentCount) + 1) * sizeof(uint64_t);
        if (static_cast<uint64_t>(end - at) - sizeof(rh) < argumentBytes) break;
        // Points at the arguments in the mapping without copying them: the headers are 16 bytes
        // and data is padded to 8, so they stay aligned for uint64_t. Data is kept by index
        // because _data may move as it grows.
        Record record{rh.function, reinterpret_cast<const uint64_t*>(at + sizeof(rh)), 0,
                      static_cast<uint32_t>(_data.size()), rh.dataCount};
        memcpy(&record.resultBits, at + sizeof(rh) + rh.argumentCount * sizeof(uint64_t), sizeof(uint64_t));
        at += sizeof(rh) + argumentBytes;
        bool whole = true;
        for (uint32_t i = 0; i < rh.dataCount; ++i) {
            DataHeader dh;
            if (static_cast<size_t>(end - at) < sizeof(dh)) {
                whole = false;
                break;
            }
            memcpy(&dh, at, sizeof(dh));
            at += sizeof(dh);
            if (static_cast<uint64_t>(end - at) < padded(dh.length)) {
                whole = false;
                break;
            }
            _data.push_back({dh.argument, static_cast<Kind>(dh.kind), at, dh.length});
            at += padded(dh.length);
        }
        if (!whole) break;
        // Comes before the range check, which would refuse 0xFFFFFFFF as an unknown call and lose
        // the recorder's reason.
        if (rh.function == kUnreplayable) {
            const Data& reason = _data.back();
            *error = "the recorder could not record the trace faithfully: " +
                     std::string(reinterpret_cast<const char*>(reason.bytes), reason.length);
            return false;
        }
        // The range test stands first because the function then indexes kArgumentCounts.
        // Record::arg() reads by position without a check, so the count has to match here.
        if (rh.function >= static_cast<uint32_t>(Fn::Count) || rh.argumentCount != kArgumentCounts[rh.function] ||
            rh.argumentCount > kMaxArguments) {
            *error = "the trace holds a call this build does not know";
            return false;
        }
        // _data ends with this record's entries, so the loop covers just those. The kind was cast
        // from a raw number, and the comparison works because NoRule is the highest one.
        for (uint32_t i = record.firstData; i < _data.size(); ++i) {
            if (_data[i].argument >= rh.argumentCount || _data[i].kind > Kind::NoRule) {
                *error = std::string("the trace holds data it cannot have, for ") + kFunctionNames[rh.function];
                return false;
            }
            if (_data[i].kind == Kind::NoRule) {
                *error = std::string("the recorder had no rule for the data of ") + kFunctionNames[rh.function];
                return false;
            }
        }
        // What the call writes back must fit the room every argument gets.
        const int bound = kOutputCountArgument[rh.function];
        // Allows 4 bytes for each element of the count: 20000 elements need 80000 bytes, above the
        // 65536 minimum. A negative table entry adds nothing.
        if (bound >= 0) _scratchPerArgument = std::max(_scratchPerArgument, 4 * count(record.arg(bound)));
        if (rh.function == static_cast<uint32_t>(Fn::glReadPixels)) {
            // At most 16 bytes a pixel (four 32-bit channels).
            _scratchPerArgument = std::max(_scratchPerArgument, 16 * count(record.arg(2)) * count(record.arg(3)));
        }
        _records.push_back(record);
    }
    if (at != end) {
        *error = "the trace ends in the middle of a call";
        return false;
    }
    // Left uninitialised: only the pages the calls write to are ever touched.
    _scratch.reset(new uint8_t[_scratchPerArgument * kMaxArguments]);
    return true;
}

bool GlReplay::replay(uint32_t lastFrame, std::string* error)
{
    uint32_t frame = 0;
    for (const Record& r : _records) {
        if (!call(r)) {
            *error = std::string("the replay of ") + kFunctionNames[r.function] + " failed: " + _error;
            return false;
        }
        // The frame advances on presents alone: with lastFrame 2 the third present returns, after
        // it has been made, and later records are left out.
        if (isPresent(r.function) && frame++ == lastFrame) return true;
    }
    *error = "the trace ends before frame " + std::to_string(lastFrame);
    return false;
}

const GlReplay::Data* GlReplay::data(const Record& r, int argument) const
{
    for (uint32_t i = r.firstData; i < r.firstData + r.dataCount; ++i)
        if (_data[i].argument == static_cast<uint32_t>(argument)) return &_data[i];
    return nullptr;
}

const void* GlReplay::input(const Record& r, int argument) const
{
    const Data* d = data(r, argument);
    if (!d) return nullptr;  // the call was made with a null pointer
    if (d->kind == Kind::Offset) return decode<const void*>(r.arg(argument));
    return d->bytes;
}

// Gives each argument its own slice, so that outputs of one call do not overlap: with slices of
// 65536 bytes, argument 2 starts at 131072. A null recorded pointer stays null. Later calls reuse
// the same room.
void* GlReplay::output(const Record& r, int argument)
{
    if (r.arg(argument) == 0) return nullptr;
    return _scratch.get() + _scratchPerArgument * static_cast<size_t>(argument);
}

// Zero in the table means no mapping, and the recorded name is then passed unchanged. As
// madeName() ignores 0, name 0 stays 0.
GLuint GlReplay::name(NameSpace space, uint64_t recorded) const
{
    const auto& names = _names[static_cast<int>(space)];
    const GLuint n = static_cast<GLuint>(recorded);
    return n < names.size() && names[n] ? names[n] : n;
}

// The result lives in _mappedNames and holds until the next mapNames().
const GLuint* GlReplay::mapNames(NameSpace space, const Record& r, int argument)
{
    const Data* d = data(r, argument);
    if (!d) return nullptr;
    _mappedNames.resize(d->length / sizeof(GLuint));
    for (size_t i = 0; i < _mappedNames.size(); ++i) {
        GLuint recorded;
        memcpy(&recorded, d->bytes + i * sizeof(GLuint), sizeof(recorded));
        _mappedNames[i] = name(space, recorded);
    }
    return _mappedNames.data();
}

void GlReplay::madeName(NameSpace space, uint64_t recorded, GLuint made)
{
    auto& names = _names[static_cast<int>(space)];
    const GLuint n = static_cast<GLuint>(recorded);
    if (n == 0) return;
    if (names.size() <= n) names.resize(n + 1, 0);
    names[n] = made;
    // Counts mappings made, not distinct names: a name recorded twice and given differently both
    // times adds 2.
    if (made != n) ++_renamed;
}

void GlReplay::madeNames(NameSpace space, const Record& r, int argument, const GLuint* made)
{
    const Data* d = data(r, argument);
    if (!d || !made) return;
    for (size_t i = 0; i < d->length / sizeof(GLuint); ++i) {
        GLuint recorded;
        memcpy(&recorded, d->bytes + i * sizeof(GLuint), sizeof(recorded));
        madeName(space, recorded, made[i]);
    }
}

GLint GlReplay::uniformLocation(GLuint program, uint64_t recorded) const
{
    const GLint location = static_cast<GLint>(recorded);
    if (location < 0) return location;
    // Packs the program above the location, so location 5 of program 3 has the key 0x300000005 and
    // does not meet location 5 of another program.
    auto it = _uniformLocations.find(static_cast<uint64_t>(program) << 32 | static_cast<uint32_t>(location));
    return it == _uniformLocations.end() ? location : it->second;
}

void GlReplay::madeUniformLocation(GLuint program, uint64_t recorded, GLint made)
{
    const GLint location = static_cast<GLint>(recorded);
    // The recorded run found no such uniform; uniformLocation() returns negative locations
    // unmapped, so an entry would not be used.
    if (location < 0) return;
    _uniformLocations[static_cast<uint64_t>(program) << 32 | static_cast<uint32_t>(location)] = made;
    if (made != location) ++_renamed;
}

// Attribute locations are used without their program (glVertexAttribPointer's index), so they
// cannot be mapped: the replay holds only while the driver gives the recorded ones.
bool GlReplay::sameResult(const Record& r, GLint result)
{
    if (static_cast<GLint>(r.result()) == result) return true;
    _error = "the driver gave attribute location " + std::to_string(result) + " where the recorded run had " +
             std::to_string(static_cast<GLint>(r.result()));
    return false;
}

// Splits the data into pointers and lengths: "ab" and "c" are stored as 4 + 2 + 4 + 1 bytes. The
// strings have no terminator, so they need the sourceLengths() that go with them; the next
// sources() replaces both.
const GLchar* const* GlReplay::sources(const Record& r, int argument)
{
    _sources.clear();
    _sourceLengths.clear();
    const Data* d = data(r, argument);
    if (!d) return nullptr;
    for (uint64_t at = 0; at + sizeof(uint32_t) <= d->length;) {
        uint32_t length;
        memcpy(&length, d->bytes + at, sizeof(length));
        at += sizeof(length);
        _sources.push_back(reinterpret_cast<const GLchar*>(d->bytes + at));
        _sourceLengths.push_back(static_cast<GLint>(length));
        at += length;
    }
    return _sources.data();
}

void GlReplay::mapped(GLenum target, void* pointer)
{
    if (pointer) _mappings.emplace_back(target, pointer);
}

// Has to run while the range is still mapped, before the driver's unmap. The bytes sit under
// argument 0, where the recorder's unmapping() puts them; a range recorded without data is just
// forgotten.
void GlReplay::writeMapped(const Record& r, GLenum target)
{
    for (auto it = _mappings.begin(); it != _mappings.end(); ++it) {
        if (it->first != target) continue;
        if (const Data* d = data(r, 0); d && d->kind == Kind::Mapped) memcpy(it->second, d->bytes, d->length);
        _mappings.erase(it);
        return;
    }
}

bool GlReplay::call(const Record& r)
{
    switch (static_cast<Fn>(r.function)) {
#include "gl_replay_calls.inc"
    case Fn::Count:
        break;
    }
    // A break from the switch ends here as a failure, so a case that succeeded has to return by
    // itself.
    _error = "unknown call";
    return false;
}

} // namespace glrec
