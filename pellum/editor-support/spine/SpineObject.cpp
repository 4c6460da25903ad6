// The extension instance, the C-heap extension and the SpineObject operators.
#include "spine/SpineObject.h"

#include "spine/SpineString.h"

#include <cstdio>
#include <cstdlib>

namespace spine {

// Sends the runtime's memory requests to one extension object, made by getDefaultExtension() when
// getInstance() is first called. SpineObject's operators take zeroed blocks from it and return
// them through _free, while the placement forms neither allocate nor release. The default
// extension maps these requests to the C heap and loads whole files into blocks from the same
// allocator.
SpineExtension* SpineExtension::_instance = nullptr;

SpineExtension* SpineExtension::getInstance()
{
    if (!_instance) _instance = getDefaultExtension();
    return _instance;
}

SpineExtension::SpineExtension() = default;
SpineExtension::~SpineExtension() = default;

DefaultSpineExtension::DefaultSpineExtension() = default;
DefaultSpineExtension::~DefaultSpineExtension() = default;

void* DefaultSpineExtension::_alloc(size_t size, const char*, int)
{
    // Zero bytes gives null here, where malloc may answer either null or a unique pointer.
    if (size == 0) return nullptr;
    return ::malloc(size);
}

void* DefaultSpineExtension::_calloc(size_t size, const char*, int)
{
    if (size == 0) return nullptr;
    return ::calloc(1, size);
}

void* DefaultSpineExtension::_realloc(void* ptr, size_t size, const char*, int)
{
    if (size == 0) return nullptr;
    if (!ptr) return ::malloc(size);
    return ::realloc(ptr, size);
}

void DefaultSpineExtension::_free(void* ptr, const char*, int)
{
    ::free(ptr);
}

char* DefaultSpineExtension::_readFile(const String& path, int* length)
{
    // A default-constructed String has a null buffer, which fopen can't take.
    if (!path.buffer()) return nullptr;
    FILE* file = fopen(path.buffer(), "rb");
    if (!file) return nullptr;
    fseek(file, 0, SEEK_END);
    long size = ftell(file);
    fseek(file, 0, SEEK_SET);
    if (size < 0) size = 0;
    *length = static_cast<int>(size);
    char* data = SpineExtension::alloc<char>(static_cast<size_t>(size), __FILE__, __LINE__);
    if (size > 0 && data && fread(data, 1, static_cast<size_t>(size), file) != static_cast<size_t>(size)) {
        // A short read would hand out undefined bytes: report the file as unreadable instead.
        SpineExtension::free(data, __FILE__, __LINE__);
        data = nullptr;
    }
    fclose(file);
    return data;
}

// Weak, so that the engine integration's definition replaces it when linked.
__attribute__((weak)) SpineExtension* getDefaultExtension()
{
    // The extension classes aren't SpineObjects, so this is the global new; SpineObject's would
    // call getInstance() again before _instance is set.
    return new DefaultSpineExtension();
}

void* SpineObject::operator new(size_t sz)
{
    return SpineExtension::getInstance()->_calloc(sz, __FILE__, __LINE__);
}

void* SpineObject::operator new(size_t sz, const char* file, int line)
{
    return SpineExtension::getInstance()->_calloc(sz, file, line);
}

// The storage is the caller's and isn't zeroed, unlike blocks from the other two forms.
void* SpineObject::operator new(size_t, void* place)
{
    return place;
}

// The language calls this form when a constructor throws after the new that takes file and line,
// so the block isn't lost.
void SpineObject::operator delete(void* p, const char* file, int line)
{
    SpineExtension::getInstance()->_free(p, file, line);
}

void SpineObject::operator delete(void*, void*) {}

void SpineObject::operator delete(void* p)
{
    SpineExtension::getInstance()->_free(p, __FILE__, __LINE__);
}

SpineObject::~SpineObject() = default;

} // namespace spine
