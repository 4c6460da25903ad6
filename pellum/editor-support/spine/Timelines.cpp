// How each timeline kind writes its keyed value into the pose, mixed with what is there.
#include "spine/Timelines.h"

#include <cfloat>
#include <cstdio>

#include "spine/Animation.h"
#include "spine/Attachment.h"
#include "spine/Bone.h"
#include "spine/BoneData.h"
#include "spine/ConstraintData.h"
#include "spine/ContainerUtil.h"
#include "spine/Event.h"
#include "spine/IkConstraint.h"
#include "spine/MathUtil.h"
#include "spine/PathConstraint.h"
#include "spine/Skeleton.h"
#include "spine/Slot.h"
#include "spine/SlotData.h"
#include "spine/TransformConstraint.h"

namespace spine {

// Turns keyed values into pose changes. setFrame() stores keys by frame index; apply() finds its
// bone, slot or constraint, locates the keys around the time, and mixes the value in by alpha and
// blend. Before the first key, Setup restores the setup value, First eases toward it (or takes it
// at once where nothing can be blended), and Replace and Add leave the pose alone. Events are the
// exception: they are collected into a list and touch no pose. Key times must rise with the frame
// index, because the lookup is a binary search, and apply() needs at least one frame.
RTTI_IMPL(RotateTimeline, CurveTimeline)
RTTI_IMPL(TranslateTimeline, CurveTimeline)
RTTI_IMPL(ScaleTimeline, TranslateTimeline)
RTTI_IMPL(ShearTimeline, TranslateTimeline)
RTTI_IMPL(ColorTimeline, CurveTimeline)
RTTI_IMPL(TwoColorTimeline, CurveTimeline)
RTTI_IMPL(AttachmentTimeline, Timeline)
RTTI_IMPL(DeformTimeline, CurveTimeline)
RTTI_IMPL(DrawOrderTimeline, Timeline)
RTTI_IMPL(EventTimeline, Timeline)
RTTI_IMPL(IkConstraintTimeline, CurveTimeline)
RTTI_IMPL(TransformConstraintTimeline, CurveTimeline)
RTTI_IMPL(PathConstraintPositionTimeline, CurveTimeline)
RTTI_IMPL(PathConstraintSpacingTimeline, PathConstraintPositionTimeline)
RTTI_IMPL(PathConstraintMixTimeline, CurveTimeline)

namespace {

// Leaves the low 24 bits for the index, with the timeline type above them; an index of 16777216 or
// more would run into the type.
const int PROPERTY_SHIFT = 24;

// Timelines that drive the same property of the same target get the same id. Colour (type 5) on
// slot 3 gives (5 << 24) + 3 = 83886083.
int propertyId(TimelineType type, int index)
{
    return (static_cast<int>(type) << PROPERTY_SHIFT) + index;
}

// Index of the frame in effect at `time` (at or after the first frame) for one-float frames.
size_t frameAt(Vector<float>& frames, float time)
{
    // Times at or past the last key must be caught here, as the search needs a later key to find.
    // The negated less-than also sends a NaN time to the last frame. For keys at 0, 1 and 2, time
    // 1.5 finds index 2, so frame 1 is in effect.
    if (!(time < frames[frames.size() - 1])) return frames.size() - 1;
    return static_cast<size_t>(Animation::binarySearch(frames, time) - 1);
}

} // namespace

// --- rotate -----------------------------------------------------------------------------------

RotateTimeline::RotateTimeline(int frameCount) : CurveTimeline(frameCount)
{
    // Two floats a frame, time then degrees, and zero until setFrame() fills them.
    _frames.setSize(static_cast<size_t>(frameCount) * ENTRIES, 0);
}

int RotateTimeline::getPropertyId() { return propertyId(TimelineType_Rotate, _boneIndex); }

// Stores the key where the index says, without sorting or comparing times. An index outside the
// frames writes nothing and answers false.
bool RotateTimeline::setFrame(int frameIndex, float time, float degrees)
{
    if (!frameInRange(frameIndex, _frames.size() / ENTRIES)) return false;
    _frames[frameIndex * ENTRIES] = time;
    _frames[frameIndex * ENTRIES + 1] = degrees;
    return true;
}

void RotateTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                           MixDirection)
{
    Bone* bone = entryAt(skeleton.getBones(), _boneIndex);
    // An inactive bone keeps the pose it has, just as when the index names no bone.
    if (!bone || !bone->isActive()) return;
    float setup = bone->getData().getRotation();
    if (time < _frames[0]) {
        // No key is in effect yet. Setup ignores alpha and jumps to the setup angle, First turns
        // toward it by alpha along the wrapped difference, and Replace and Add change nothing.
        if (blend == MixBlend_Setup)
            bone->setRotation(setup);
        else if (blend == MixBlend_First)
            bone->setRotation(bone->getRotation() + MathUtil::wrapDegrees(setup - bone->getRotation()) * alpha);
        return;
    }
    float r;
    // Negated rather than written as >=, so a NaN time takes the last key instead of entering the
    // search below.
    bool last = !(time < _frames[_frames.size() - ENTRIES]);
    if (last) {
        r = _frames[_frames.size() - 1];
    } else {
        int frame = Animation::binarySearch(_frames, time, ENTRIES);
        float prev = _frames[frame - 1];
        float frameTime = _frames[frame];
        // The search gives the offset of the next key's time. At two floats a key, offset 4 is
        // frame 2, and the curve wanted is the one starting at frame 1, hence (4 >> 1) - 1. For
        // keys at times 1 and 3, time 1.5 gives 1 - (1.5 - 3) / (1 - 3) = 0.25 as the linear
        // progress handed to the curve.
        float percent = curvePercent(static_cast<size_t>((frame >> 1) - 1),
                                     1 - (time - frameTime) / (_frames[frame - ENTRIES] - frameTime));
        // Wrapping the difference takes the short way round: from 170 to -170 is a turn of +20, so
        // halfway is 180 and not 0.
        r = prev + MathUtil::wrapDegrees(_frames[frame + 1] - prev) * percent;
    }
    // Setup and Add use the last key's angle as it was keyed, whole turns included, while an angle
    // between keys is wrapped before alpha scales it.
    float offset = last ? r : MathUtil::wrapDegrees(r);
    switch (blend) {
    case MixBlend_Setup:
        bone->setRotation(setup + offset * alpha);
        break;
    case MixBlend_First:
    case MixBlend_Replace:
        // Keys are offsets from the setup angle, so the goal is setup + r. With setup 10, r 40, a
        // current angle of 20 and alpha 0.5, the goal is 50, the turn 30 and the result 35.
        bone->setRotation(bone->getRotation() + MathUtil::wrapDegrees(r + setup - bone->getRotation()) * alpha);
        break;
    case MixBlend_Add:
        bone->setRotation(bone->getRotation() + offset * alpha);
        // Reached through the break of each case; a blend outside the enumeration leaves the
        // rotation as it was.
        break;
    }
}

