// Program library: templates, source generation (define prefix, integer substitution, loop
// unrolling) and the per-key program cache.
#include "renderer/renderer/PMProgramLib.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "math/MathUtil.h"
#include "renderer/gfx/PMDeviceGraphics.h"
#include "renderer/gfx/PMProgram.h"
#include "renderer/renderer/PMRendererMessages.h"

namespace pellum2d {
namespace renderer {

namespace {

// Templates are numbered across all libraries, in definition order.
int32_t _shdID = 0;

bool isWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Every occurrence of needle in text replaced by replacement, left to right, without rescanning.
std::string replaceAll(const std::string& text, const std::string& needle, const std::string& replacement)
{
    if (needle.empty()) return text;
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, from)) {
        out.append(text, from, at - from);
        out += replacement;
        from = at + needle.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

// One "#pragma for <var> in range(<begin>, <end>)<body>#pragma endFor" found in a text.
struct LoopMatch {
    size_t begin = 0;  // of the whole match
    size_t end = 0;    // one past "#pragma endFor"
    std::string variable;
    std::string from;
    std::string to;
    std::string body;
};

const char kLoopOpen[] = "#pragma for ";
const char kLoopClose[] = "#pragma endFor";

// Matches the loop pattern (ECMAScript: "#pragma for (\w+) in range\(\s*(\d+)\s*,\s*(\d+)\s*\)
// ([\s\S]+?)#pragma endFor") at position at. Every part but the body is determined by the next
// character, so a single forward scan gives what backtracking would; the lazy body ends at the
// nearest closing pragma at least one character on. Scanned by hand because std::regex recurses
// per character of a match and long loop bodies would exhaust the stack.
bool matchLoopAt(const std::string& text, size_t at, LoopMatch* out)
{
    size_t p = at + sizeof(kLoopOpen) - 1;
    auto digits = [&](std::string* value) {
        const size_t start = p;
        while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) ++p;
        *value = text.substr(start, p - start);
        return p > start;
    };
    auto spaces = [&]() {
        while (p < text.size() && isSpace(text[p])) ++p;
    };
    auto literal = [&](const char* word) {
        const size_t length = strlen(word);
        if (text.compare(p, length, word) != 0) return false;
        p += length;
        return true;
    };

    const size_t nameStart = p;
    while (p < text.size() && isWordChar(text[p])) ++p;
    if (p == nameStart) return false;
    out->variable = text.substr(nameStart, p - nameStart);
    if (!literal(" in range(")) return false;
    spaces();
    if (!digits(&out->from)) return false;
    spaces();
    if (!literal(",")) return false;
    spaces();
    if (!digits(&out->to)) return false;
    spaces();
    if (!literal(")")) return false;
    if (p >= text.size()) return false;
    const size_t close = text.find(kLoopClose, p + 1);
    if (close == std::string::npos) return false;
    out->begin = at;
    out->end = close + sizeof(kLoopClose) - 1;
    out->body = text.substr(p, close - p);
    return true;
}

// The bound as atoi reads a run of digits; -1 when it does not fit an int.
long long loopBound(const std::string& digits)
{
    const long long value = strtoll(digits.c_str(), nullptr, 10);
    return value > INT_MAX ? -1 : value;
}

std::string expandLoop(const LoopMatch& loop)
{
    const long long from = loopBound(loop.from);
    const long long to = loopBound(loop.to);
    if (from < 0 || to < 0) {
        rendererMessage("%s", messages::PROGRAM_UNROLL_RANGE);
        return std::string();
    }
    const std::string placeholder = "{" + loop.variable + "}";
    std::string out;
    for (long long i = from; i < to; ++i) {
        char number[256];
        snprintf(number, sizeof(number), "%d", static_cast<int>(i));
        out += replaceAll(loop.body, placeholder, number);
    }
    return out;
}

} // namespace

ProgramLib::ProgramLib(DeviceGraphics* device, std::vector<Template>& templates) : _device(device)
{
    if (_device != nullptr) _device->retain();
    for (Template& tmpl : templates) {
        define(tmpl.name, tmpl.vert, tmpl.frag, tmpl.defines);
    }
}

ProgramLib::~ProgramLib()
{
    for (auto& entry : _cache) entry.second->release();
    _cache.clear();
    _current = nullptr;
    if (_device != nullptr) _device->release();
    _device = nullptr;
}

void ProgramLib::define(const std::string& name, const std::string& vert, const std::string& frag,
                        ValueVector& defines)
{
    const size_t hash = std::hash<std::string>{}(name);
    if (_templates.count(hash) != 0) {
        rendererMessage(messages::PROGRAM_DEFINE_EXISTS, name.c_str());
        return;
    }
    Template tmpl;
    tmpl.id = static_cast<uint32_t>(++_shdID);
    tmpl.name = name;
    tmpl.vert = vert;
    tmpl.frag = frag;
    unsigned int offset = 0;
    for (Value& define : defines) {
        ++offset;
        // Only a map can carry the entry; anything else is kept as it came.
        if (define.getType() == Value::Type::MAP) define.asValueMap()["_offset"] = Value(offset);
    }
    tmpl.defines = defines;
    _templates.emplace(hash, std::move(tmpl));
}

const ProgramLib::Template* ProgramLib::getTemplate(const std::string& name) const
{
    auto found = _templates.find(std::hash<std::string>{}(name));
    return found != _templates.end() ? &found->second : nullptr;
}

std::string ProgramLib::definesPrefix(const std::vector<const Pass::Defines*>& defines)
{
    std::string prefix;
    std::set<std::string> seen;
    for (auto map = defines.rbegin(); map != defines.rend(); ++map) {
        if (*map == nullptr) continue;
        for (const auto& define : **map) {
            if (!seen.insert(define.first).second) continue;
            const Value& value = define.second;
            std::string text;
            if (value.getType() == Value::Type::BOOLEAN) {
                text = value.asBool() ? "1" : "0";
            } else {
                text = std::to_string(value.asUnsignedInt());
            }
            prefix += "#define " + define.first + " " + text + "\n";
        }
    }
    prefix += "\n";
    return prefix;
}

std::string ProgramLib::replaceMacroNums(const std::string& text, const std::vector<const Pass::Defines*>& defines)
{
    // Ordered by name: earlier names are substituted first.
    std::map<std::string, Value> numbers;
    std::set<std::string> seen;
    for (auto map = defines.rbegin(); map != defines.rend(); ++map) {
        if (*map == nullptr) continue;
        for (const auto& define : **map) {
            if (!seen.insert(define.first).second) continue;
            const Value::Type type = define.second.getType();
            if (type == Value::Type::INTEGER || type == Value::Type::UNSIGNED) numbers.emplace(define);
        }
    }
    // Names are matched as plain text: read as a pattern, a name could make a backtracking
    // matcher recurse once per character of a long shader.
    std::string out = text;
    for (const auto& number : numbers) {
        out = replaceAll(out, number.first, number.second.asString());
    }
    return out;
}

std::string ProgramLib::unrollLoops(const std::string& text)
{
    std::string out;
    size_t from = 0;
    size_t search = 0;
    LoopMatch loop;
    while (true) {
        const size_t at = text.find(kLoopOpen, search);
        if (at == std::string::npos) break;
        if (!matchLoopAt(text, at, &loop)) {
            search = at + 1;
            continue;
        }
        out.append(text, from, at - from);
        out += expandLoop(loop);
        from = search = loop.end;
    }
    out.append(text, from, std::string::npos);
    return out;
}

Program* ProgramLib::switchProgram(size_t programNameHash, size_t definesHash,
                                   const std::vector<const Pass::Defines*>& defines)
{
    uint64_t key = 0;
    MathUtil::combineHash(key, programNameHash);
    MathUtil::combineHash(key, definesHash);

    auto usable = [](Program* program) { return program->isLinked() ? program : nullptr; };
    if (_current != nullptr && _current->getKey() == key) return usable(_current);
    auto cached = _cache.find(key);
    if (cached != _cache.end()) return usable(cached->second);

    auto tmpl = _templates.find(programNameHash);
    if (tmpl == _templates.end()) {
        _current = nullptr;
        return nullptr;
    }

    const std::string prefix = definesPrefix(defines);
    const std::string vert = prefix + unrollLoops(replaceMacroNums(tmpl->second.vert, defines));
    const std::string frag = prefix + unrollLoops(replaceMacroNums(tmpl->second.frag, defines));

    auto* program = new Program();
    program->init(_device, vert.c_str(), frag.c_str());
    program->link();
    // Kept even when it failed, so that the key is not compiled again every frame.
    _cache.emplace(key, program);
    program->setKey(key);
    _current = program;
    return usable(program);
}

} // namespace renderer
} // namespace pellum2d
