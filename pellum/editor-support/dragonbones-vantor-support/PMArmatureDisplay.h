// The engine object behind every real-time armature: the armature's proxy, which receives its
// life-cycle and render calls and its events. Each frame it writes the armature's geometry,
// child armatures included, into the shared middleware buffers, in segments by texture and
// blend mode that the node's custom assembler draws with materials copied from the node's
// effect. Registered event types go to one callback; bone lines can be published for debug
// drawing; attached script nodes follow their bones through an attach utility.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "base/PMRef.h"
#include "editor-support/dragonbones/event/EventObject.h"
#include "math/Mat4.h"
#include "math/PMColor.h"
#include "math/Vec2.h"

namespace se {
class Object;
}

namespace pellum2d {
namespace middleware {
class IOTypedArray;
}
namespace renderer {
class CustomAssembler;
class EffectVariant;
class NodeProxy;
} // namespace renderer
} // namespace pellum2d

namespace dragonBones {

class Armature;
class RealTimeAttachUtil;

class PMArmatureDisplay : public pellum2d::Ref, public virtual IArmatureProxy {
public:
    using EventCallback = std::function<void(EventObject*)>;

    // Floats the debug bone lines may take.
    static constexpr std::size_t kMaxDebugBufferBytes = 409600;

    // A new display handed to the current autorelease pool.
    static PMArmatureDisplay* create();

    PMArmatureDisplay() = default;
    ~PMArmatureDisplay() override;

    bool hasDBEventListener(const std::string& type) const override;
    void dispatchDBEvent(const std::string& type, EventObject* value) override;
    void addDBEventListener(const std::string& type, const EventCallback& listener) override;
    void removeDBEventListener(const std::string& type, const EventCallback& listener) override;
    // The armature this display is the proxy of, and no other.
    void dbInit(Armature* armature) override;
    // The armature is being cleared: forget it, and give back the reference it held on this
    // display since the factory built it.
    void dbClear() override;
    void dbUpdate() override {}
    void dbRender() override;
    void dispose(bool disposeProxy = true) override;
    Armature* getArmature() const override { return _armature; }
    Animation* getAnimation() const override;
    std::uint32_t getRenderOrder() const override;

    // Forgets the armature without touching what it holds: the armature still clears this
    // display when it goes.
    void forgetArmature() { _armature = nullptr; }

    // The factory built an armature with this display as its proxy and holds a reference on the
    // display for it, which the armature's clearing gives back.
    void holdForArmature();

    // The display of the outermost armature.
    PMArmatureDisplay* getRootDisplay();
    // A point of a child armature's space in its root armature's space.
    pellum2d::Vec2 convertToRootSpace(const pellum2d::Vec2& pos) const;

    void bindNodeProxy(pellum2d::renderer::NodeProxy* node);
    void setEffect(pellum2d::renderer::EffectVariant* effect);
    void setAttachUtil(RealTimeAttachUtil* attachUtil);
    // The node colour, each byte divided by 255.
    void setColor(const pellum2d::Color4B& color);
    void setBatchEnabled(bool enabled) { _batch = enabled; }
    void setOpacityModifyRGB(bool value) { _premultipliedAlpha = value; }
    void setDebugBonesEnabled(bool enabled) { _debugDraw = enabled; }
    // An empty callback lets events go unheard.
    void setDBEventCallback(const EventCallback& callback) { _dbEventCallback = callback; }
    // The script typed array of the bone lines, or null before the first debug frame.
    se::Object* getDebugData() const;

    pellum2d::renderer::NodeProxy* getNodeProxy() const { return _nodeProxy; }
    pellum2d::renderer::EffectVariant* getEffect() const { return _effect; }

private:
    void traverseArmature(Armature* armature, float parentOpacity, int depth);
    void closeSegment();
    void writeDebugBones();

    bool _debugDraw = false;
    Armature* _armature = nullptr;
    bool _holdsArmatureRef = false;
    std::map<std::string, bool> _listenerIDMap;
    pellum2d::middleware::IOTypedArray* _debugBuffer = nullptr;
    pellum2d::Color4F _nodeColor = pellum2d::Color4F::WHITE;

    // State of the current traversal.
    int _preBlendMode = -1;
    std::int64_t _preTextureIndex = -1;
    std::int64_t _curTextureIndex = -1;
    std::uint16_t _curBlendSrc = 0;
    std::uint16_t _curBlendDst = 0;
    std::int64_t _preISegWritePos = -1;
    int _curISegLen = 0;
    int _materialLen = 0;

    bool _batch = false;
    bool _premultipliedAlpha = false;
    EventCallback _dbEventCallback;
    pellum2d::renderer::NodeProxy* _nodeProxy = nullptr;
    pellum2d::renderer::EffectVariant* _effect = nullptr;
    pellum2d::renderer::CustomAssembler* _assembler = nullptr;
    RealTimeAttachUtil* _attachUtil = nullptr;
    // Product of the node's and a slot's matrix while batching.
    pellum2d::Mat4 _batchMatrix;
};

} // namespace dragonBones
