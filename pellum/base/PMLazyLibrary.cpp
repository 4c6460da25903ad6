// Libraries loaded on first use: dlopen by SONAME and dlsym by name, failures logged.
#include "base/PMLazyLibrary.h"

#include <dlfcn.h>

#include "base/PMLog.h"

namespace pellum2d {

bool LazyLibrary::open()
{
    if (_handle) return true;
    _handle = dlopen(_soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!_handle) {
        const char* why = dlerror();
        log("cannot load %s (%s); %s", _soname.c_str(), why ? why : "unknown error", _consequence.c_str());
    }
    return _handle != nullptr;
}

void* LazyLibrary::symbol(const char* name)
{
    void* found = _handle ? dlsym(_handle, name) : nullptr;
    if (!found) log("%s has no %s; %s", _soname.c_str(), name, _consequence.c_str());
    return found;
}

} // namespace pellum2d