// --- translate, scale, shear -------------------------------------------------------------------

TranslateTimeline::TranslateTimeline(int frameCount) : CurveTimeline(frameCount)
{
    _frames.setSize(static_cast<size_t>(frameCount) * ENTRIES, 0);
}

// Scale and shear inherit this class's key storage, setFrame() and valuesAt(), and differ in the
// property id and in how apply() mixes.
int TranslateTimeline::getPropertyId() { return propertyId(TimelineType_Translate, _boneIndex); }

bool TranslateTimeline::setFrame(int frameIndex, float time, float x, float y)
{
    if (!frameInRange(frameIndex, _frames.size() / ENTRIES)) return false;
    _frames[frameIndex * ENTRIES] = time;
    _frames[frameIndex * ENTRIES + X] = x;
    _frames[frameIndex * ENTRIES + Y] = y;
    return true;
}

// Answers false before the first key and then leaves x and y as the caller set them; otherwise
// both come from the same point on the curve.
bool TranslateTimeline::valuesAt(float time, float& x, float& y)
{
    float values[2];
    if (!sample(_frames, ENTRIES, time, values, 2)) return false;
    x = values[0];
    y = values[1];
    return true;
}

namespace {

// Translate and shear: keyed offsets from the setup value.
float mixOffset(float current, float setup, float value, bool keyed, float alpha, MixBlend blend)
{
    // No key is in effect yet, so `value` is ignored and callers may pass anything for it.
    if (!keyed) {
        if (blend == MixBlend_Setup) return setup;
        if (blend == MixBlend_First) return current + (setup - current) * alpha;
        return current;
    }
    // With setup 10, value 4, current 20 and alpha 0.5: Setup gives 10 + 2 = 12, First and Replace
    // move halfway to 14 and give 17, and Add gives 20 + 2 = 22.
    switch (blend) {
    case MixBlend_Setup:
        return setup + value * alpha;
    case MixBlend_First:
    case MixBlend_Replace:
        return current + (setup + value - current) * alpha;
    case MixBlend_Add:
        return current + value * alpha;
    }
    return current;
}

// Scale: the key's sign is taken at once and only the magnitude mixes, so it never passes 0.
float mixScale(float current, float setup, float x, float alpha, MixBlend blend, MixDirection direction)
{
    // At full mix the sign handling below isn't needed. `x` already includes the setup scale, so
    // Add has to take the setup off again to add just the change.
    if (alpha == 1) return blend == MixBlend_Add ? current + x - setup : x;
    // Mixing out keeps the sign of the pose instead of the key's, so a fading animation doesn't
    // flip the bone. With Setup, setup 1, x -2 and alpha 0.5 this gives 1 + (2 - 1) * 0.5 = 1.5.
    if (direction == MixDirection_Out) {
        float b = blend == MixBlend_Setup ? setup : current;
        if (blend == MixBlend_Add) return b + (MathUtil::abs(x) * MathUtil::sign(b) - setup) * alpha;
        return b + (MathUtil::abs(x) * MathUtil::sign(b) - b) * alpha;
    }
    switch (blend) {
    case MixBlend_Setup: {
        // Mixing in starts from the setup magnitude with the key's sign: setup 1, x -2 and alpha
        // 0.5 start at -1 and give -1.5.
        float b = MathUtil::abs(setup) * MathUtil::sign(x);
        return b + (x - b) * alpha;
    }
    case MixBlend_First:
    case MixBlend_Replace: {
        float b = MathUtil::abs(current) * MathUtil::sign(x);
        return b + (x - b) * alpha;
    }
    case MixBlend_Add:
        // Adds the key's change from setup to the current magnitude: current 2, setup 1, x 3 and
        // alpha 0.5 give 2 + (3 - 1) * 0.5 = 3.
        return MathUtil::abs(current) * MathUtil::sign(x) + (x - MathUtil::abs(setup) * MathUtil::sign(x)) * alpha;
    }
    return current;
}

} // namespace

void TranslateTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                              MixDirection)
{
    Bone* bone = entryAt(skeleton.getBones(), _boneIndex);
    if (!bone || !bone->isActive()) return;
    float x = 0, y = 0;
    // Before the first key x and y stay 0, but mixOffset() is told so through `keyed` and doesn't
    // take that 0 for a keyed offset.
    bool keyed = valuesAt(time, x, y);
    bone->setX(mixOffset(bone->getX(), bone->getData().getX(), x, keyed, alpha, blend));
    bone->setY(mixOffset(bone->getY(), bone->getData().getY(), y, keyed, alpha, blend));
}

int ScaleTimeline::getPropertyId() { return propertyId(TimelineType_Scale, _boneIndex); }

void ScaleTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                          MixDirection direction)
{
    Bone* bone = entryAt(skeleton.getBones(), _boneIndex);
    if (!bone || !bone->isActive()) return;
    BoneData& data = bone->getData();
    float x = 0, y = 0;
    if (!valuesAt(time, x, y)) {
        // Without a key there is no sign to take over, so the plain offset mix does the return to
        // setup; the 0 passed as value isn't read.
        bone->setScaleX(mixOffset(bone->getScaleX(), data.getScaleX(), 0, false, alpha, blend));
        bone->setScaleY(mixOffset(bone->getScaleY(), data.getScaleY(), 0, false, alpha, blend));
        return;
    }
    // Scale keys are factors of the setup scale: a key of 1.5 on a setup scale of 2 aims at 3.
    // mixScale() expects this product.
    x *= data.getScaleX();
    y *= data.getScaleY();
    bone->setScaleX(mixScale(bone->getScaleX(), data.getScaleX(), x, alpha, blend, direction));
    bone->setScaleY(mixScale(bone->getScaleY(), data.getScaleY(), y, alpha, blend, direction));
}

int ShearTimeline::getPropertyId() { return propertyId(TimelineType_Shear, _boneIndex); }

void ShearTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                          MixDirection)
{
    Bone* bone = entryAt(skeleton.getBones(), _boneIndex);
    if (!bone || !bone->isActive()) return;
    float x = 0, y = 0;
    // Shear is keyed as an offset from setup, as translation is, so it shares mixOffset() and not
    // the scale mix.
    bool keyed = valuesAt(time, x, y);
    bone->setShearX(mixOffset(bone->getShearX(), bone->getData().getShearX(), x, keyed, alpha, blend));
    bone->setShearY(mixOffset(bone->getShearY(), bone->getData().getShearY(), y, keyed, alpha, blend));
}

// --- colour ------------------------------------------------------------------------------------

ColorTimeline::ColorTimeline(int frameCount) : CurveTimeline(frameCount)
{
    _frames.setSize(static_cast<size_t>(frameCount) * ENTRIES, 0);
}

int ColorTimeline::getPropertyId() { return propertyId(TimelineType_Color, _slotIndex); }

// A frame is laid out as time, r, g, b, a; sample() relies on the values following the time in
// this order.
bool ColorTimeline::setFrame(int frameIndex, float time, float r, float g, float b, float a)
{
    if (!frameInRange(frameIndex, _frames.size() / ENTRIES)) return false;
    float* f = _frames.buffer() + frameIndex * ENTRIES;
    f[0] = time;
    f[1] = r;
    f[2] = g;
    f[3] = b;
    f[4] = a;
    return true;
}

void ColorTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                          MixDirection)
{
    Slot* slot = entryAt(skeleton.getSlots(), static_cast<long long>(_slotIndex));
    // A slot counts as inactive when its bone is, and its colour then stays as it is.
    if (!slot || !slot->getBone().isActive()) return;
    Color& color = slot->getColor();
    Color& setup = slot->getData().getColor();
    float v[4];
    // `v` is filled just when sample() answers true, so this branch must return without reading
    // it.
    if (!sample(_frames, ENTRIES, time, v, 4)) {
        if (blend == MixBlend_Setup) {
            color.set(setup);
        } else if (blend == MixBlend_First) {
            color.add((setup.r - color.r) * alpha, (setup.g - color.g) * alpha, (setup.b - color.b) * alpha,
                      (setup.a - color.a) * alpha);
        }
        return;
    }
    // Colour keys are absolute, not offsets from setup, so a full mix replaces the colour whatever
    // the blend, Add included.
    if (alpha == 1) {
        color.set(v[0], v[1], v[2], v[3]);
        return;
    }
    // Starting from setup lets one formula serve all blends: setup red 1, key 0.2 and alpha 0.5
    // give 1 + (0.2 - 1) * 0.5 = 0.6. The other blends start from the current colour.
    if (blend == MixBlend_Setup) color.set(setup);
    color.add((v[0] - color.r) * alpha, (v[1] - color.g) * alpha, (v[2] - color.b) * alpha, (v[3] - color.a) * alpha);
}

TwoColorTimeline::TwoColorTimeline(int frameCount) : CurveTimeline(frameCount)
{
    _frames.setSize(static_cast<size_t>(frameCount) * ENTRIES, 0);
}

int TwoColorTimeline::getPropertyId() { return propertyId(TimelineType_TwoColor, _slotIndex); }

// A frame holds the time, four floats of the light colour and three of the dark one; the dark
// colour has no keyed alpha.
bool TwoColorTimeline::setFrame(int frameIndex, float time, float r, float g, float b, float a, float r2, float g2,
                                float b2)
{
    if (!frameInRange(frameIndex, _frames.size() / ENTRIES)) return false;
    float* f = _frames.buffer() + frameIndex * ENTRIES;
    f[0] = time;
    f[1] = r;
    f[2] = g;
    f[3] = b;
    f[4] = a;
    f[5] = r2;
    f[6] = g2;
    f[7] = b2;
    return true;
}

void TwoColorTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                             MixDirection)
{
    Slot* slot = entryAt(skeleton.getSlots(), static_cast<long long>(_slotIndex));
    if (!slot || !slot->getBone().isActive()) return;
    Color& light = slot->getColor();
    Color& dark = slot->getDarkColor();
    Color& setupLight = slot->getData().getColor();
    Color& setupDark = slot->getData().getDarkColor();
    float v[7];
    // The light channels land in v[0] to v[3] and the dark ones in v[4] to v[6].
    if (!sample(_frames, ENTRIES, time, v, 7)) {
        if (blend == MixBlend_Setup) {
            light.set(setupLight);
            dark.set(setupDark);
        } else if (blend == MixBlend_First) {
            light.add((setupLight.r - light.r) * alpha, (setupLight.g - light.g) * alpha,
                      (setupLight.b - light.b) * alpha, (setupLight.a - light.a) * alpha);
            // The dark alpha gets 0 added because it isn't keyed, so easing leaves it alone.
            dark.add((setupDark.r - dark.r) * alpha, (setupDark.g - dark.g) * alpha, (setupDark.b - dark.b) * alpha, 0);
        }
        return;
    }
    if (alpha == 1) {
        light.set(v[0], v[1], v[2], v[3]);
        // A full mix writes 1 as the dark alpha, while the partial mix below keeps the one already
        // there.
        dark.set(v[4], v[5], v[6], 1);
        return;
    }
    // Both colours go back to setup before mixing, so repeated applies with this blend don't build
    // up on the previous result.
    if (blend == MixBlend_Setup) {
        light.set(setupLight);
        dark.set(setupDark);
    }
    light.add((v[0] - light.r) * alpha, (v[1] - light.g) * alpha, (v[2] - light.b) * alpha, (v[3] - light.a) * alpha);
    dark.add((v[4] - dark.r) * alpha, (v[5] - dark.g) * alpha, (v[6] - dark.b) * alpha, 0);
}

// --- attachment --------------------------------------------------------------------------------

AttachmentTimeline::AttachmentTimeline(int frameCount)
{
    // Times and names are parallel lists with one entry a frame. A frame not yet set has an empty
    // name, which shows nothing.
    _frames.setSize(static_cast<size_t>(frameCount), 0);
    _attachmentNames.setSize(static_cast<size_t>(frameCount), String());
}

int AttachmentTimeline::getPropertyId() { return propertyId(TimelineType_Attachment, static_cast<int>(_slotIndex)); }

bool AttachmentTimeline::setFrame(int frameIndex, float time, const String& attachmentName)
{
    if (!frameInRange(frameIndex, _frames.size())) return false;
    _frames[frameIndex] = time;
    _attachmentNames[frameIndex] = attachmentName;
    return true;
}

void AttachmentTimeline::setAttachment(Skeleton& skeleton, Slot& slot, const String& name)
{
    // An empty name hides the attachment. Slot::setAttachment() returns early when the attachment
    // is already shown, so applying the same key again and again doesn't clear the slot's deform
    // or restart its time.
    slot.setAttachment(name.isEmpty() ? nullptr : skeleton.getAttachment(static_cast<int>(_slotIndex), name));
}

void AttachmentTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float, MixBlend blend,
                               MixDirection direction)
{
    Slot* slot = entryAt(skeleton.getSlots(), static_cast<long long>(_slotIndex));
    if (!slot || !slot->getBone().isActive()) return;
    // When mixing out with Setup the keys are ignored and the setup attachment comes back,
    // whatever the time. Alpha isn't used at all here: attachments switch and don't blend.
    if (direction == MixDirection_Out && blend == MixBlend_Setup) {
        setAttachment(skeleton, *slot, slot->getData().getAttachmentName());
        return;
    }
    if (time < _frames[0]) {
        // Replace and Add keep what is shown until the first key is reached.
        if (blend == MixBlend_Setup || blend == MixBlend_First)
            setAttachment(skeleton, *slot, slot->getData().getAttachmentName());
        return;
    }
    // The name holds from its key until the next one: with keys at 0 and 1, time 0.9 still shows
    // the first.
    setAttachment(skeleton, *slot, _attachmentNames[frameAt(_frames, time)]);
}

// --- deform ------------------------------------------------------------------------------------

DeformTimeline::DeformTimeline(int frameCount) : CurveTimeline(frameCount)
{
    _frames.setSize(static_cast<size_t>(frameCount), 0);
    // One vertex list a frame, empty until setFrame() fills it; apply() takes the vertex count
    // from the list of frame 0.
    _frameVertices.setSize(static_cast<size_t>(frameCount), Vector<float>());
}

// Gives back the hold taken by setAttachment(), which lets the attachment go if nothing else holds
// it.
DeformTimeline::~DeformTimeline() { setAttachment(nullptr); }

void DeformTimeline::setAttachment(VertexAttachment* v)
{
    VertexAttachment* old = _attachment;
    // The new attachment is held before the old one is let go, so setting the same one twice can't
    // delete it in between.
    if (v) v->hold();
    _attachment = v;
    if (old) Attachment::letGo(old);
}

int DeformTimeline::getPropertyId()
{
    // The attachment's id is added so that timelines on one slot whose attachments have different
    // ids can be told apart; without an attachment it is the slot index alone.
    return propertyId(TimelineType_Deform, _slotIndex + (_attachment ? _attachment->getId() : 0));
}

