// Reference count of script-layer holders (se::Object): decides when the native wrapper of a
// script object itself goes away. Not thread-safe; script-thread only.
#pragma once

#include <cstdint>

namespace se {

class RefCounter {
public:
    void incRef();
    // Deletes the object when the last reference goes.
    void decRef();
    int32_t getRefCount() const { return _refCount; }

protected:
    RefCounter() = default;
    virtual ~RefCounter() = default;

private:
    RefCounter(const RefCounter&) = delete;
    RefCounter& operator=(const RefCounter&) = delete;

    int32_t _refCount = 1;
};

} // namespace se
