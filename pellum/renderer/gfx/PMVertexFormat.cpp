// Vertex formats, the attribute-name constants and the built-in 2D formats. The hashes and the
// built-in formats live in this one file so they are built in order, before any use.
#include "renderer/gfx/PMVertexFormat.h"

#include "renderer/gfx/PMGLCall.h"

#include <algorithm>

namespace pellum2d {
namespace renderer {

// Turns a list of attributes into the byte layout of a vertex and finds attributes by name hash.
// The constructor places them one after another in list order without padding, then gives every
// element the total as its stride and folds the layout into a single hash. sameLayout uses that
// hash to reject quickly before it compares the layouts in full.
const char* ATTRIB_NAME_POSITION = "a_position";
const char* ATTRIB_NAME_NORMAL = "a_normal";
const char* ATTRIB_NAME_TANGENT = "a_tangent";
const char* ATTRIB_NAME_BITANGENT = "a_bitangent";
const char* ATTRIB_NAME_WEIGHTS = "a_weights";
const char* ATTRIB_NAME_JOINTS = "a_joints";
const char* ATTRIB_NAME_COLOR = "a_color";
const char* ATTRIB_NAME_COLOR0 = "a_color0";
const char* ATTRIB_NAME_COLOR1 = "a_color1";
const char* ATTRIB_NAME_UV = "a_uv";
const char* ATTRIB_NAME_UV0 = "a_uv0";
const char* ATTRIB_NAME_UV1 = "a_uv1";
const char* ATTRIB_NAME_UV2 = "a_uv2";
const char* ATTRIB_NAME_UV3 = "a_uv3";
const char* ATTRIB_NAME_UV4 = "a_uv4";
const char* ATTRIB_NAME_UV5 = "a_uv5";
const char* ATTRIB_NAME_UV6 = "a_uv6";
const char* ATTRIB_NAME_UV7 = "a_uv7";

// The hashes repeat the literals of the names above, and the built-in formats below spell them out
// again. A renamed attribute has to change in each place, or a lookup by its constant finds
// nothing.
const size_t ATTRIB_NAME_POSITION_HASH = nameHash("a_position");
const size_t ATTRIB_NAME_NORMAL_HASH = nameHash("a_normal");
const size_t ATTRIB_NAME_TANGENT_HASH = nameHash("a_tangent");
const size_t ATTRIB_NAME_BITANGENT_HASH = nameHash("a_bitangent");
const size_t ATTRIB_NAME_WEIGHTS_HASH = nameHash("a_weights");
const size_t ATTRIB_NAME_JOINTS_HASH = nameHash("a_joints");
const size_t ATTRIB_NAME_COLOR_HASH = nameHash("a_color");
const size_t ATTRIB_NAME_COLOR0_HASH = nameHash("a_color0");
const size_t ATTRIB_NAME_COLOR1_HASH = nameHash("a_color1");
const size_t ATTRIB_NAME_UV_HASH = nameHash("a_uv");
const size_t ATTRIB_NAME_UV0_HASH = nameHash("a_uv0");
const size_t ATTRIB_NAME_UV1_HASH = nameHash("a_uv1");
const size_t ATTRIB_NAME_UV2_HASH = nameHash("a_uv2");
const size_t ATTRIB_NAME_UV3_HASH = nameHash("a_uv3");
const size_t ATTRIB_NAME_UV4_HASH = nameHash("a_uv4");
const size_t ATTRIB_NAME_UV5_HASH = nameHash("a_uv5");
const size_t ATTRIB_NAME_UV6_HASH = nameHash("a_uv6");
const size_t ATTRIB_NAME_UV7_HASH = nameHash("a_uv7");

// A vertex takes 24 bytes: position at 0, UV at 8 and the colors at 16 and 20. The trailing true
// normalizes the color bytes, so 255 reaches the shader as 1.0.
VertexFormat VertexFormat::XY_UV_Two_Color({
    {"a_position", AttribType::FLOAT32, 2},
    {"a_uv0", AttribType::FLOAT32, 2},
    {"a_color", AttribType::UINT8, 4, true},
    {"a_color0", AttribType::UINT8, 4, true},
});

VertexFormat VertexFormat::XY_UV_Color({
    {"a_position", AttribType::FLOAT32, 2},
    {"a_uv0", AttribType::FLOAT32, 2},
    {"a_color", AttribType::UINT8, 4, true},
});

// A vertex takes 12 bytes, with the color at 8 and not at 16 as in the formats with UVs, so their
// vertex data cannot be swapped.
VertexFormat VertexFormat::XY_Color({
    {"a_position", AttribType::FLOAT32, 2},
    {"a_color", AttribType::UINT8, 4, true},
});

namespace {

// Gives 0 for a type not listed. The constructor then warns and goes on: the attribute takes no
// bytes, and the next one starts at the same offset.
uint32_t componentBytes(uint16_t type)
{
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT: return 2;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT: return 4;
    default: return 0;
    }
}

} // namespace

VertexFormat::VertexFormat(const std::vector<Info>& infos)
{
    // Sizes in 64 bits: a component count from script can be anything up to 2^32 - 1.
    uint64_t largest = 0;
    for (const Info& info : infos) largest = std::max<uint64_t>(largest, info.num);
    // This is checked before anything is stored, so a refused format keeps the empty values its
    // members start with.
    if (infos.size() > MAX_ATTRIBUTES || largest > MAX_COMPONENTS) {
        gfxdetail::printMessage(
            "E/renderer (48): Vertex format refused: %zu attributes of up to %llu components, GL feeds at most %zu "
            "attributes of 1 to %u components\n",
            infos.size(), static_cast<unsigned long long>(largest), MAX_ATTRIBUTES, MAX_COMPONENTS);
        _valid = false;
        return;
    }
    size_t offset = 0;
    for (const Info& info : infos) {
        Element element;
        element.name = info.name;
        element.offset = offset;
        element.stream = -1;
        element.num = info.num;
        element.type = info.type;
        element.normalize = info.normalize;
        const uint32_t size = componentBytes(info.type);
        if (size == 0) {
            gfxdetail::printMessage("W/renderer (47): Unknown ATTR_TYPE: %u\n",
                                    static_cast<unsigned>(info.type));
        }
        element.bytes = info.num * size;
        _names.push_back(info.name);
        offset += element.bytes;
        _bytes += static_cast<int32_t>(element.bytes);
        // A repeated name replaces the earlier element here, although both entries count in _names
        // and _bytes.
        _elements[nameHash(info.name)] = std::move(element);
    }
    // The stride is the size of the whole vertex, known only after the last attribute has been
    // added.
    for (auto& entry : _elements) entry.second.stride = static_cast<uint32_t>(_bytes);
    size_t hash = static_cast<size_t>(_bytes);
    // Goes through _names because the order of an unordered map is not fixed, and equal layouts
    // must get equal hashes.
    for (const std::string& name : _names) {
        const Element& element = _elements[nameHash(name)];
        for (size_t value : {nameHash(name), element.offset, static_cast<size_t>(element.num),
                             static_cast<size_t>(element.type), static_cast<size_t>(element.normalize)}) {
            // The shifted hash is mixed in at each step, so the order of the values matters as
            // well as the values themselves.
            hash ^= value + 0x9E3779B9 + (hash << 6) + (hash >> 2);
        }
    }
    _layoutHash = hash;
}

bool VertexFormat::sameLayout(const VertexFormat& other) const
{
    if (this == &other) return true;
    // Equal hashes do not prove equal layouts, so this test can only reject. _names is compared in
    // order, which makes the same attributes in another order a different layout.
    if (_layoutHash != other._layoutHash || _bytes != other._bytes || _names != other._names ||
        _elements.size() != other._elements.size()) {
        return false;
    }
    // stride and bytes need no comparison, as they follow from _bytes, num and type, and stream is
    // -1 in every element.
    for (const auto& entry : _elements) {
        const auto found = other._elements.find(entry.first);
        if (found == other._elements.end()) return false;
        const Element& a = entry.second;
        const Element& b = found->second;
        if (a.offset != b.offset || a.num != b.num || a.type != b.type || a.normalize != b.normalize) return false;
    }
    return true;
}

// The pointer leads into the format's own map, which does not change after construction, so it is
// valid as long as the format lives.
const VertexFormat::Element* VertexFormat::getElement(size_t hashName) const
{
    const auto it = _elements.find(hashName);
    return it == _elements.end() ? nullptr : &it->second;
}

} // namespace renderer
} // namespace pellum2d