bool DeformTimeline::setFrame(int frameIndex, float time, Vector<float>& vertices)
{
    if (!frameInRange(frameIndex, _frames.size())) return false;
    _frames[frameIndex] = time;
    // The values are copied into the timeline's own list, so the caller may reuse or drop its
    // vector afterwards. Clearing first makes a repeated call replace the key.
    Vector<float>& list = _frameVertices[frameIndex];
    list.clear();
    list.reserve(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) list.add(vertices[i]);
    return true;
}

void DeformTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                           MixDirection)
{
    Slot* slot = entryAt(skeleton.getSlots(), static_cast<long long>(_slotIndex));
    if (!slot || !slot->getBone().isActive()) return;
    Attachment* current = slot->getAttachment();
    // The type record has to be checked before the cast below, as the slot may show an attachment
    // without vertices to deform.
    if (!current || !current->getRTTI().instanceOf(VertexAttachment::rtti)) return;
    auto* vertexAttachment = static_cast<VertexAttachment*>(current);
    // The keys fit one set of vertices. An attachment that names another one as its deform
    // attachment is accepted when that is the timeline's own; otherwise the slot is left alone.
    if (vertexAttachment->getDeformAttachment() != _attachment) return;

    Vector<float>& deform = slot->getDeform();
    // An empty deform list stands for the undeformed setup vertices. It offers no current values
    // to mix from, so the mix starts from setup, where First, Replace or Add would start from the
    // zeros filled in below.
    if (deform.size() == 0) blend = MixBlend_Setup;
    size_t vertexCount = _frameVertices[0].size();
    Vector<float>& setupVertices = vertexAttachment->getVertices();
    // This decides what the numbers mean: for weighted vertices the deform values are offsets,
    // with setup as 0; for unweighted ones they are full positions, with setup as the setup
    // vertex.
    bool weighted = vertexAttachment->getBones().size() != 0;
    // Setup vertices shorter than the keys (damaged data) count as zero beyond their end.
    auto setupAt = [&](size_t i) { return i < setupVertices.size() ? setupVertices[i] : 0.0f; };

    if (time < _frames[0]) {
        if (blend == MixBlend_Setup) {
            // Clearing is how the setup shape is restored, as an empty list means no deform.
            deform.clear();
        } else if (blend == MixBlend_First) {
            if (alpha == 1) {
                deform.clear();
                return;
            }
            deform.setSize(vertexCount, 0);
            for (size_t i = 0; i < vertexCount; ++i) {
                // Both ways ease toward the undeformed shape. A weighted offset of 8 at alpha 0.25
                // shrinks to 6; an unweighted position moves a quarter of the way to its setup
                // vertex.
                if (weighted)
                    deform[i] *= 1 - alpha;
                else
                    deform[i] += (setupAt(i) - deform[i]) * alpha;
            }
        }
        return;
    }

    deform.setSize(vertexCount, 0);
    // Declared outside the branch because `target` may point into it until the end of the method.
    Vector<float> interpolated;
    const float* target;
    if (!(time < _frames[_frames.size() - 1])) {
        // The last key needs no interpolation, so its list is read in place and not copied. It may
        // be shorter than vertexCount, which targetAt() below takes care of.
        target = _frameVertices[_frames.size() - 1].buffer();
    } else {
        int frame = Animation::binarySearch(_frames, time);
        Vector<float>& prev = _frameVertices[frame - 1];
        Vector<float>& next = _frameVertices[frame];
        float frameTime = _frames[frame];
        // With one float a frame, the search result is the next frame's index itself, and the
        // curve belongs to the frame before it.
        float percent = curvePercent(static_cast<size_t>(frame - 1),
                                     1 - (time - frameTime) / (_frames[frame - 1] - frameTime));
        interpolated.setSize(vertexCount, 0);
        for (size_t i = 0; i < vertexCount; ++i) {
            // Either key may have fewer values than frame 0; the missing ones count as 0 and
            // aren't read past the end.
            float p = i < prev.size() ? prev[i] : 0, n = i < next.size() ? next[i] : 0;
            interpolated[i] = p + (n - p) * percent;
        }
        target = interpolated.buffer();
    }
    Vector<float>& last = _frameVertices[_frames.size() - 1];
    auto targetAt = [&](size_t i) {
        // The interpolated list has vertexCount entries, so the length check is needed just when
        // the target is the last key's own list.
        if (target == last.buffer() && i >= last.size()) return 0.0f;
        return target[i];
    };

    if (alpha == 1) {
        for (size_t i = 0; i < vertexCount; ++i) {
            // At full mix the other blends come to the same result, a plain copy of the target.
            // Add puts the key's change on top: an unweighted setup of 10, key 13 and deform 11
            // give 11 + (13 - 10) = 14, while a weighted key already is the change.
            if (blend == MixBlend_Add)
                deform[i] += weighted ? targetAt(i) : targetAt(i) - setupAt(i);
            else
                deform[i] = targetAt(i);
        }
        return;
    }
    for (size_t i = 0; i < vertexCount; ++i) {
        float t = targetAt(i);
        switch (blend) {
        case MixBlend_Setup:
            // Ignores the old deform value. For an unweighted setup of 10, key 13 and alpha 0.5
            // the result is 11.5; a weighted offset of 3 gives 1.5.
            deform[i] = weighted ? t * alpha : setupAt(i) + (t - setupAt(i)) * alpha;
            break;
        case MixBlend_First:
        case MixBlend_Replace:
            // Current and target are the same kind of value here, both offsets or both positions,
            // so weighting makes no difference.
            deform[i] += (t - deform[i]) * alpha;
            break;
        case MixBlend_Add:
            deform[i] += weighted ? t * alpha : (t - setupAt(i)) * alpha;
            break;
        }
    }
}

