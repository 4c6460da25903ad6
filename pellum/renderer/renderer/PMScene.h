// What one frame draws: the cameras and lights the scripts add and the models the batcher commits
// during the frame. Cameras, lights and views are held by reference; models are only listed, as
// the batcher owns and reuses them.
#pragma once

#include "base/PMVector.h"

#include <vector>

namespace pellum2d {
namespace renderer {

class Camera;
class Light;
class Model;
class View;

class Scene {
public:
    Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    // Null is ignored by the add functions; removing drops the first occurrence only.
    void addCamera(Camera* camera);
    void removeCamera(Camera* camera);
    // Null when index is out of range.
    Camera* getCamera(int index) const;
    int getCameraCount() const { return static_cast<int>(_cameras.size()); }
    const Vector<Camera*>& getCameras() const { return _cameras; }
    // Ascending priority; equal priorities in no defined order.
    void sortCameras();

    void addLight(Light* light);
    void removeLight(Light* light);
    Light* getLight(int index) const;
    int getLightCount() const { return static_cast<int>(_lights.size()); }
    const Vector<Light*>& getLights() const { return _lights; }

    void addView(View* view);
    void removeView(View* view);
    const Vector<View*>& getViews() const { return _views; }

    // A listed model knows its scene, so that it leaves the list before it is freed (and the
    // scene lets go of it before the scene is freed).
    void addModel(Model* model);
    void removeModels();
    // Every listing of model, when it is freed.
    void removeModel(const Model* model);
    const std::vector<Model*>& getModels() const { return _models; }

    void setDebugCamera(Camera* camera);
    Camera* getDebugCamera() const { return _debugCamera; }

    // Every listed model becomes visible to every view.
    void reset();

private:
    Vector<Camera*> _cameras;
    Vector<Light*> _lights;
    std::vector<Model*> _models;
    Vector<View*> _views;
    Camera* _debugCamera = nullptr;
};

} // namespace renderer
} // namespace pellum2d
