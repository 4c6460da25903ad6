// Process-wide pool of rooted script typed arrays, keyed by element type and byte size, so that
// middleware objects re-created every few frames reuse script memory instead of allocating it.
// Main thread only; it re-arms itself across restarts of the script engine.
#pragma once

#include <cstddef>
#include <map>
#include <vector>

#include "jswrapper/SeApi.h"

namespace pellum2d {
namespace middleware {

class TypedArrayPool {
public:
    using ArrayType = se::Object::TypedArrayType;
    using ObjPool = std::vector<se::Object*>;

    // Most arrays kept for one (type, size) key.
    static constexpr size_t MAX_PER_KEY = 50;

    static TypedArrayPool* getInstance();
    // A new rooted typed array of exactly size bytes, outside the pool; null when the script
    // engine is not running.
    static se::Object* newRootedArray(ArrayType type, size_t size);

    // A rooted typed array of size bytes rounded up to a multiple of 1024; null when the
    // script engine cannot make one.
    se::Object* pop(ArrayType type, size_t size);
    // Takes arr back under (type, size), or lets it go when the pool does not keep it.
    void push(ArrayType type, size_t size, se::Object* arr);
    // The vector for exactly this key, created when missing.
    ObjPool* getObjPool(ArrayType type, size_t size);

    // Unroots and releases every pooled array.
    void clearPool();
    // How many arrays the pool holds under (type, size), for checks.
    size_t count(ArrayType type, size_t size) const;
    bool isAccepting() const { return _accepting; }

private:
    using SizeMap = std::map<size_t, ObjPool*>;

    TypedArrayPool();
    ~TypedArrayPool() = default;
    void afterCleanupHandle();
    void afterInitHandle();

    std::map<ArrayType, SizeMap*> _pool;
    bool _accepting = true;

    static TypedArrayPool* _instance;
};

} // namespace middleware
} // namespace pellum2d
