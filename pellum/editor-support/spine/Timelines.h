// The concrete timeline kinds: each keys one property of a skeleton at frame times and writes
// the value for a time into the pose, mixed by alpha and blend.
//
// setFrame is checked: a frame index outside 0 .. frame count - 1 stores nothing, says so on
// standard output and answers false; true means the frame was stored.
#pragma once

#include "spine/SpineString.h"
#include "spine/Timeline.h"

namespace spine {

// Declares one class per kind of keyed skeleton property, sharing one calling pattern: a
// constructor sized by frame count, setFrame to fill the frames, and apply to write the pose. The
// curve-based kinds that declare ENTRIES pack each frame into a flat float vector, with ENTRIES
// floats per frame. Attachment, draw order and event timelines derive from plain Timeline and keep
// a time vector beside a second vector holding that frame's payload. The index of the bone, slot
// or constraint is held separately from the frames and starts at 0. Scale and shear reuse the
// translate storage, and path spacing reuses that of path position.
class VertexAttachment;
class Slot;

class RotateTimeline : public CurveTimeline {
    RTTI_DECL

public:
    // Floats per frame: the time, then the degrees. Frame 3 therefore starts at index 6 of
    // _frames.
    static const int ENTRIES = 2;

    explicit RotateTimeline(int frameCount);
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;

    bool setFrame(int frameIndex, float time, float degrees);
    int getBoneIndex() { return _boneIndex; }
    void setBoneIndex(int v) { _boneIndex = v; }
    Vector<float>& getFrames() { return _frames; }

    // 0 is a real index and not an "unset" mark, so a timeline whose index is never assigned
    // refers to the first bone.
    int _boneIndex = 0;

private:
    Vector<float> _frames;
};

// Also the base of the scale and shear timelines, which is why the frames, the offsets and
// valuesAt are protected. A change to the frame layout here changes all three kinds.
class TranslateTimeline : public CurveTimeline {
    RTTI_DECL

public:
    static const int ENTRIES = 3;

    explicit TranslateTimeline(int frameCount);
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;

    bool setFrame(int frameIndex, float time, float x, float y);
    Vector<float>& getFrames() { return _frames; }

    int _boneIndex = 0;

protected:
    // Offsets from the index of a frame's time, with negative ones reaching into the frame before.
    // For the third frame, whose time is at index 6, X is 7 and Y is 8, while PREV_TIME is 3,
    // PREV_X is 4 and PREV_Y is 5. They have to change together with ENTRIES, and the negative
    // ones make no sense at the first frame.
    static const int PREV_TIME = -3, PREV_X = -2, PREV_Y = -1, X = 1, Y = 2;
    // The x and y for `time`; false before the first frame.
    bool valuesAt(float time, float& x, float& y);
    Vector<float> _frames;
};

// Inherits setFrame, the bone index and the three-float frames, so x and y hold scale here. Only
// how the pair is applied and the property id differ.
class ScaleTimeline : public TranslateTimeline {
    RTTI_DECL

public:
    explicit ScaleTimeline(int frameCount) : TranslateTimeline(frameCount) {}
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    // Overridden together with apply: without it a scale timeline would answer with the translate
    // timeline's id.
    int getPropertyId() override;
};

// Same storage as the translate timeline, with x and y read as shear. No fields are added, so
// setFrame and getFrames work unchanged.
class ShearTimeline : public TranslateTimeline {
    RTTI_DECL

public:
    explicit ShearTimeline(int frameCount) : TranslateTimeline(frameCount) {}
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
};

class ColorTimeline : public CurveTimeline {
    RTTI_DECL

public:
    // The time plus r, g, b and a, in the order setFrame takes them.
    static const int ENTRIES = 5;

    explicit ColorTimeline(int frameCount);
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;

    bool setFrame(int frameIndex, float time, float r, float g, float b, float a);
    int getSlotIndex() { return _slotIndex; }
    void setSlotIndex(int v) { _slotIndex = v; }
    Vector<float>& getFrames() { return _frames; }

    int _slotIndex = 0;

private:
    Vector<float> _frames;
};

class TwoColorTimeline : public CurveTimeline {
    RTTI_DECL

public:
    // The time, four floats for the first color and three for the second, which has no alpha: 1 +
    // 4 + 3 = 8.
    static const int ENTRIES = 8;

    explicit TwoColorTimeline(int frameCount);
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;

    bool setFrame(int frameIndex, float time, float r, float g, float b, float a, float r2, float g2, float b2);
    int getSlotIndex() { return _slotIndex; }
    void setSlotIndex(int v) { _slotIndex = v; }
    Vector<float>& getFrames() { return _frames; }

    int _slotIndex = 0;

private:
    Vector<float> _frames;
};

// Names cannot be interpolated, so this is a plain Timeline with no curve data.
class AttachmentTimeline : public Timeline {
    RTTI_DECL

public:
    explicit AttachmentTimeline(int frameCount);
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;

    bool setFrame(int frameIndex, float time, const String& attachmentName);
    size_t getSlotIndex() { return _slotIndex; }
    void setSlotIndex(size_t v) { _slotIndex = v; }
    Vector<float>& getFrames() { return _frames; }
    Vector<String>& getAttachmentNames() { return _attachmentNames; }
    // One time is kept per frame, so the vector's size is the frame count. That does not hold for
    // the timelines with ENTRIES, whose vectors have several floats per frame.
    size_t getFrameCount() { return _frames.size(); }

