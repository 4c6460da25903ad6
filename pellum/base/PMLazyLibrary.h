// A shared library loaded on first use instead of at program start: the modules whose
// libraries many runs never need (network, some image formats, the X11 window, the canvas)
// open them through this, so those runs neither load nor relocate them.
#pragma once

#include <string>

namespace pellum2d {

class LazyLibrary {
public:
    // `soname` is the library's file name with its ABI version ("libcurl.so.4"); `consequence`
    // finishes the log line of a failure ("HTTP transfers fail").
    LazyLibrary(const char* soname, const char* consequence) : _soname(soname), _consequence(consequence) {}

    // dlopen; false, with a log line, when the library cannot be loaded. The library then stays
    // loaded for the life of the process (objects it made may live until exit).
    bool open();

    // dlsym of one function into `out`; false, with a log line, when the library lacks it.
    template <typename Function>
    bool bind(const char* name, Function* out)
    {
        *out = reinterpret_cast<Function>(symbol(name));
        return *out != nullptr;
    }

private:
    void* symbol(const char* name);

    std::string _soname;
    std::string _consequence;
    void* _handle = nullptr;
};

// A table of functions from one or more libraries, filled by `fill` once, for the first caller of
// any thread; every caller then gets the table, or null when it could not be filled.
template <typename Table>
const Table* loadOnce(bool (*fill)(Table&))
{
    static Table table;
    static const bool filled = fill(table);
    return filled ? &table : nullptr;
}

} // namespace pellum2d
