// Base of the animation timelines and of the keyed ones with curves between frames; the concrete
// kinds tell themselves apart by type record.
#pragma once

#include "spine/RTTI.h"
#include "spine/Vector.h"

namespace spine {

class Skeleton;
class Event;

enum MixBlend : int { MixBlend_Setup = 0, MixBlend_First, MixBlend_Replace, MixBlend_Add };

enum MixDirection { MixDirection_In = 0, MixDirection_Out };

enum TimelineType {
    TimelineType_Rotate = 0,
    TimelineType_Translate,
    TimelineType_Scale,
    TimelineType_Shear,
    TimelineType_Attachment,
    TimelineType_Color,
    TimelineType_Deform,
    TimelineType_Event,
    TimelineType_DrawOrder,
    TimelineType_IkConstraint,
    TimelineType_TransformConstraint,
    TimelineType_PathConstraintPosition,
    TimelineType_PathConstraintSpacing,
    TimelineType_PathConstraintMix,
    TimelineType_TwoColor
};

class Timeline : public SpineObject {
    RTTI_DECL_NOPARENT

public:
    Timeline();
    ~Timeline() override;

    // Applying writes nothing when the timeline's bone, slot or constraint index is not one of
    // the skeleton's (scripts may set any index).
    virtual void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha,
                       MixBlend blend, MixDirection direction) = 0;
    virtual int getPropertyId() = 0;

protected:
    // Whether `frameIndex` names one of `frameCount` frames; says so on standard output when not.
    static bool frameInRange(long long frameIndex, size_t frameCount);
    // The list's entry at `index`, or null when the index is outside the list.
    template <typename T>
    static T* entryAt(Vector<T*>& list, long long index)
    {
        return index >= 0 && static_cast<unsigned long long>(index) < list.size() ? list[static_cast<size_t>(index)]
                                                                                   : nullptr;
    }
};

class CurveTimeline : public Timeline {
    RTTI_DECL

public:
    static const int BEZIER_SIZE = 19;

    explicit CurveTimeline(int frameCount);
    ~CurveTimeline() override;

    size_t getFrameCount() { return _curves.size() / BEZIER_SIZE + 1; }

    // The curve operations take the index of the frame a curve starts at, which must be below
    // getFrameCount() - 1 (the last frame has none); hasCurve tells. With another index the
    // setters change nothing and answer false, getCurvePercent answers the percent itself
    // (clamped, as a linear curve would) and getCurveType 0, each saying so on standard output.
    bool hasCurve(size_t frameIndex) { return frameIndex < _curves.size() / BEZIER_SIZE; }
    bool setLinear(size_t frameIndex);
    bool setStepped(size_t frameIndex);
    // Samples the cubic from (0,0) to (1,1) once, so evaluation never solves it.
    bool setCurve(size_t frameIndex, float cx1, float cy1, float cx2, float cy2);
    float getCurvePercent(size_t frameIndex, float percent);
    float getCurveType(size_t frameIndex);

protected:
    // getCurvePercent for an index known to have a curve.
    float curvePercent(size_t frameIndex, float percent);
    bool checkCurve(size_t frameIndex);
    // Writes the `count` values keyed after each frame time for `time` into `out`, interpolated
    // along the curve; false (nothing written) before the first frame.
    bool sample(Vector<float>& frames, int entries, float time, float* out, int count);
    Vector<float> _curves;
};

} // namespace spine