    size_t _slotIndex = 0;

private:
    void setAttachment(Skeleton& skeleton, Slot& slot, const String& name);
    Vector<float> _frames;
    // Runs parallel to _frames: the name at index i belongs to the time at index i, so the two
    // must keep the same length.
    Vector<String> _attachmentNames;
};

class DeformTimeline : public CurveTimeline {
    RTTI_DECL

public:
    explicit DeformTimeline(int frameCount);
    ~DeformTimeline() override;
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;

    bool setFrame(int frameIndex, float time, Vector<float>& vertices);
    int getSlotIndex() { return _slotIndex; }
    void setSlotIndex(int v) { _slotIndex = v; }
    Vector<float>& getFrames() { return _frames; }
    Vector<Vector<float>>& getVertices() { return _frameVertices; }
    VertexAttachment* getAttachment() { return _attachment; }
    // Held while keyed, so that a skin letting go of it leaves no dangling attachment.
    void setAttachment(VertexAttachment* v);

    int _slotIndex = 0;

private:
    Vector<float> _frames;
    // One vertex list per frame, at the same index as its time. The lists stay out of _frames
    // because a list's length is not a constant that could serve as a stride.
    Vector<Vector<float>> _frameVertices;
    // Null until setAttachment is called. Change it only through that method, since assigning the
    // pointer directly would skip the hold it takes.
    VertexAttachment* _attachment = nullptr;
};

class DrawOrderTimeline : public Timeline {
    RTTI_DECL

public:
    explicit DrawOrderTimeline(int frameCount);
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;

    // The index is unsigned, so a negative argument arrives as a huge number and falls to the
    // upper range check.
    bool setFrame(size_t frameIndex, float time, Vector<int>& drawOrder);
    Vector<float>& getFrames() { return _frames; }
    Vector<Vector<int>>& getDrawOrders() { return _drawOrders; }
    size_t getFrameCount() { return _frames.size(); }

private:
    Vector<float> _frames;
    // Parallel to _frames, one complete list per keyed time.
    Vector<Vector<int>> _drawOrders;
};

class EventTimeline : public Timeline {
    RTTI_DECL

public:
    explicit EventTimeline(int frameCount);
    ~EventTimeline() override;
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;

    // Takes the event over. Refused (false, the event stays the caller's) for a null event, an
    // index outside the frames, or an event this timeline already holds at another frame.
    bool setFrame(size_t frameIndex, Event* event);
    // Returned by value, unlike getEvents(), so the caller works on a separate Vector object.
    Vector<float> getFrames() { return _frames; }
    // Gives direct access to the owned pointers. Storing through it bypasses setFrame's checks for
    // null and for an event held twice.
    Vector<Event*>& getEvents() { return _events; }
    size_t getFrameCount() { return _frames.size(); }

private:
    Vector<float> _frames;
    // Owned by the timeline once setFrame has accepted them. Each event may sit at one frame only,
    // so that it has a single owning entry.
    Vector<Event*> _events;
};

class IkConstraintTimeline : public CurveTimeline {
    RTTI_DECL

public:
    // The time, mix, softness, bend direction, compress and stretch. The float vector is the only
    // frame storage, so the int and the two flags are kept as floats too.
    static const int ENTRIES = 6;

    explicit IkConstraintTimeline(int frameCount);
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;

    bool setFrame(int frameIndex, float time, float mix, float softness, int bendDirection, bool compress,
                  bool stretch);

    int _ikConstraintIndex = 0;

private:
    Vector<float> _frames;
};

class TransformConstraintTimeline : public CurveTimeline {
    RTTI_DECL

public:
    // The time plus the four mixes for rotation, translation, scale and shear.
    static const int ENTRIES = 5;

    explicit TransformConstraintTimeline(int frameCount);
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;

    bool setFrame(size_t frameIndex, float time, float rotateMix, float translateMix, float scaleMix, float shearMix);

    int _transformConstraintIndex = 0;

private:
    Vector<float> _frames;
};

// Keys a single float per frame and serves as the base of the spacing timeline, which shares its
// frames and valueAt.
class PathConstraintPositionTimeline : public CurveTimeline {
    RTTI_DECL

public:
    static const int ENTRIES = 2;

    explicit PathConstraintPositionTimeline(int frameCount);
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;

    bool setFrame(int frameIndex, float time, float value);

    int _pathConstraintIndex = 0;

protected:
    // Offsets from the index of a frame's time. For the third frame, at index 4, VALUE is 5,
    // PREV_VALUE is 3 and PREV_TIME is 2.
    static const int PREV_TIME = -2, PREV_VALUE = -1, VALUE = 1;
    // The keyed value for `time`; false before the first frame.
    bool valueAt(float time, float& value);
    Vector<float> _frames;
};

// The keyed float means spacing here. Storage, setFrame and the constraint index come from the
// position timeline, and only apply and the id are replaced.
class PathConstraintSpacingTimeline : public PathConstraintPositionTimeline {
    RTTI_DECL

public:
    explicit PathConstraintSpacingTimeline(int frameCount) : PathConstraintPositionTimeline(frameCount) {}
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;
};

class PathConstraintMixTimeline : public CurveTimeline {
    RTTI_DECL

public:
    // The time, the rotate mix and the translate mix. Both mixes share one frame, so they cannot
    // be keyed at different times within one timeline.
    static const int ENTRIES = 3;

    explicit PathConstraintMixTimeline(int frameCount);
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    int getPropertyId() override;

    bool setFrame(int frameIndex, float time, float rotateMix, float translateMix);

    int _pathConstraintIndex = 0;

private:
    Vector<float> _frames;
};

} // namespace spine
