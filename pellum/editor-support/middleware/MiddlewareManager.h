// Drives the middleware objects once per frame: updates them, lets them render into the shared
// per-format mesh buffers, uploads those buffers, and keeps the objects sorted by render order
// so that geometry is appended in the order the render flow visits their nodes. Objects may
// register and unregister themselves from inside their own update or render. Main thread only.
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
    // when that pass ends; getInstance gives a new one at once.
    static void destroyInstance();
    // 1, 2, ... 255, 0, 1, ...: identifiers scripts give their modules.
    static uint8_t generateModuleID();

    MiddlewareManager() = default;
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

    bool isUpdating() const { return _inUpdate; }
    bool isRendering() const { return _inRender; }
    // The registered objects in update order, for checks.
    const std::vector<IMiddleware*>& getObjects() const { return _objects; }

private:
    void _clearRemoveList();
    // Deletes this manager when destroyInstance came while one of its passes was running.
    void finishPass();

    bool _inRender = false;
    bool _inUpdate = false;
    std::vector<IMiddleware*> _objects;
    std::vector<IMiddleware*> _pendingRemovals;
    std::map<int, MeshBuffer*> _meshBuffers;
    bool _destroyAfterPass = false;

    static MiddlewareManager* _instance;
};

} // namespace middleware
} // namespace pellum2d
