// Shared by the benchmark programs: the headless GL ES context and the script engine most of
// them need, each reporting under the program's name when it can't be had.
#pragma once

#include <cstdio>
#include <memory>

#include "platform/linux/PMGLContextLinux.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

namespace pellum2d {
namespace bench {

// A current 16 x 16 headless GL ES 3 context, or null after a line on stderr.
inline std::unique_ptr<GLContextLinux> headlessContext(const char* program)
{
    std::unique_ptr<GLContextLinux> context = GLContextLinux::create(3, false, 16, 16);
    if (!context || !context->makeCurrent()) {
        fprintf(stderr, "%s: no headless GL ES context\n", program);
        return nullptr;
    }
    return context;
}

// The script engine started with no modules of its own, or null after a line on stderr.
inline se::ScriptEngine* startedEngine(const char* program)
{
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->addRegisterCallback([](se::Object*) { return true; });
    if (!engine->start()) {
        fprintf(stderr, "%s: the script engine did not start\n", program);
        return nullptr;
    }
    return engine;
}

} // namespace bench
} // namespace pellum2d
