// Vertex and index storage of the generic assemblers. The bytes live in script typed arrays that
// the scripts keep writing between frames; native code only keeps their addresses (holding the
// script objects so that the bytes stay valid) and reads them when the batcher fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/PMRef.h"

namespace se {
class Object;
}

namespace pellum2d {
namespace renderer {

// One mesh: a vertex typed array and a typed array of 16-bit indices.
class RenderData {
public:
    RenderData() = default;
    RenderData(const RenderData& other);
    RenderData& operator=(const RenderData& other);
    virtual ~RenderData();

    // Null, or the array already held, changes nothing. Anything that is not a typed array
    // (or an array buffer) is refused with false, keeping the held one; so are index bytes at
    // an odd address.
    bool setVertices(se::Object* vertices);
    bool setIndices(se::Object* indices);
    uint8_t* getVertices() const { return _vertices; }
    uint8_t* getIndices() const { return _indices; }
    size_t getVBytes() const { return _vBytes; }
    size_t getIBytes() const { return _iBytes; }
    // Lets go of both arrays.
    void clear();

    // For colours that the opacity multiplies in place: per vertex, the colour word the script
    // wrote (low 32 bits) and the word last written over it (high 32 bits). Emptied whenever the
    // vertex array changes.
    std::vector<uint64_t>& colorMemo() { return _colorMemo; }

private:
    size_t _vBytes = 0;
    size_t _iBytes = 0;
    uint8_t* _vertices = nullptr;
    uint8_t* _indices = nullptr;
    se::Object* _jsVertices = nullptr;
    se::Object* _jsIndices = nullptr;
    std::vector<uint64_t> _colorMemo;
};

class alignas(64) RenderDataList : public Ref {
public:
    // Meshes beyond this many are refused (logged): an index from script could otherwise ask
    // for any amount of memory.
    static constexpr size_t MAX_MESH_COUNT = 65536;

    RenderDataList() = default;
    ~RenderDataList() override = default;

    // Grows the list to index + 1 when needed, then hands the two arrays to entry index. False
    // for an index beyond MAX_MESH_COUNT.
    bool updateMesh(size_t index, se::Object* vertices, se::Object* indices);
    RenderData* getRenderData(size_t index)
    {
        if (index >= _count) {
            return nullptr;
        }
        return index == 0 ? &_first : &_more[index - 1];
    }
    size_t getMeshCount() const { return _count; }
    void clear();

private:
    // The count and entry 0 share the object's first cache line (the object is aligned to one).
    size_t _count = 0;
    // Entry 0 lives in the list itself: most lists have one mesh, and a quad fill then reaches
    // its arrays without a hop to separately allocated entries.
    RenderData _first;
    // Entries 1 and up.
    std::vector<RenderData> _more;
};

} // namespace renderer
} // namespace pellum2d
