// Drives the middleware objects once per frame: updates them, lets them render into the shared
// per-format mesh buffers, uploads those buffers, and keeps the objects sorted by render order
// so that geometry is appended in the order the render flow visits their nodes. Objects may
// register and unregister themselves from inside their own update or render, and the script
// callbacks they run may start another pass or destroy the manager: passes are counted, and
// what must not happen under a running pass waits for the outermost one to end. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "editor-support/middleware/IMiddleware.h"
#include "editor-support/middleware/MeshBuffer.h"

namespace pellum2d {
namespace middleware {

class MiddlewareManager {
public:
    static MiddlewareManager* getInstance();
    // Called from inside a pass (a script callback of a middleware object), the manager goes
    // when its outermost pass ends, once; getInstance gives a new one at once, and the old one
    // finishes its passes over its own list.
    static void destroyInstance();
    // 1, 2, ... 255, 0, 1, ...: identifiers scripts give their modules.
    static uint8_t generateModuleID();
    // The object is being deleted (IMiddleware's destructor): every manager forgets it at once,
    // so that no pass reaches it and a new object at its address is a new object.
    static void objectDeleted(IMiddleware* obj);

    MiddlewareManager();
    ~MiddlewareManager();
    MiddlewareManager(const MiddlewareManager&) = delete;
    MiddlewareManager& operator=(const MiddlewareManager&) = delete;

    void update(float dt);
    void render(float dt);

    // Registers obj for per-frame update and render; a registered object stays once.
    void addTimer(IMiddleware* obj);
    // Unregisters obj: at once, or at the end of the running update or render pass.
    void removeTimer(IMiddleware* obj);

    // The shared buffer of a vertex format code (5 or 6), made on first request.
    MeshBuffer* getMeshBuffer(int format);

    // Whether an update (a render) pass is running, also one started inside another.
    bool isUpdating() const { return _updateDepth > 0; }
    bool isRendering() const { return _renderDepth > 0; }
    // The registered objects in update order, for checks (outside the passes).
    const std::vector<IMiddleware*>& getObjects() const { return _objects; }

private:
    void _clearRemoveList();
    bool inPass() const { return _updateDepth > 0 || _renderDepth > 0; }
    // After the outermost pass: the removals asked for meanwhile, the sort a render found
    // needed, and the deletion destroyInstance asked for.
    void finishPass();

    // Passes running now, counted so that one started inside another (a script callback that
    // calls update or render) does not end the outer one's.
    int _renderDepth = 0;
    int _updateDepth = 0;
    // Entries of objects deleted during a pass are null until the pass ends.
    std::vector<IMiddleware*> _objects;
    std::vector<IMiddleware*> _pendingRemovals;
    std::map<int, MeshBuffer*> _meshBuffers;
    bool _needSort = false;
    bool _destroyAfterPass = false;

    static MiddlewareManager* _instance;
};

} // namespace middleware
} // namespace pellum2d
