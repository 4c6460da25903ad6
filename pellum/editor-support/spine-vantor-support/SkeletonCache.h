// SkeletonCache: records the render data of a skeleton's animations in fixed steps of 1/60 s
// (bone matrices, vertices with texture coordinates and colours, indices, segments, colour runs)
// so that cache-mode players copy frames instead of posing, clipping and colouring every frame.
// It records lazily, up to the frame a player asks for, the end of the animation or 120 s of
// animation time. A recorder never joins the middleware manager. SkeletonCacheMgr shares one
// recorder per skeleton asset uuid. Main thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "editor-support/middleware/IOBuffer.h"
#include "editor-support/spine-vantor-support/SkeletonAnimation.h"
#include "math/Mat4.h"
#include "math/PMColor.h"

namespace pellum2d {
namespace middleware {
class Texture2D;
}
} // namespace pellum2d

namespace spine {

class SkeletonCache : public SkeletonAnimation {
public:
    struct SegmentData {
        SegmentData() = default;
        ~SegmentData();
        SegmentData(const SegmentData&) = delete;
        SegmentData& operator=(const SegmentData&) = delete;
        // Retains the new texture, releases the old one.
        void setTexture(pellum2d::middleware::Texture2D* texture);
        pellum2d::middleware::Texture2D* getTexture() const { return _texture; }

        int32_t indexCount = 0;
        int32_t vertexFloatCount = 0;
        int32_t blendMode = 0;

    private:
        pellum2d::middleware::Texture2D* _texture = nullptr;
    };

    struct ColorData {
        pellum2d::Color4F color;     // 0..255
        pellum2d::Color4F darkColor; // 0..255, alpha 0
        // The float position in the frame's vertex buffer where this colour run ends.
        int32_t vertexFloatOffset = 0;
    };

    struct FrameData {
        FrameData() = default;
        ~FrameData();
        FrameData(const FrameData&) = delete;
        FrameData& operator=(const FrameData&) = delete;

        // Each returns the element at index, appends a new one when index is the count, and
        // gives null beyond.
        pellum2d::Mat4* buildBoneData(size_t index);
        ColorData* buildColorData(size_t index);
        SegmentData* buildSegmentData(size_t index);
        size_t getBoneCount() const { return _bones.size(); }
        const std::vector<pellum2d::Mat4*>& getBones() const { return _bones; }
        const std::vector<ColorData*>& getColors() const { return _colors; }
        const std::vector<SegmentData*>& getSegments() const { return _segments; }

        // Indices (16 bits), counted from each segment's first vertex.
        pellum2d::middleware::IOBuffer ib;
        // 24-byte XY_UV_Two_Color vertices, whatever the players draw with.
        pellum2d::middleware::IOBuffer vb;

    private:
        std::vector<pellum2d::Mat4*> _bones;
        std::vector<ColorData*> _colors;
        std::vector<SegmentData*> _segments;
    };

    struct AnimationData {
        AnimationData() = default;
        ~AnimationData();
        AnimationData(const AnimationData&) = delete;
        AnimationData& operator=(const AnimationData&) = delete;

        // Drops every frame: the next request records from the start.
        void reset();
        FrameData* buildFrameData(size_t index);
        FrameData* getFrameData(size_t index) const { return index < _frames.size() ? _frames[index] : nullptr; }
        size_t getFrameCount() const { return _frames.size(); }

        std::string _animationName;
        bool _isComplete = false;
        float _totalTime = 0;

    private:
        std::vector<FrameData*> _frames;
    };

    static const float FrameTime;
    static const float MaxCacheTime;

    SkeletonCache();
    ~SkeletonCache() override;

    // Neither pause nor any time scale applies.
    void update(float deltaTime) override;
    void render(float) override {}
    void beginSchedule() override {}
    void stopSchedule() override {}
    void onAnimationStateEvent(TrackEntry* entry, EventType type, Event* event) override;

    // The record of an animation of the skeleton data, made empty on first request; null for a
    // name the data lacks.
    AnimationData* buildAnimationData(const std::string& animationName);
    // Records until frame toFrameIndex exists (-1: until the animation completes).
    void updateToFrame(const std::string& animationName, int toFrameIndex = -1);
    // Records one frame from the current pose.
    void renderAnimationFrame(AnimationData* animationData);
    void resetAnimationData(const std::string& animationName);
    void resetAllAnimationData();

private:
    std::string _curAnimationName;
    std::map<std::string, AnimationData*> _animationCaches;
};

} // namespace spine
