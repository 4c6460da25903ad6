// The stage-based core of the renderer: for one view of a scene it binds the target, clears,
// picks the models the view sees, splits their passes into the view's stages and hands each
// stage's items to the callback registered for it; the callbacks call draw, which runs the
// device through one pass at a time. Also the pool the per-frame records are recycled from,
// the uniform-name hashes shared by the renderers, and Config, which numbers stage names.
#pragma once

#include "base/PMRef.h"
#include "math/Mat4.h"
#include "renderer/renderer/PMPass.h"
#include "renderer/renderer/PMProgramLib.h"
#include "renderer/renderer/PMTechnique.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pellum2d {
namespace renderer {

class DeviceGraphics;
class EffectVariant;
class InputAssembler;
class Model;
class Program;
class Scene;
class Texture2D;
class View;

// Records reused frame after frame: `add` hands out the next one (growing to twice the size
// when all are in use), `reset` puts them all back without clearing them.
template <typename T>
class RecyclePool {
public:
    using Factory = std::function<T*()>;

    RecyclePool(Factory factory, size_t size) : _factory(new Factory(std::move(factory)))
    {
        resize(size);
    }
    ~RecyclePool()
    {
        for (T* record : _data) delete record;
        delete _factory;
    }
    RecyclePool(const RecyclePool&) = delete;
    RecyclePool& operator=(const RecyclePool&) = delete;

    T* add()
    {
        if (_count >= _data.size()) resize(_data.empty() ? 1 : _data.size() * 2);
        return _data[_count++];
    }
    void resize(size_t size)
    {
        while (_data.size() < size) _data.push_back((*_factory)());
    }
    void reset() { _count = 0; }
    size_t getLength() const { return _count; }
    // Every record, in use or kept for reuse.
    size_t getCapacity() const { return _data.size(); }
    // Null, with a warning, beyond the records in use.
    T* getData(size_t index) const;

private:
    size_t _count = 0;
    Factory* _factory = nullptr;
    std::vector<T*> _data;
};

void recyclePoolMissing(size_t index);

template <typename T>
T* RecyclePool<T>::getData(size_t index) const
{
    if (index < _count) return _data[index];
    recyclePoolMissing(index);
    return nullptr;
}

struct DrawItem {
    const Model* model = nullptr;
    const InputAssembler* ia = nullptr;
    EffectVariant* effect = nullptr;
};

struct StageItem {
    const Model* model = nullptr;
    const InputAssembler* ia = nullptr;
    EffectVariant* effect = nullptr;
    // The effect's passes that belong to the stage, in the effect's order.
    std::vector<Pass*> passes;
    int32_t sortKey = -1;
};

struct StageInfo {
    std::vector<StageItem> items;
    std::string stage;
};

class BaseRenderer : public Ref {
public:
    using StageCallback = std::function<void(const View&, std::vector<StageItem>&)>;

    // Uniform-name hashes.
    static size_t pm_lightDirection;
    static size_t pm_lightColor;
    static size_t pm_lightPositionAndRange;
    static size_t pm_shadow_map_lightViewProjMatrix;
    static size_t pm_shadow_map_info;
    static size_t pm_shadow_map_bias;
    static size_t pm_shadow_lightViewProjMatrix;
    static size_t pm_shadow_info;
    static size_t pm_matView;
    static size_t pm_matViewInv;
    static size_t pm_matWorld;
    static size_t pm_matWorldIT;
    static size_t pm_matProj;
    static size_t pm_matViewProj;
    static size_t pm_cameraPos;
    static size_t pm_time;
    static size_t pm_shadow_map[4];

    // The define maps of the pass being drawn, root pass first and the renderer's last.
    static std::vector<const Pass::Defines*> __tmp_defines__;

    BaseRenderer();
    ~BaseRenderer() override;

    bool init(DeviceGraphics* device, std::vector<ProgramLib::Template>& templates);
    bool init(DeviceGraphics* device, std::vector<ProgramLib::Template>& templates, Texture2D* defaultTexture);

    // The first callback registered under a name stays.
    void registerStage(const std::string& name, const StageCallback& callback);
    void render(const View& view, const Scene* scene);
    // Every pass of the item; a pass whose program is not available is skipped.
    void draw(const StageItem& item);
    void setProperty(const Technique::Parameter& param);
    int32_t allocTextureUnit();
    void reset();
    View* requestView();

    ProgramLib* getProgramLib() const { return _programLib; }
    DeviceGraphics* getDevice() const { return _device; }
    // True when there is a device to draw with: set by init and not destroyed since (that
    // case is logged).
    bool hasUsableDevice() const;
    Program* getProgram() const { return _program; }
    const Pass::Defines& getDefines() const { return _defines; }
    size_t getDefinesHash() const { return _definesHash; }
    const std::string& getDefinesKey() const { return _definesKey; }
    RecyclePool<View>* getViews() const { return _views; }

protected:
    int32_t _usedTextureUnits = 0;
    DeviceGraphics* _device = nullptr;
    ProgramLib* _programLib = nullptr;
    Program* _program = nullptr;
    Texture2D* _defaultTexture = nullptr;
    std::unordered_map<std::string, StageCallback> _stage2fn;
    RecyclePool<DrawItem>* _drawItemsPools = nullptr;
    RecyclePool<StageInfo>* _stageInfos = nullptr;
    RecyclePool<View>* _views = nullptr;
    Mat4* _tmpMat4 = nullptr;
    Pass::Defines _defines;
    size_t _definesHash = 0;
    std::string _definesKey;
};

// Stage names as bits, for scripts that build culling or stage masks. The bits wrap after 32
// stages.
class Config {
public:
    static void addStage(const std::string& name);
    static int32_t getStageID(const std::string& name);
    static uint32_t getStageIDs(const std::vector<std::string>& names);

private:
    static std::unordered_map<std::string, uint32_t> _name2stageID;
    static int32_t _stageOffset;
};

} // namespace renderer
} // namespace pellum2d
