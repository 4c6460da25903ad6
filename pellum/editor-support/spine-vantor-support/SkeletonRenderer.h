// SkeletonRenderer: draws one Spine skeleton into the middleware mesh buffers every frame, in
// render segments (runs of slots sharing texture and blend mode) that become the input
// assemblers of its node's custom assembler, each with its own copy of the material. Tint (two
// colours), clipping, premultiplied alpha, blend modes and vertex effects are applied on the
// way; optionally it writes debug geometry for scripts and moves nodes attached to bones. It
// does not animate: SkeletonAnimation adds that. Registered with the middleware manager while
// enabled; main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "base/PMRef.h"
#include "editor-support/middleware/IMiddleware.h"
#include "math/PMColor.h"
#include "math/PMGeometry.h"

namespace se {
class Object;
}

namespace pellum2d {
namespace middleware {
class IOTypedArray;
}
namespace renderer {
class EffectVariant;
class NodeProxy;
} // namespace renderer
} // namespace pellum2d

namespace spine {

class Atlas;
class Attachment;
class AttachmentLoader;
class Bone;
class RealTimeAttachUtil;
class Skeleton;
class SkeletonClipping;
class SkeletonData;
class SkeletonDataInfo;
class Slot;
class VertexEffectDelegate;

class SkeletonRenderer : public pellum2d::Ref, public pellum2d::middleware::IMiddleware {
public:
    SkeletonRenderer();
    SkeletonRenderer(Skeleton* skeleton, bool ownsSkeleton = false, bool ownsSkeletonData = false,
                     bool ownsAtlas = false);
    SkeletonRenderer(SkeletonData* skeletonData, bool ownsSkeletonData = false);
    SkeletonRenderer(const std::string& skeletonDataFile, Atlas* atlas, float scale = 1);
    SkeletonRenderer(const std::string& skeletonDataFile, const std::string& atlasFile, float scale = 1);
    ~SkeletonRenderer() override;

    void update(float deltaTime) override;
    void render(float deltaTime) override;
    virtual pellum2d::Rect getBoundingBox() const;
    uint32_t getRenderOrder() const override;
    virtual void beginSchedule();
    virtual void stopSchedule();
    // Unregisters and frees what the renderer owns; harmless when repeated.
    virtual void destroy();
    // Clipper, setup pose and world transform, then registration with the middleware manager.
    virtual void initialize();

    void onEnable();
    void onDisable();

    // Each initialiser first lets go of a skeleton loaded before.
    void initWithSkeleton(Skeleton* skeleton, bool ownsSkeleton = false, bool ownsSkeletonData = false,
                          bool ownsAtlas = false);
    void initWithUUID(const std::string& uuid);
    void initWithJsonFile(const std::string& skeletonDataFile, Atlas* atlas, float scale = 1);
    void initWithJsonFile(const std::string& skeletonDataFile, const std::string& atlasFile, float scale = 1);
    void initWithBinaryFile(const std::string& skeletonDataFile, Atlas* atlas, float scale = 1);
    void initWithBinaryFile(const std::string& skeletonDataFile, const std::string& atlasFile, float scale = 1);
    // A new skeleton over the data; does not initialize.
    void setSkeletonData(SkeletonData* skeletonData, bool ownsSkeletonData);

    Skeleton* getSkeleton() const { return _skeleton; }
    void updateWorldTransform();
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();
    Bone* findBone(const std::string& boneName) const;
    Slot* findSlot(const std::string& slotName) const;
    void setSkin(const std::string& skinName);
    void setSkin(const char* skinName);
    Attachment* getAttachment(const std::string& slotName, const std::string& attachmentName) const;
    bool setAttachment(const std::string& slotName, const std::string& attachmentName);
    bool setAttachment(const std::string& slotName, const char* attachmentName);

    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }
    void paused(bool value) { _paused = value; }
    bool isPaused() const { return _paused; }
    void setColor(pellum2d::Color4B& color);
    void setBatchEnabled(bool enabled) { _batch = enabled; }
    void setDebugBonesEnabled(bool enabled) { _debugBones = enabled; }
    void setDebugSlotsEnabled(bool enabled) { _debugSlots = enabled; }
    void setDebugMeshEnabled(bool enabled) { _debugMesh = enabled; }
    void setOpacityModifyRGB(bool value) { _premultipliedAlpha = value; }
    bool isOpacityModifyRGB() const { return _premultipliedAlpha; }
    void setUseTint(bool enabled) { _useTint = enabled; }
    // Draws the slots from the one whose data index is startSlotIndex to the one whose data index
    // is endSlotIndex, in draw order; -1 leaves that end open.
    void setSlotsRange(int startSlotIndex, int endSlotIndex);

    void setVertexEffectDelegate(VertexEffectDelegate* effectDelegate);
    void bindNodeProxy(pellum2d::renderer::NodeProxy* node);
    void setEffect(pellum2d::renderer::EffectVariant* effect);
    void setAttachUtil(RealTimeAttachUtil* attachUtil);

    // The debug records as a script Float32Array, null while none were asked for.
    se::Object* getDebugData() const;

    // Debug buffer capacity: 102,400 floats.
    static constexpr size_t MAX_DEBUG_BUFFER_SIZE = 409600;

protected:
    // Deletes, releases or forgets what earlier initialisation loaded.
    virtual void releaseSkeleton();
    // False while the skeleton must stay (its animation state is reporting events); a new
    // initialisation is then refused.
    virtual bool canReplaceSkeleton() { return true; }

    bool _ownsSkeletonData = false;
    bool _ownsSkeleton = false;
    bool _ownsAtlas = false;
    Atlas* _atlas = nullptr;
    AttachmentLoader* _attachmentLoader = nullptr;
    Skeleton* _skeleton = nullptr;
    VertexEffectDelegate* _effectDelegate = nullptr;
    float _timeScale = 1;
    bool _paused = false;
    bool _batch = false;
    bool _debugMesh = false;
    bool _debugSlots = false;
    bool _debugBones = false;
    pellum2d::Color4F _nodeColor = pellum2d::Color4F(1, 1, 1, 1);
    bool _premultipliedAlpha = false;
    SkeletonClipping* _clipper = nullptr;
    bool _useTint = false;
    std::string _uuid;
    int _startSlotIndex = -1;
    int _endSlotIndex = -1;
    pellum2d::middleware::IOTypedArray* _debugBuffer = nullptr;
    pellum2d::renderer::NodeProxy* _nodeProxy = nullptr;
    pellum2d::renderer::EffectVariant* _effect = nullptr;
    RealTimeAttachUtil* _attachUtil = nullptr;
    // The shared asset initWithUUID holds a user of.
    SkeletonDataInfo* _dataInfo = nullptr;
    bool _reportedNoSkeleton = false;

private:
    template <typename Reader>
    void initWithFile(const std::string& skeletonDataFile, Atlas* atlas, bool ownsAtlas, float scale);
};

} // namespace spine
