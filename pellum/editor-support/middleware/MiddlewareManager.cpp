// The middleware manager's per-frame passes and registration.
#include "editor-support/middleware/MiddlewareManager.h"

#include <algorithm>

namespace pellum2d {
namespace middleware {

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

} // namespace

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
    _instance = nullptr;
    if (manager->_inUpdate || manager->_inRender) {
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

MiddlewareManager::~MiddlewareManager()
{
    for (auto& entry : _meshBuffers) {
        delete entry.second;
    }
    _meshBuffers.clear();
}

void MiddlewareManager::update(float dt)
{
    _inUpdate = true;
    // Objects added by the calls wait for the next frame's update.
    const size_t count = _objects.size();
    for (size_t i = 0; i < count && i < _objects.size(); ++i) {
        IMiddleware* obj = _objects[i];
        if (contains(_pendingRemovals, obj)) {
            continue;
        }
        obj->update(dt);
    }
    _inUpdate = false;
    _clearRemoveList();
    finishPass();
}

void MiddlewareManager::render(float dt)
{
    for (auto& entry : _meshBuffers) {
        entry.second->reset();
    }
    _inRender = true;
    uint32_t maxOrder = 0;
    bool needSort = false;
    const size_t count = _objects.size();
    for (size_t i = 0; i < count && i < _objects.size(); ++i) {
        IMiddleware* obj = _objects[i];
        if (contains(_pendingRemovals, obj)) {
            continue;
        }
        obj->render(dt);
        const uint32_t order = obj->getRenderOrder();
        if (order < maxOrder) {
            needSort = true;
        }
        maxOrder = std::max(maxOrder, order);
    }
    _inRender = false;
    for (auto& entry : _meshBuffers) {
        entry.second->uploadIB();
        entry.second->uploadVB();
    }
    _clearRemoveList();
    if (needSort) {
        // This frame went out in the old order; the next one follows the nodes.
        std::sort(_objects.begin(), _objects.end(), [](IMiddleware* a, IMiddleware* b) {
            return a->getRenderOrder() < b->getRenderOrder();
        });
    }
    finishPass();
}

void MiddlewareManager::finishPass()
{
    if (_destroyAfterPass && !_inUpdate && !_inRender) {
        delete this;
    }
}

void MiddlewareManager::addTimer(IMiddleware* obj)
{
    if (contains(_objects, obj)) {
        // A removal asked for earlier in this pass stays pending.
        return;
    }
    eraseFirst(&_pendingRemovals, obj);
    _objects.push_back(obj);
}

void MiddlewareManager::removeTimer(IMiddleware* obj)
{
    if (_inUpdate || _inRender) {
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
    MeshBuffer*& buffer = _meshBuffers[format];
    if (buffer == nullptr) {
        buffer = new MeshBuffer(format);
    }
    return buffer;
}

} // namespace middleware
} // namespace pellum2d