// --- draw order --------------------------------------------------------------------------------

DrawOrderTimeline::DrawOrderTimeline(int frameCount)
{
    _frames.setSize(static_cast<size_t>(frameCount), 0);
    _drawOrders.setSize(static_cast<size_t>(frameCount), Vector<int>());
}

// A skeleton has a single draw order, so there is no index to tell targets apart.
int DrawOrderTimeline::getPropertyId() { return propertyId(TimelineType_DrawOrder, 0); }

bool DrawOrderTimeline::setFrame(size_t frameIndex, float time, Vector<int>& drawOrder)
{
    if (!frameInRange(static_cast<long long>(frameIndex), _frames.size())) return false;
    _frames[frameIndex] = time;
    // Holds slot indices by drawing position. An empty list is a valid key and stands for the
    // setup order.
    _drawOrders[frameIndex].assign(drawOrder);
    return true;
}

namespace {

// Rebuilds the drawing order from the slot list, whose own order is the setup order. Both lists
// hold pointers to the same slots, so no slot is copied or deleted.
void resetDrawOrder(Skeleton& skeleton)
{
    Vector<Slot*>& drawOrder = skeleton.getDrawOrder();
    Vector<Slot*>& slots = skeleton.getSlots();
    drawOrder.clear();
    drawOrder.reserve(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) drawOrder.add(slots[i]);
}

} // namespace

void DrawOrderTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float, MixBlend blend,
                              MixDirection direction)
{
    // Mixing out with Setup restores the setup order whatever the time; like attachments, the
    // order can't be blended and alpha is ignored.
    if (direction == MixDirection_Out && blend == MixBlend_Setup) {
        resetDrawOrder(skeleton);
        return;
    }
    if (time < _frames[0]) {
        if (blend == MixBlend_Setup || blend == MixBlend_First) resetDrawOrder(skeleton);
        return;
    }
    Vector<int>& order = _drawOrders[frameAt(_frames, time)];
    if (order.size() == 0) {
        resetDrawOrder(skeleton);
        return;
    }
    Vector<Slot*>& drawOrder = skeleton.getDrawOrder();
    Vector<Slot*>& slots = skeleton.getSlots();
    // The order {2, 0, 1} draws slots[2] first, then slots[0] and slots[1]. Positions beyond the
    // shorter list, or with an index that names no slot, keep the slot they had.
    for (size_t i = 0; i < order.size() && i < drawOrder.size(); ++i) {
        Slot* slot = entryAt(slots, order[i]);
        if (slot) drawOrder[i] = slot;
    }
}

// --- events ------------------------------------------------------------------------------------

EventTimeline::EventTimeline(int frameCount)
{
    _frames.setSize(static_cast<size_t>(frameCount), 0);
    // Null marks a frame whose event hasn't been set yet.
    _events.setSize(static_cast<size_t>(frameCount), nullptr);
}

EventTimeline::~EventTimeline()
{
    ContainerUtil::cleanUpVectorOfPointers(_events);
}

int EventTimeline::getPropertyId() { return propertyId(TimelineType_Event, 0); }

// On true the timeline owns the event and deletes it in its destructor; on false the caller still
// owns it. The key's time is read from the event at this moment, so changing the event later
// doesn't move the key.
bool EventTimeline::setFrame(size_t frameIndex, Event* event)
{
    if (!event) {
        printf("Event timeline: no event given for frame %zu\n", frameIndex);
        return false;
    }
    if (!frameInRange(static_cast<long long>(frameIndex), _frames.size())) return false;
    // The timeline deletes the events it holds: one event at two frames would be deleted twice.
    for (size_t i = 0; i < _events.size(); ++i) {
        if (_events[i] == event && i != frameIndex) {
            printf("Event timeline: the event is already at frame %zu\n", i);
            return false;
        }
    }
    _frames[frameIndex] = event->getTime();
    _events[frameIndex] = event;
    return true;
}

// Adds the events keyed after lastTime and up to and including `time`, so back-to-back calls that
// pass the previous time as lastTime fire a key once. The list receives pointers, and the events
// stay the timeline's. Alpha, blend and direction have no effect.
void EventTimeline::apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha,
                          MixBlend blend, MixDirection direction)
{
    if (!events) return;
    size_t frameCount = _frames.size();
    if (lastTime > time) {
        // Looped: fire what lies after lastTime first.
        apply(skeleton, lastTime, FLT_MAX, events, alpha, blend, direction);
        // The rest of the previous round has been fired above; -1 lies before a key at 0, so that
        // key fires in the new round too. With keys at 0.5 and 1.8, going from 1.5 to 0.6 fires
        // 1.8 and then 0.5.
        lastTime = -1.0f;
    } else if (!(lastTime < _frames[frameCount - 1])) {
        // The last key was already reached by lastTime. Returning here also guarantees that the
        // search below has a later key to find.
        return;
    }
    if (time < _frames[0]) return;
    size_t frame;
    if (lastTime < _frames[0]) {
        frame = 0;
    } else {
        // Finds the first key after lastTime; the loop that follows steps back over keys sharing
        // its time, so none of a group at one time is left out.
        frame = static_cast<size_t>(Animation::binarySearch(_frames, lastTime));
        float frameTime = _frames[frame];
        while (frame > 0 && _frames[frame - 1] == frameTime) frame--;
    }
    // Keys at the same time fire in frame order.
    for (; frame < frameCount && time >= _frames[frame]; ++frame) events->add(_events[frame]);
}

