// The program library: turns shader templates into linked GPU programs. Effect assets register
// one template per shader (name, vertex and fragment sources, define descriptions); the renderer
// asks for the program of a pass's template under the pass's current defines and gets a cached
// program, or one generated now: every define written as a "#define" line on top of both
// sources, integer defines substituted into the text, and "#pragma for" loops unrolled.
// Each key is linked once; a program that fails to compile or link is never handed out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/PMValue.h"
#include "renderer/renderer/PMPass.h"

namespace pellum2d {
namespace renderer {

class DeviceGraphics;
class Program;

class ProgramLib {
public:
    struct Template {
        uint32_t id = 0;
        std::string name;
        std::string vert;
        std::string frag;
        ValueVector defines;
    };

    // Defines every template in order (their own ids are not used). Retains the device.
    ProgramLib(DeviceGraphics* device, std::vector<Template>& templates);
    ~ProgramLib();
    ProgramLib(const ProgramLib&) = delete;
    ProgramLib& operator=(const ProgramLib&) = delete;

    // Registers a template; numbers each define description with "_offset" 1, 2, ... in place.
    void define(const std::string& name, const std::string& vert, const std::string& frag, ValueVector& defines);
    // The program of a template under the given defines (root pass's first, the renderer's
    // last; definesHash as Pass::extractDefines gives it over the same list). Null when no
    // template has that name hash or when the program failed to compile or link.
    Program* switchProgram(size_t programNameHash, size_t definesHash, const std::vector<const Pass::Defines*>& defines);

    // The template registered under a name, or null.
    const Template* getTemplate(const std::string& name) const;

    // Source generation, in the order switchProgram applies it.
    static std::string definesPrefix(const std::vector<const Pass::Defines*>& defines);
    static std::string replaceMacroNums(const std::string& text, const std::vector<const Pass::Defines*>& defines);
    static std::string unrollLoops(const std::string& text);

private:
    DeviceGraphics* _device = nullptr;
    std::unordered_map<size_t, Template> _templates;
    std::unordered_map<uint64_t, Program*> _cache;
    Program* _current = nullptr;
};

} // namespace renderer
} // namespace pellum2d
