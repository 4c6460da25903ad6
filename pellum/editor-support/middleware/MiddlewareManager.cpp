// The middleware manager's per-frame passes and registration.
#include "editor-support/middleware/MiddlewareManager.h"

#include <algorithm>

namespace pellum2d {
namespace middleware {

// Runs registered middleware objects through an update pass and a render pass, in list order.
// Rendering objects append geometry to mesh buffers shared by format, which are emptied before the
// pass and uploaded after it. Depth counters tell whether a pass is running; while one is, list
// entries keep their positions, and finishPass applies the postponed removals, sorting and
// deletion once both counters are zero. Deleted objects are struck from the lists of all live
// managers through the IMiddleware destructor.
MiddlewareManager* MiddlewareManager::_instance = nullptr;

namespace {

template <typename T>
bool contains(const std::vector<T>& list, const T& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

template <typename T>
void eraseFirst(std::vector<T>* list, const T& value)
{
    auto iter = std::find(list->begin(), list->end(), value);
    if (iter != list->end()) {
        list->erase(iter);
    }
}

// Every manager alive: the singleton, one destroyed inside its pass, those scripts made.
std::vector<MiddlewareManager*>& liveManagers()
{
    static std::vector<MiddlewareManager*> managers;
    return managers;
}

} // namespace

IMiddleware::~IMiddleware()
{
    // The derived parts are already destroyed here, so the pointer serves only as an address to
    // compare, with no virtual calls through it.
    MiddlewareManager::objectDeleted(this);
}

MiddlewareManager* MiddlewareManager::getInstance()
{
    if (_instance == nullptr) {
        _instance = new MiddlewareManager();
    }
    return _instance;
}

void MiddlewareManager::destroyInstance()
{
    MiddlewareManager* manager = _instance;
    if (manager == nullptr) {
        return;
    }
    // Cleared before the pass check, so a second call finds null and cannot delete or mark the
    // same manager again.
    _instance = nullptr;
    if (manager->inPass()) {
        manager->_destroyAfterPass = true;
        return;
    }
    delete manager;
}

uint8_t MiddlewareManager::generateModuleID()
{
    static uint8_t uniqueId = 0;
    return ++uniqueId;
}

void MiddlewareManager::objectDeleted(IMiddleware* obj)
{
    for (MiddlewareManager* manager : liveManagers()) {
        auto& objects = manager->_objects;
        if (manager->inPass()) {
            // Nulling keeps positions stable for the running loop. With A, B, C, if B at index 1
            // deletes A, erasing would move C to index 1 and the loop would go on at 2, skipping
            // C.
            std::replace(objects.begin(), objects.end(), obj, static_cast<IMiddleware*>(nullptr));
        } else {
            objects.erase(std::remove(objects.begin(), objects.end(), obj), objects.end());
        }
        auto& removals = manager->_pendingRemovals;
        removals.erase(std::remove(removals.begin(), removals.end(), obj), removals.end());
    }
}

MiddlewareManager::MiddlewareManager()
{
    liveManagers().push_back(this);
}

MiddlewareManager::~MiddlewareManager()
{
    eraseFirst(&liveManagers(), this);
    // Only the mesh buffers are owned; registered objects are left alive.
    for (auto& entry : _meshBuffers) {
        delete entry.second;
    }
    _meshBuffers.clear();
}

void MiddlewareManager::update(float dt)
{
    ++_updateDepth;
    // Objects added by the calls wait for the next frame's update. The list only grows while
    // any pass runs: removals and sorting wait for the outermost pass to end.
    const size_t count = _objects.size();
    for (size_t i = 0; i < count && i < _objects.size(); ++i) {
        IMiddleware* obj = _objects[i];
        // An object whose removal is pending is still in the list but gets no further calls.
        if (obj == nullptr || contains(_pendingRemovals, obj)) {
            continue;
        }
        obj->update(dt);
    }
    // Lowered before finishPass, which does nothing while a counter is above zero.
    --_updateDepth;
    finishPass();
}

void MiddlewareManager::render(float dt)
{
    for (auto& entry : _meshBuffers) {
        entry.second->reset();
    }
    ++_renderDepth;
    uint32_t maxOrder = 0;
    bool needSort = false;
    const size_t count = _objects.size();
    for (size_t i = 0; i < count && i < _objects.size(); ++i) {
        IMiddleware* obj = _objects[i];
        if (obj == nullptr || contains(_pendingRemovals, obj)) {
            continue;
        }
        obj->render(dt);
        // The call may have deleted the object.
        if (_objects[i] != obj) {
            // The slot is null if the object was deleted in its own render, so its render order
            // must not be asked for.
            continue;
        }
        const uint32_t order = obj->getRenderOrder();
        // Compares with the highest order so far: 3, 5, 4 asks for a sort at 4, while equal orders
        // such as 3, 3 do not.
        if (order < maxOrder) {
            needSort = true;
        }
        maxOrder = std::max(maxOrder, order);
    }
    --_renderDepth;
    // Sends only the pair being written; pairs filled earlier in the pass were uploaded when their
    // buffer moved on.
    for (auto& entry : _meshBuffers) {
        entry.second->uploadIB();
        entry.second->uploadVB();
    }
    // Combined with the old value so that a sort requested by a nested render is not lost.
    _needSort = _needSort || needSort;
    finishPass();
}

void MiddlewareManager::finishPass()
{
    if (inPass()) {
        return;
    }
    // Nulls must go before the sort, whose comparison calls getRenderOrder on each entry.
    _objects.erase(std::remove(_objects.begin(), _objects.end(), static_cast<IMiddleware*>(nullptr)), _objects.end());
    _clearRemoveList();
    if (_needSort) {
        _needSort = false;
        // This frame went out in the old order; the next one follows the nodes.
        std::sort(_objects.begin(), _objects.end(), [](IMiddleware* a, IMiddleware* b) {
            return a->getRenderOrder() < b->getRenderOrder();
        });
    }
    // Must stay the last step, and callers must not touch members after finishPass returns.
    if (_destroyAfterPass) {
        delete this;
    }
}

void MiddlewareManager::addTimer(IMiddleware* obj)
{
    if (contains(_objects, obj)) {
        // A removal asked for earlier in this pass stays pending.
        return;
    }
    // Drops a removal requested in this pass while obj was not registered; otherwise the end of
    // the pass would undo this registration.
    eraseFirst(&_pendingRemovals, obj);
    _objects.push_back(obj);
}

void MiddlewareManager::removeTimer(IMiddleware* obj)
{
    if (inPass()) {
        // A repeated request is harmless, since the list holds an object once and eraseFirst
        // ignores a missing one.
        _pendingRemovals.push_back(obj);
        return;
    }
    eraseFirst(&_objects, obj);
}

void MiddlewareManager::_clearRemoveList()
{
    for (IMiddleware* obj : _pendingRemovals) {
        eraseFirst(&_objects, obj);
    }
    _pendingRemovals.clear();
}

MeshBuffer* MiddlewareManager::getMeshBuffer(int format)
{
    // The lookup inserts a null entry for a new format, and the reference lets the new buffer be
    // stored in it. The manager keeps ownership of the result.
    MeshBuffer*& buffer = _meshBuffers[format];
    if (buffer == nullptr) {
        buffer = new MeshBuffer(format);
    }
    return buffer;
}

} // namespace middleware
} // namespace pellum2d
