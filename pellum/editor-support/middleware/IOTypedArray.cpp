// Byte buffers over script typed arrays.
#include "editor-support/middleware/IOTypedArray.h"

#include "editor-support/middleware/TypedArrayPool.h"

namespace pellum2d {
namespace middleware {

namespace {

// Address and byte length of a typed array's storage.
void storageOf(se::Object* arr, uint8_t** data, size_t* length)
{
    *data = nullptr;
    *length = 0;
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (arr == nullptr || !engine->isValid()) {
        return;
    }
    v8::HandleScope scope(engine->_getIsolate());
    arr->getTypedArrayData(data, length);
}

} // namespace

IOTypedArray::IOTypedArray(se::Object::TypedArrayType type, size_t size, bool pooled)
    : _elementType(type), _pooled(pooled)
{
    _capacity = size;
    _scriptArray = obtainArray(size);
    storageOf(_scriptArray, &_data, &_capacity);
}

IOTypedArray::~IOTypedArray()
{
    giveBack(_scriptArray, _capacity);
    _scriptArray = nullptr;
    // The memory belongs to the script array; the base has nothing to free.
    _data = nullptr;
}

se::Object* IOTypedArray::obtainArray(size_t size) const
{
    if (_pooled) {
        return TypedArrayPool::getInstance()->pop(_elementType, size);
    }
    return TypedArrayPool::newRootedArray(_elementType, size);
}

void IOTypedArray::giveBack(se::Object* arr, size_t size) const
{
    if (arr == nullptr) {
        return;
    }
    if (_pooled) {
        TypedArrayPool::getInstance()->push(_elementType, size, arr);
        return;
    }
    arr->unroot();
    arr->decRef();
}

void IOTypedArray::resize(size_t newSize, bool needCopy)
{
    if (_capacity >= newSize) {
        return;
    }
    se::Object* arr = obtainArray(newSize);
    uint8_t* data = nullptr;
    size_t length = 0;
    storageOf(arr, &data, &length);
    if (arr == nullptr || data == nullptr || length < newSize) {
        // No new memory: keep the old array, so that writes stay inside what exists.
        giveBack(arr, length);
        return;
    }
    if (needCopy && _capacity > 0 && _data != nullptr) {
        std::memcpy(data, _data, _capacity);
    }
    giveBack(_scriptArray, _capacity);
    _scriptArray = arr;
    _data = data;
    _capacity = length;
    _outOfRange = false;
}

} // namespace middleware
} // namespace pellum2d