// --- constraints -------------------------------------------------------------------------------

IkConstraintTimeline::IkConstraintTimeline(int frameCount) : CurveTimeline(frameCount)
{
    _frames.setSize(static_cast<size_t>(frameCount) * ENTRIES, 0);
}

int IkConstraintTimeline::getPropertyId() { return propertyId(TimelineType_IkConstraint, _ikConstraintIndex); }

bool IkConstraintTimeline::setFrame(int frameIndex, float time, float mix, float softness, int bendDirection,
                                    bool compress, bool stretch)
{
    if (!frameInRange(frameIndex, _frames.size() / ENTRIES)) return false;
    float* f = _frames.buffer() + frameIndex * ENTRIES;
    f[0] = time;
    f[1] = mix;
    f[2] = softness;
    // The direction and both flags are stored as floats so that they fit in the frame next to the
    // time, mix and softness; setDiscrete in apply() turns them back.
    f[3] = static_cast<float>(bendDirection);
    f[4] = compress ? 1.0f : 0.0f;
    f[5] = stretch ? 1.0f : 0.0f;
    return true;
}

void IkConstraintTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                                 MixDirection direction)
{
    IkConstraint* constraint = entryAt(skeleton.getIkConstraints(), _ikConstraintIndex);
    if (!constraint || !constraint->isActive()) return;
    IkConstraintData& data = constraint->getData();
    // Bend direction, compress and stretch can't be interpolated, so they are set whole, either
    // from a key here or from the setup data below.
    auto setDiscrete = [&](float bend, float compress, float stretch) {
        constraint->setBendDirection(static_cast<int>(bend));
        constraint->setCompress(compress != 0);
        constraint->setStretch(stretch != 0);
    };
    auto setDataDiscrete = [&]() {
        constraint->setBendDirection(data.getBendDirection());
        constraint->setCompress(data.getCompress());
        constraint->setStretch(data.getStretch());
    };
    if (time < _frames[0]) {
        if (blend == MixBlend_Setup) {
            constraint->setMix(data.getMix());
            constraint->setSoftness(data.getSoftness());
            setDataDiscrete();
        } else if (blend == MixBlend_First) {
            constraint->setMix(constraint->getMix() + (data.getMix() - constraint->getMix()) * alpha);
            constraint->setSoftness(constraint->getSoftness() + (data.getSoftness() - constraint->getSoftness()) * alpha);
            // Mix and softness ease by alpha, but the discrete values return to setup at once.
            setDataDiscrete();
        }
        return;
    }
    float v[2];
    // The result needn't be checked, since times before the first key have returned above. Just
    // the two values after the time are interpolated.
    sample(_frames, ENTRIES, time, v, 2);
    // The discrete values hold from the frame at or before `time`.
    const float* discrete;
    // The search gives the next key's time, so going back ENTRIES floats reaches the key in
    // effect. At or past the last key there is no next one, and that key is taken directly.
    if (!(time < _frames[_frames.size() - ENTRIES]))
        discrete = _frames.buffer() + _frames.size() - ENTRIES;
    else
        discrete = _frames.buffer() + Animation::binarySearch(_frames, time, ENTRIES) - ENTRIES;
    if (blend == MixBlend_Setup) {
        constraint->setMix(data.getMix() + (v[0] - data.getMix()) * alpha);
        constraint->setSoftness(data.getSoftness() + (v[1] - data.getSoftness()) * alpha);
        // While mixing out with Setup, the discrete values already go back to the setup data,
        // though mix and softness still follow alpha.
        if (direction == MixDirection_Out)
            setDataDiscrete();
        else
            setDiscrete(discrete[3], discrete[4], discrete[5]);
    } else {
        constraint->setMix(constraint->getMix() + (v[0] - constraint->getMix()) * alpha);
        constraint->setSoftness(constraint->getSoftness() + (v[1] - constraint->getSoftness()) * alpha);
        // When mixing out with the other blends, the discrete values stay as they are, so a fading
        // animation doesn't overrule what was set before it.
        if (direction == MixDirection_In) setDiscrete(discrete[3], discrete[4], discrete[5]);
    }
}

namespace {

// Absolute constraint values: setup mixes from the data, the other blends from the current value.
float mixAbsolute(float current, float setup, const float* value, float alpha, MixBlend blend)
{
    // Null means that no key is in effect yet, which a number couldn't say, since 0 is a valid
    // mix.
    if (!value) {
        if (blend == MixBlend_Setup) return setup;
        if (blend == MixBlend_First) return current + (setup - current) * alpha;
        return current;
    }
    // With setup 0.2, current 0.8, key 1 and alpha 0.5, Setup gives 0.6 and the others 0.9. Add is
    // treated like Replace because the key is a full value and not a change.
    if (blend == MixBlend_Setup) return setup + (*value - setup) * alpha;
    return current + (*value - current) * alpha;
}

} // namespace

TransformConstraintTimeline::TransformConstraintTimeline(int frameCount) : CurveTimeline(frameCount)
{
    _frames.setSize(static_cast<size_t>(frameCount) * ENTRIES, 0);
}

int TransformConstraintTimeline::getPropertyId()
{
    return propertyId(TimelineType_TransformConstraint, _transformConstraintIndex);
}

