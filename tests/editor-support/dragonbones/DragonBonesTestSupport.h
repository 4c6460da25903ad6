// Engine stand-ins for the DragonBones tests: a slot that counts its hooks, an atlas, a proxy
// that records events, and a factory that builds with them.
#pragma once

#include "editor-support/dragonbones/DragonBonesHeaders.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace dbtest {

using namespace dragonBones;

// An armature built through the factory is a pooled runtime object wired to a fresh proxy and to
// slots whose display hooks draw nothing. The slot counts some of those hooks, and the proxy notes
// each event dispatched to it before passing it to the test's callback. Tests move time by
// advancing the factory's own core, then read the counters and records back. The proxies stay
// owned by the factory, so their records outlive the armatures they were made for.
class TestTextureData : public TextureData {
    DRAGONBONES_TYPE_INDEX(TestTextureData)
public:
    TestTextureData() { _onClear(); }
    ~TestTextureData() override { _onClear(); }
};

class TestAtlas : public TextureAtlasData {
    DRAGONBONES_TYPE_INDEX(TestAtlas)
public:
    TestAtlas() { _onClear(); }
    ~TestAtlas() override { _onClear(); }
    TextureData* createTexture() const override { return BaseObject::borrowObject<TestTextureData>(); }
};

class TestSlot : public Slot {
    DRAGONBONES_TYPE_INDEX(TestSlot)
public:
    int transformUpdates = 0;
    int visibleUpdates = 0;
    int colorUpdates = 0;
    int meshUpdates = 0;
    int frameUpdates = 0;

    // Inside the constructor this resolves to TestSlot's own override, so a new slot starts in the
    // same state as one back from the pool.
    TestSlot() { _onClear(); }
    ~TestSlot() override { _onClear(); }
    bool isDirtyDisplay() const { return _displayDirty; }

protected:
    void _onClear() override
    {
        Slot::_onClear();
        // Without this a recycled slot would go on counting from its previous armature.
        transformUpdates = visibleUpdates = colorUpdates = meshUpdates = frameUpdates = 0;
    }
    void _initDisplay(void*, bool) override {}
    void _disposeDisplay(void*, bool) override {}
    void _onUpdateDisplay() override {}
    void _addDisplay() override {}
    void _replaceDisplay(void*, bool) override {}
    void _removeDisplay() override {}
    void _updateZOrder() override {}
    void _updateFrame() override { ++frameUpdates; }
    void _updateMesh() override { ++meshUpdates; }
    void _updateTransform() override { ++transformUpdates; }
    void _identityTransform() override {}
    void _updateVisible() override { ++visibleUpdates; }
    void _updateBlendMode() override {}
    void _updateColor() override { ++colorUpdates; }
};

struct RecordedEvent {
    std::string type;
    std::string name;
    float time;
};

class TestProxy : public IArmatureProxy {
public:
    std::set<std::string> listened;
    std::vector<RecordedEvent> events;
    Armature* armature = nullptr;
    std::uint32_t renderOrder = 0;
    int renders = 0;
    // Runs inside each dispatch, as a script callback would.
    std::function<void(EventObject*)> onEvent;

    bool hasDBEventListener(const std::string& type) const override { return listened.count(type) != 0; }
    void dispatchDBEvent(const std::string& type, EventObject* value) override
    {
        // The fields are copied because the event goes back to its pool after the dispatch.
        // Recording comes before the callback, so a count() made inside it includes this event.
        events.push_back({type, value->name, value->time});
        if (onEvent) onEvent(value);
    }
    void addDBEventListener(const std::string& type, const std::function<void(EventObject*)>&) override
    {
        // The callback is dropped and only the type is kept; onEvent is what hears the dispatch.
        // Adding a type twice and removing it once leaves it unlistened, since the set holds it
        // once.
        listened.insert(type);
    }
    void removeDBEventListener(const std::string& type, const std::function<void(EventObject*)>&) override
    {
        listened.erase(type);
    }
    void dbInit(Armature* value) override { armature = value; }
    void dbClear() override { armature = nullptr; }
    void dbUpdate() override {}
    void dbRender() override { ++renders; }
    void dispose(bool) override {}
    Armature* getArmature() const override { return armature; }
    Animation* getAnimation() const override { return armature != nullptr ? armature->getAnimation() : nullptr; }
    std::uint32_t getRenderOrder() const override { return renderOrder; }

    int count(const std::string& type) const
    {
        int n = 0;
        for (const auto& e : events) n += e.type == type ? 1 : 0;
        return n;
    }
};

class TestFactory : public BaseFactory {
public:
    DragonBones core;
    // Mutable because the const build hook appends here. Armatures keep raw proxy pointers, which
    // stay valid when the vector grows because each proxy has its own allocation.
    mutable std::vector<std::unique_ptr<TestProxy>> proxies;

    // The base is constructed before core exists, so it gets null first and the real pointer in
    // the body.
    TestFactory() : BaseFactory(nullptr), core(nullptr) { _dragonBones = &core; }
    ~TestFactory() override
    {
        clear(true);
        // Clearing can leave returns buffered; a step of zero seconds carries them out while core
        // and the proxies still exist.
        core.advanceTime(0.0f);
    }

    TestProxy* lastProxy() const { return proxies.empty() ? nullptr : proxies.back().get(); }

protected:
    TextureAtlasData* _buildTextureAtlasData(TextureAtlasData* textureAtlasData, void*) const override
    {
        return textureAtlasData != nullptr ? textureAtlasData : BaseObject::borrowObject<TestAtlas>();
    }
    Armature* _buildArmature(const BuildArmaturePackage& dataPackage) const override
    {
        auto* armature = BaseObject::borrowObject<Armature>();
        proxies.push_back(std::make_unique<TestProxy>());
        armature->init(dataPackage.armature, proxies.back().get(), proxies.back().get(), _dragonBones);
        return armature;
    }
    Slot* _buildSlot(const BuildArmaturePackage&, SlotData* slotData, Armature* armature) const override
    {
        auto* slot = BaseObject::borrowObject<TestSlot>();
        // The slot passes itself where a display is expected, so there is a non-null pointer but
        // nothing to create or free.
        slot->init(slotData, armature, slot, slot);
        return slot;
    }
};

std::string readFixture(const char* name);

} // namespace dbtest
