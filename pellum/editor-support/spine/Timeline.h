// Base of the animation timelines and of the keyed ones with curves between frames; the concrete
// kinds tell themselves apart by type record.
#pragma once

#include "spine/RTTI.h"
#include "spine/Vector.h"

namespace spine {

class Skeleton;
class Event;

enum MixBlend { MixBlend_Setup = 0, MixBlend_First, MixBlend_Replace, MixBlend_Add };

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

    virtual void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha,
                       MixBlend blend, MixDirection direction) = 0;
    virtual int getPropertyId() = 0;
};

class CurveTimeline : public Timeline {
    RTTI_DECL

public:
    static const int BEZIER_SIZE = 19;

    explicit CurveTimeline(int frameCount);
    ~CurveTimeline() override;

    size_t getFrameCount() { return _curves.size() / BEZIER_SIZE + 1; }
    void setLinear(size_t frameIndex);
    void setStepped(size_t frameIndex);
    // Samples the cubic from (0,0) to (1,1) once, so evaluation never solves it.
    void setCurve(size_t frameIndex, float cx1, float cy1, float cx2, float cy2);
    float getCurvePercent(size_t frameIndex, float percent);
    float getCurveType(size_t frameIndex) { return _curves[frameIndex * BEZIER_SIZE]; }

protected:
    // Writes the `count` values keyed after each frame time for `time` into `out`, interpolated
    // along the curve; false (nothing written) before the first frame.
    bool sample(Vector<float>& frames, int entries, float time, float* out, int count);
    Vector<float> _curves;
};

} // namespace spine