bool TransformConstraintTimeline::setFrame(size_t frameIndex, float time, float rotateMix, float translateMix,
                                           float scaleMix, float shearMix)
{
    if (!frameInRange(static_cast<long long>(frameIndex), _frames.size() / ENTRIES)) return false;
    // The four mixes follow the time in the order in which apply() reads them from v[0] to v[3].
    float* f = _frames.buffer() + frameIndex * ENTRIES;
    f[0] = time;
    f[1] = rotateMix;
    f[2] = translateMix;
    f[3] = scaleMix;
    f[4] = shearMix;
    return true;
}

void TransformConstraintTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha,
                                        MixBlend blend, MixDirection)
{
    TransformConstraint* c = entryAt(skeleton.getTransformConstraints(), _transformConstraintIndex);
    if (!c || !c->isActive()) return;
    TransformConstraintData& data = c->getData();
    float v[4];
    // When this is false `v` holds no values, which is why null is passed below instead of a
    // pointer into it.
    bool keyed = sample(_frames, ENTRIES, time, v, 4);
    c->setRotateMix(mixAbsolute(c->getRotateMix(), data.getRotateMix(), keyed ? &v[0] : nullptr, alpha, blend));
    c->setTranslateMix(
        mixAbsolute(c->getTranslateMix(), data.getTranslateMix(), keyed ? &v[1] : nullptr, alpha, blend));
    c->setScaleMix(mixAbsolute(c->getScaleMix(), data.getScaleMix(), keyed ? &v[2] : nullptr, alpha, blend));
    c->setShearMix(mixAbsolute(c->getShearMix(), data.getShearMix(), keyed ? &v[3] : nullptr, alpha, blend));
}

PathConstraintPositionTimeline::PathConstraintPositionTimeline(int frameCount) : CurveTimeline(frameCount)
{
    _frames.setSize(static_cast<size_t>(frameCount) * ENTRIES, 0);
}

int PathConstraintPositionTimeline::getPropertyId()
{
    return propertyId(TimelineType_PathConstraintPosition, _pathConstraintIndex);
}

// The spacing timeline inherits this storage and setter, so `value` is a position or a spacing
// depending on the class of the object.
bool PathConstraintPositionTimeline::setFrame(int frameIndex, float time, float value)
{
    if (!frameInRange(frameIndex, _frames.size() / ENTRIES)) return false;
    _frames[frameIndex * ENTRIES] = time;
    _frames[frameIndex * ENTRIES + VALUE] = value;
    return true;
}

bool PathConstraintPositionTimeline::valueAt(float time, float& value)
{
    // A single float serves as the output array of length 1; before the first key it is left
    // untouched and the answer is false.
    return sample(_frames, ENTRIES, time, &value, 1);
}

void PathConstraintPositionTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha,
                                           MixBlend blend, MixDirection)
{
    PathConstraint* c = entryAt(skeleton.getPathConstraints(), _pathConstraintIndex);
    if (!c || !c->isActive()) return;
    float v = 0;
    bool keyed = valueAt(time, v);
    c->setPosition(mixAbsolute(c->getPosition(), c->getData().getPosition(), keyed ? &v : nullptr, alpha, blend));
}

int PathConstraintSpacingTimeline::getPropertyId()
{
    // Needs its own type in the id: with the inherited one, position and spacing keys of one
    // constraint would count as the same property.
    return propertyId(TimelineType_PathConstraintSpacing, _pathConstraintIndex);
}

void PathConstraintSpacingTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha,
                                          MixBlend blend, MixDirection)
{
    PathConstraint* c = entryAt(skeleton.getPathConstraints(), _pathConstraintIndex);
    if (!c || !c->isActive()) return;
    float v = 0;
    bool keyed = valueAt(time, v);
    // Differs from the position timeline in the field it reads and writes; key lookup and mixing
    // are the same.
    c->setSpacing(mixAbsolute(c->getSpacing(), c->getData().getSpacing(), keyed ? &v : nullptr, alpha, blend));
}

PathConstraintMixTimeline::PathConstraintMixTimeline(int frameCount) : CurveTimeline(frameCount)
{
    _frames.setSize(static_cast<size_t>(frameCount) * ENTRIES, 0);
}

int PathConstraintMixTimeline::getPropertyId()
{
    return propertyId(TimelineType_PathConstraintMix, _pathConstraintIndex);
}

bool PathConstraintMixTimeline::setFrame(int frameIndex, float time, float rotateMix, float translateMix)
{
    if (!frameInRange(frameIndex, _frames.size() / ENTRIES)) return false;
    // Both mixes share one time and one curve, so they can't be keyed apart in a single timeline.
    float* f = _frames.buffer() + frameIndex * ENTRIES;
    f[0] = time;
    f[1] = rotateMix;
    f[2] = translateMix;
    return true;
}

void PathConstraintMixTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha,
                                      MixBlend blend, MixDirection)
{
    PathConstraint* c = entryAt(skeleton.getPathConstraints(), _pathConstraintIndex);
    if (!c || !c->isActive()) return;
    PathConstraintData& data = c->getData();
    float v[2];
    // Before the first key the setup data or the current mixes decide, through the null passed to
    // mixAbsolute(), and `v` isn't read.
    bool keyed = sample(_frames, ENTRIES, time, v, 2);
    c->setRotateMix(mixAbsolute(c->getRotateMix(), data.getRotateMix(), keyed ? &v[0] : nullptr, alpha, blend));
    c->setTranslateMix(
        mixAbsolute(c->getTranslateMix(), data.getTranslateMix(), keyed ? &v[1] : nullptr, alpha, blend));
}

} // namespace spine
