// The pool of script typed arrays behind pooled IOTypedArrays.
#include "editor-support/middleware/TypedArrayPool.h"

#include <algorithm>

#include "editor-support/middleware/IOBuffer.h"

namespace pellum2d {
namespace middleware {

// Keeps rooted script arrays in nested maps, from type to byte size to vector, and hands them out
// again. pop takes from a vector or makes a new array, push puts one back or lets it go, and both
// find the vector through getObjPool. Two engine hooks arm each other in turn, so the pool empties
// when the engine cleans up and accepts arrays again after the next start.
TypedArrayPool* TypedArrayPool::_instance = nullptr;

namespace {

void release(se::Object* arr)
{
    // Undoes both holds on an array: the root added by newRootedArray and the reference that came
    // with its creation.
    arr->unroot();
    arr->decRef();
}

} // namespace

TypedArrayPool* TypedArrayPool::getInstance()
{
    if (_instance == nullptr) {
        _instance = new TypedArrayPool();
    }
    return _instance;
}

TypedArrayPool::TypedArrayPool()
{
    se::ScriptEngine::getInstance()->addAfterCleanupHook([this] { afterCleanupHandle(); });
}

void TypedArrayPool::afterCleanupHandle()
{
    // The engine forgets a hook once it ran: the next start arms the cleanup hook again.
    _accepting = false;
    // With _accepting already false, arrays pushed from here until the next start are released
    // instead of pooled.
    clearPool();
    se::ScriptEngine::getInstance()->addAfterInitHook([this] { afterInitHandle(); });
}

void TypedArrayPool::afterInitHandle()
{
    _accepting = true;
    se::ScriptEngine::getInstance()->addAfterCleanupHook([this] { afterCleanupHandle(); });
}

void TypedArrayPool::clearPool()
{
    for (auto& byType : _pool) {
        for (auto& bySize : *byType.second) {
            for (se::Object* arr : *bySize.second) {
                release(arr);
            }
            delete bySize.second;
        }
        delete byType.second;
    }
    _pool.clear();
}

TypedArrayPool::ObjPool* TypedArrayPool::getObjPool(ArrayType type, size_t size)
{
    // A new key starts as a null pointer; binding a reference lets the new map be stored in place.
    SizeMap*& sizes = _pool[type];
    if (sizes == nullptr) {
        sizes = new SizeMap();
    }
    ObjPool*& objects = (*sizes)[size];
    if (objects == nullptr) {
        objects = new ObjPool();
    }
    return objects;
}

size_t TypedArrayPool::count(ArrayType type, size_t size) const
{
    auto byType = _pool.find(type);
    if (byType == _pool.end()) {
        return 0;
    }
    auto bySize = byType->second->find(size);
    return bySize == byType->second->end() ? 0 : bySize->second->size();
}

se::Object* TypedArrayPool::newRootedArray(ArrayType type, size_t size)
{
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) {
        return nullptr;
    }
    v8::HandleScope scope(engine->_getIsolate());
    se::Object* arr = se::Object::createTypedArray(type, nullptr, size);
    if (arr != nullptr) {
        // Rooting keeps the garbage collector from taking an array that no script refers to.
        arr->root();
    }
    return arr;
}

se::Object* TypedArrayPool::pop(ArrayType type, size_t size)
{
    // A request for 1500 bytes looks under 2048. push does not round, so an array must come back
    // under its rounded size to be found here again.
    const size_t rounded = IOBuffer::roundUpToStep(size);
    ObjPool* objects = getObjPool(type, rounded);
    if (objects->empty()) {
        return newRootedArray(type, rounded);
    }
    se::Object* arr = objects->back();
    objects->pop_back();
    return arr;
}

void TypedArrayPool::push(ArrayType type, size_t size, se::Object* arr)
{
    if (arr == nullptr) {
        return;
    }
    if (_accepting) {
        ObjPool* objects = getObjPool(type, size);
        // Pooled twice, one array would later be popped by two users at once.
        if (std::find(objects->begin(), objects->end(), arr) != objects->end()) {
            return;
        }
        if (objects->size() < MAX_PER_KEY) {
            objects->push_back(arr);
            return;
        }
    }
    // Reached while the engine is down, or when the key already holds MAX_PER_KEY arrays.
    release(arr);
}

} // namespace middleware
} // namespace pellum2d
