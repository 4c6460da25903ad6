// The layout of one vertex of an array buffer, as named attributes; draws match a program's
// attributes against it by name hash. Immutable once built. A layout GL cannot feed (more
// attributes than GL guarantees, or an attribute of more than four components) is refused: the
// format is then empty (no attributes, 0 bytes), so nothing built on it allocates or draws.
#pragma once

#include "base/PMRef.h"
#include "renderer/gfx/PMGfxDefine.h"

#include <GLES3/gl3.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace pellum2d {
namespace renderer {

class VertexFormat : public Ref {
public:
    struct Info {
        Info(const std::string& name, AttribType type, uint32_t num, bool normalize = false)
            : name(name), num(num), type(static_cast<uint16_t>(type)), normalize(normalize)
        {
        }
        Info(const std::string& name, uint16_t type, uint32_t num, bool normalize = false)
            : name(name), num(num), type(type), normalize(normalize)
        {
        }

        std::string name;
        uint32_t num = 0;
        uint16_t type = 0;  // GL type
        bool normalize = false;
    };

    struct Element {
        std::string name;
        size_t offset = 0;    // bytes from the start of the vertex
        uint32_t stride = 0;  // the whole vertex's byte size
        int32_t stream = -1;
        uint32_t num = 0;
        uint32_t bytes = 0;
        uint16_t type = 0;
        bool normalize = false;
    };

    // What GL ES 3.0 guarantees to feed: attributes per vertex, components per attribute.
    static constexpr size_t MAX_ATTRIBUTES = 16;
    static constexpr uint32_t MAX_COMPONENTS = 4;

    // Shared by the 2D renderers; live for the whole run.
    static VertexFormat XY_UV_Two_Color;
    static VertexFormat XY_UV_Color;
    static VertexFormat XY_Color;

    explicit VertexFormat(const std::vector<Info>& infos);
    ~VertexFormat() override = default;

    // The element stored under a name hash, or null.
    const Element* getElement(size_t hashName) const;
    const std::vector<std::string>& getNames() const { return _names; }
    int32_t getBytes() const { return _bytes; }
    // False when the layout was refused (the format is empty).
    bool isValid() const { return _valid; }

    // Whether two formats lay vertices out alike (same attributes in the same places): geometry
    // of one can share a buffer with geometry of the other.
    bool sameLayout(const VertexFormat& other) const;
    size_t getLayoutHash() const { return _layoutHash; }

private:
    std::vector<std::string> _names;
    std::unordered_map<size_t, Element> _elements;
    int32_t _bytes = 0;
    size_t _layoutHash = 0;
    bool _valid = true;
};

} // namespace renderer
} // namespace pellum2d
