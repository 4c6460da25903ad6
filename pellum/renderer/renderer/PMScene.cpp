// Scene lists: held cameras, lights and views, listed models, camera order.
#include "renderer/renderer/PMScene.h"

#include "renderer/renderer/PMCamera.h"
#include "renderer/renderer/PMLight.h"
#include "renderer/renderer/PMModel.h"
#include "renderer/renderer/PMRefHold.h"
#include "renderer/renderer/PMView.h"

#include <algorithm>

namespace pellum2d {
namespace renderer {

Scene::Scene()
{
    // Room for 500 listings up front, so the list reallocates only when more models than that are
    // added.
    _models.reserve(500);
}

Scene::~Scene()
{
    // Models may outlive the scene, so their back pointers are cleared while the list still
    // exists.
    removeModels();
    _views.clear();
    _lights.clear();
    _cameras.clear();
    holdRef<Camera>(_debugCamera, nullptr);
}

void Scene::addModel(Model* model)
{
    if (model == nullptr) return;
    _models.push_back(model);
    model->_scene = this;
}

void Scene::removeModels()
{
    for (Model* model : _models) {
        // A model added to another scene since then points there, and that link must stay.
        if (model->_scene == this) model->_scene = nullptr;
    }
    _models.clear();
}

void Scene::removeModel(const Model* model)
{
    // Compares pointers only and closes the gaps in one pass, keeping the order of the rest. The
    // model's own scene pointer is left as it was.
    _models.erase(std::remove(_models.begin(), _models.end(), model), _models.end());
}

void Scene::addCamera(Camera* camera)
{
    if (camera) _cameras.pushBack(camera);
}

void Scene::removeCamera(Camera* camera)
{
    _cameras.eraseObject(camera);
}

Camera* Scene::getCamera(int index) const
{
    // The sign is tested before the cast, which would turn -1 into a huge index. The upper bound
    // is left to at().
    return index < 0 ? nullptr : _cameras.at(static_cast<size_t>(index));
}

void Scene::sortCameras()
{
    // Priorities 2, 0, 1 end up as 0, 1, 2.
    std::sort(_cameras.begin(), _cameras.end(),
              [](const Camera* a, const Camera* b) { return a->getPriority() < b->getPriority(); });
}

void Scene::addLight(Light* light)
{
    if (light) _lights.pushBack(light);
}

void Scene::removeLight(Light* light)
{
    _lights.eraseObject(light);
}

Light* Scene::getLight(int index) const
{
    return index < 0 ? nullptr : _lights.at(static_cast<size_t>(index));
}

void Scene::addView(View* view)
{
    if (view) _views.pushBack(view);
}

void Scene::removeView(View* view)
{
    _views.eraseObject(view);
}

void Scene::setDebugCamera(Camera* camera)
{
    holdRef(_debugCamera, camera);
}

void Scene::reset()
{
    // -1 has every bit set, so it shares a bit with any nonzero view mask.
    for (Model* model : _models) model->_cullingMask = -1;
}

} // namespace renderer
} // namespace pellum2d
