// The runtime's allocation layer: every runtime object and buffer is obtained and released through
// one process-wide extension object, so that the engine sees each block the runtime frees.
#pragma once

#include <cstddef>

namespace spine {

class String;

// The allocator and file reader of the runtime. One instance per process, made on first use by
// getDefaultExtension() and never destroyed.
class SpineExtension {
public:
    static SpineExtension* getInstance();

    virtual ~SpineExtension();
    virtual void* _alloc(size_t size, const char* file, int line) = 0;
    virtual void* _calloc(size_t size, const char* file, int line) = 0;
    virtual void* _realloc(void* ptr, size_t size, const char* file, int line) = 0;
    virtual void _free(void* ptr, const char* file, int line) = 0;
    // The whole file as a block from _alloc (not NUL-terminated), its size through `length`; null
    // when the file can't be read (then `length` is untouched).
    virtual char* _readFile(const String& path, int* length) = 0;

    template <typename T>
    static T* alloc(size_t num, const char* file, int line)
    {
        return static_cast<T*>(getInstance()->_alloc(sizeof(T) * num, file, line));
    }
    template <typename T>
    static T* calloc(size_t num, const char* file, int line)
    {
        return static_cast<T*>(getInstance()->_calloc(sizeof(T) * num, file, line));
    }
    template <typename T>
    static T* realloc(T* ptr, size_t num, const char* file, int line)
    {
        return static_cast<T*>(getInstance()->_realloc(ptr, sizeof(T) * num, file, line));
    }
    template <typename T>
    static void free(T* ptr, const char* file, int line)
    {
        getInstance()->_free((void*)ptr, file, line);
    }
    static char* readFile(const String& path, int* length) { return getInstance()->_readFile(path, length); }

protected:
    SpineExtension();

private:
    static SpineExtension* _instance;
};

// The C heap behind the extension operations.
class DefaultSpineExtension : public SpineExtension {
public:
    DefaultSpineExtension();
    ~DefaultSpineExtension() override;

    void* _alloc(size_t size, const char* file, int line) override;
    void* _calloc(size_t size, const char* file, int line) override;
    void* _realloc(void* ptr, size_t size, const char* file, int line) override;
    void _free(void* ptr, const char* file, int line) override;
    char* _readFile(const String& path, int* length) override;
};

// Supplied by the engine integration; a build without it gets a DefaultSpineExtension.
SpineExtension* getDefaultExtension();

// Base of nearly every runtime class: objects made with `new` are zero-filled blocks of the
// extension and are released through it.
class SpineObject {
public:
    void* operator new(size_t sz);
    void* operator new(size_t sz, const char* file, int line);
    void* operator new(size_t sz, void* place);
    void operator delete(void* p, const char* file, int line);
    void operator delete(void* p, void* place);
    void operator delete(void* p);
    virtual ~SpineObject();
};

} // namespace spine
