// The armature frame cache: an armature's animations played once on a private armature at a
// fixed step of 1/60 s, each step recorded as what the renderer needs (bone matrices, vertices
// and indices in armature space, colour runs, draw segments by texture and blend mode), so that
// cached displays replay frames instead of posing and skinning every frame. The manager keeps one
// cache per armature key for every cached display of that key.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/PMMap.h"
#include "base/PMRef.h"
#include "editor-support/middleware/IOBuffer.h"
#include "math/Mat4.h"
#include "math/PMColor.h"

namespace pellum2d {
namespace middleware {
class Texture2D;
}
} // namespace pellum2d

namespace dragonBones {

class Armature;
class PMArmatureDisplay;

class ArmatureCache : public pellum2d::Ref {
public:
    // The recording step and the longest time recorded of one animation, in seconds.
    static const float FrameTime;
    static const float MaxCacheTime;

    // One draw of a frame: its indices follow the previous segment's, relative to its own first
    // vertex; its vertices follow the previous segment's in the frame's vertex buffer.
    class SegmentData {
    public:
        SegmentData() = default;
        SegmentData(const SegmentData&) = delete;
        SegmentData& operator=(const SegmentData&) = delete;
        ~SegmentData();
        void setTexture(pellum2d::middleware::Texture2D* texture);
        pellum2d::middleware::Texture2D* getTexture() const { return _texture; }

        int blendMode = 0;
        std::size_t indexCount = 0;
        std::size_t vertexFloatCount = 0;

    private:
        pellum2d::middleware::Texture2D* _texture = nullptr;
    };

    // A run of vertices of one colour, red, green, blue and alpha from 0 to 255, that ends before
    // the float position vertexFloatOffset of the frame's vertex buffer.
    struct ColorData {
        pellum2d::Color4F color = pellum2d::Color4F(0, 0, 0, 0);
        std::size_t vertexFloatOffset = 0;
    };

    // A bone's global matrix in engine form.
    struct BoneData {
        pellum2d::Mat4 globalTransformMatrix;
    };

    class FrameData {
    public:
        FrameData() = default;
        FrameData(const FrameData&) = delete;
        FrameData& operator=(const FrameData&) = delete;
        ~FrameData();

        // The element at index, appended first when index is the current count; null beyond.
        BoneData* buildBoneData(std::size_t index);
        ColorData* buildColorData(std::size_t index);
        SegmentData* buildSegmentData(std::size_t index);

        std::size_t getBoneCount() const { return _bones.size(); }
        const BoneData* getBone(std::size_t index) const { return index < _bones.size() ? _bones[index] : nullptr; }
        const std::vector<ColorData*>& getColors() const { return _colors; }
        const std::vector<SegmentData*>& getSegments() const { return _segments; }

        std::vector<BoneData*> _bones;
        std::vector<ColorData*> _colors;
        std::vector<SegmentData*> _segments;
        pellum2d::middleware::IOBuffer ib;
        pellum2d::middleware::IOBuffer vb;
    };

    class AnimationData {
    public:
        AnimationData() = default;
        AnimationData(const AnimationData&) = delete;
        AnimationData& operator=(const AnimationData&) = delete;
        ~AnimationData() { reset(); }

        void reset();
        FrameData* buildFrameData(std::size_t index);
        FrameData* getFrameData(std::size_t index) const { return index < _frames.size() ? _frames[index] : nullptr; }
        std::size_t getFrameCount() const { return _frames.size(); }
        bool isComplete() const { return _isComplete; }
        float getTotalTime() const { return _totalTime; }

        std::string _animationName;
        bool _isComplete = false;
        float _totalTime = 0.0f;
        std::vector<FrameData*> _frames;
    };

    // Builds the private armature with the engine factory: armature name, data name armatureKey,
    // atlas name atlasUUID.
    ArmatureCache(const std::string& armatureName, const std::string& armatureKey, const std::string& atlasUUID);
    ~ArmatureCache() override;

    // The private display, null when the armature could not be built.
    PMArmatureDisplay* getArmatureDisplay() const { return _armatureDisplay; }
    // The recording of an animation, made empty on first request; null when the armature has no
    // animation of that name.
    AnimationData* buildAnimationData(const std::string& animationName);
    AnimationData* getAnimationData(const std::string& animationName) const;
    // Records the animation up to frame toFrameIdx, or all of it with -1.
    void updateToFrame(const std::string& animationName, int toFrameIdx = -1);
    void resetAnimationData(const std::string& animationName);
    void resetAllAnimationData();

    void renderAnimationFrame(AnimationData* animationData);

private:
    void traverseArmature(Armature* armature, float opacity, int depth);
    void closeSegment();

    FrameData* _frameData = nullptr;
    pellum2d::Color4F _preColor = pellum2d::Color4F(-1, -1, -1, -1);
    pellum2d::Color4F _color = pellum2d::Color4F(1, 1, 1, 1);
    PMArmatureDisplay* _armatureDisplay = nullptr;
    int _preBlendMode = -1;
    long long _preTextureIndex = -1;
    long long _curTextureIndex = -1;
    long long _preISegWritePos = -1;
    std::size_t _curISegLen = 0;
    std::size_t _curVSegLen = 0;
    std::size_t _materialLen = 0;
    std::string _curAnimationName;
    std::map<std::string, AnimationData*> _animationCaches;
};

class ArmatureCacheMgr {
public:
    static ArmatureCacheMgr* getInstance();
    static void destroyInstance();
    // The singleton when it exists; null otherwise (nothing is made).
    static ArmatureCacheMgr* existingInstance() { return _instance; }

    ArmatureCacheMgr() = default;
    ~ArmatureCacheMgr() = default;
    ArmatureCacheMgr(const ArmatureCacheMgr&) = delete;
    ArmatureCacheMgr& operator=(const ArmatureCacheMgr&) = delete;

    // The cache stored under armatureKey, made and stored when there is none.
    ArmatureCache* buildArmatureCache(const std::string& armatureName, const std::string& armatureKey,
                                      const std::string& atlasUUID);
    // Lets go of every cache whose key contains armatureKey (an empty key matches all).
    void removeArmatureCache(const std::string& armatureKey);

private:
    pellum2d::Map<std::string, ArmatureCache*> _caches;

    static ArmatureCacheMgr* _instance;
};

} // namespace dragonBones
