// Render data: holding the script arrays and taking their bytes.
#include "renderer/scene/PMRenderDataList.h"

#include "base/PMLog.h"
#include "jswrapper/SeApi.h"

namespace pellum2d {
namespace renderer {

namespace {

// Holds array (rooted and counted) in slot and takes its bytes; array must already be checked.
void holdArray(se::Object*& slot, uint8_t*& data, size_t& bytes, se::Object* array, uint8_t* newData,
               size_t newBytes)
{
    // The new array is taken before the old one is let go, so assigning between two entries that
    // share an array never drops its last hold.
    if (array != nullptr) {
        array->root();
        array->incRef();
    }
    if (slot != nullptr) {
        slot->unroot();
        slot->decRef();
    }
    slot = array;
    data = newData;
    bytes = newBytes;
}

// The bytes of a typed array or array buffer; false for any other object.
bool bytesOf(se::Object* array, uint8_t** data, size_t* bytes)
{
    if (array->isTypedArray()) {
        return array->getTypedArrayData(data, bytes);
    }
    if (array->isArrayBuffer()) {
        return array->getArrayBufferData(data, bytes);
    }
    return false;
}

bool setArray(se::Object*& slot, uint8_t*& data, size_t& bytes, se::Object* array, const char* what,
              uintptr_t alignment)
{
    // For the array already held, neither address nor size is read again.
    if (array == nullptr || array == slot) {
        return true;
    }
    uint8_t* newData = nullptr;
    size_t newBytes = 0;
    // With alignment 2 an odd address is refused, with 1 any address passes. Refusal comes before
    // holdArray, so the held array, pointer and size stay as they were.
    if (!bytesOf(array, &newData, &newBytes) || reinterpret_cast<uintptr_t>(newData) % alignment != 0) {
        log("RenderData::%s: not a typed array of %zu-byte aligned elements", what, static_cast<size_t>(alignment));
        return false;
    }
    // A null address passes the alignment test, so the size is forced to 0 to match it.
    if (newData == nullptr) {
        newBytes = 0;
    }
    holdArray(slot, data, bytes, array, newData, newBytes);
    return true;
}

} // namespace

// The members start at their defaults, so the assignment finds empty slots and releases nothing.
// Growing a vector of entries also comes through here, as the class has no move constructor: the
// copy takes its own holds before the old entry gives up its own.
RenderData::RenderData(const RenderData& other)
{
    *this = other;
}

RenderData& RenderData::operator=(const RenderData& other)
{
    if (this != &other) {
        holdArray(_jsVertices, _vertices, _vBytes, other._jsVertices, other._vertices, other._vBytes);
        holdArray(_jsIndices, _indices, _iBytes, other._jsIndices, other._indices, other._iBytes);
        _colorMemo = other._colorMemo;
    }
    return *this;
}

RenderData::~RenderData()
{
    clear();
}

bool RenderData::setVertices(se::Object* vertices)
{
    const se::Object* held = _jsVertices;
    const bool ok = setArray(_jsVertices, _vertices, _vBytes, vertices, "setVertices", 1);
    // setArray also returns true when nothing changed, so the held pointer, not the result, tells
    // whether the remembered colours still belong to these vertices.
    if (_jsVertices != held) {
        _colorMemo.clear();
    }
    return ok;
}

bool RenderData::setIndices(se::Object* indices)
{
    // Read as 16-bit indices in place.
    return setArray(_jsIndices, _indices, _iBytes, indices, "setIndices", 2);
}

void RenderData::clear()
{
    _colorMemo.clear();
    holdArray(_jsVertices, _vertices, _vBytes, nullptr, nullptr, 0);
    holdArray(_jsIndices, _indices, _iBytes, nullptr, nullptr, 0);
}

bool RenderDataList::updateMesh(size_t index, se::Object* vertices, se::Object* indices)
{
    if (index >= MAX_MESH_COUNT) {
        log("RenderDataList: mesh index %zu is out of range", index);
        return false;
    }
    if (index >= _count) {
        // Entry 0 is _first, so entry index sits at _more[index - 1]. Index 3 on an empty list
        // resizes _more to 3 and sets the count to 4, with entries 0 to 2 left without arrays.
        if (index > _more.size()) {
            _more.resize(index);
        }
        _count = index + 1;
    }
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    v8::Isolate* isolate = engine != nullptr ? engine->_getIsolate() : nullptr;
    // Without an isolate the list has still grown, but the entry receives no arrays.
    if (isolate == nullptr) {
        return true;
    }
    engine->clearException();
    v8::HandleScope scope(isolate);
    RenderData* data = getRenderData(index);
    // The setters work independently: a null or refused vertex array keeps the old one and does
    // not stop the indices from being replaced.
    data->setVertices(vertices);
    data->setIndices(indices);
    return true;
}

void RenderDataList::clear()
{
    // _first is a member and outlives the clearing of _more, so its arrays must be let go
    // explicitly.
    _first.clear();
    for (auto& data : _more) {
        data.clear();
    }
    _more.clear();
    _count = 0;
}

} // namespace renderer
} // namespace pellum2d
