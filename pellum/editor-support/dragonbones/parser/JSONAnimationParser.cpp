// The JSON reader's animations: timelines, key frames, curves, action frames and z-order keys.
#include "JSONDataParser.h"

#include "../model/AnimationData.h"
#include "../model/ArmatureData.h"
#include "../model/DisplayData.h"

#include "base/PMLog.h"

#include <algorithm>
#include <cmath>

namespace dragonBones {

namespace {

// Frame positions are stored in 16 bits, so no animation can be longer.
constexpr int kMaxFrameCount = 0x7FFF;

// Turns the animations of a JSON document into compact arrays that timelines point into.
// _parseAnimation sets the current animation and walks its lists; _parseTimeline reserves a
// timeline's header, then calls one frame parser per key frame, which appends to the shared frame
// arrays and returns where its frame begins. The members _animation, _timeline, _bone, _slot and
// _mesh carry the context to those frame parsers and must be set before they run. Actions met on
// the way gather in _actionFrames and become one timeline at the end. Positions are kept relative
// to the animation's own start in each frame array.
float numberAtCurve(const rapidjson::Value& array, rapidjson::SizeType index)
{
    if (!array.IsArray() || index >= array.Size() || !array[index].IsNumber()) return 0.0f;
    return static_cast<float>(array[index].GetDouble());
}

// An index past the end is ignored rather than written. The value is narrowed to T, so an offset
// above 65535 would not survive in a 16-bit array.
template <typename T>
void setAt(std::vector<T>& values, std::size_t index, long value)
{
    if (index < values.size()) values[index] = static_cast<T>(value);
}

} // namespace

// A borrowed animation with the fields both data forms give alike: frame count, play times,
// duration, fade-in, scale and name. Null when the pool has no object.
AnimationData* JSONDataParser::_borrowAnimationHeader(const Value& rawData, int duration)
{
    auto* animation = BaseObject::borrowObject<AnimationData>();
    if (animation == nullptr) return nullptr;
    // An animation has at least one frame: a duration of 0, 1 or below becomes 1, which also keeps
    // later lengths above zero.
    animation->frameCount = duration < 2 ? 1u : static_cast<unsigned>(duration);
    // A negative count becomes 0 before the cast; otherwise -1 would turn into a huge unsigned
    // number.
    animation->playTimes = static_cast<unsigned>(std::max(0, _getInt(rawData, PLAY_TIMES, 1)));
    // Frames become seconds: 30 frames at a rate of 24 give 1.25. The armature's frame rate must
    // therefore be known before its animations are read.
    animation->duration = static_cast<float>(animation->frameCount) / static_cast<float>(_armature->frameRate);
    animation->fadeInTime = _getNumber(rawData, FADE_IN_TIME, 0.0f);
    animation->scale = _getNumber(rawData, SCALE, 1.0f);
    animation->name = _getString(rawData, NAME, DEFAULT_NAME);
    // _getString supplies the default only for a missing name, so a name present but empty is
    // replaced here.
    if (animation->name.empty()) animation->name = DEFAULT_NAME;
    return animation;
}

// Reads in a fixed order: header, array bases, the animation's own actions, then z-order, bones,
// slots, deforms and constraints, and last the action timeline, because bone and slot keys still
// add actions. Returns null when the animation is too long or the pool gives no object. A timeline
// that cannot be read is left out, and the rest of the animation is kept.
AnimationData* JSONDataParser::_parseAnimation(const Value& rawData)
{
    const int duration = _getInt(rawData, DURATION, 1);
    // Tested before anything is borrowed, so a skipped animation leaves no object behind. 32767
    // frames still pass, 32768 do not.
    if (duration > kMaxFrameCount) {
        pellum2d::log("DragonBones animation \"%s\" is longer than %d frames; it is skipped",
                      _getString(rawData, NAME, "").c_str(), kMaxFrameCount);
        return nullptr;
    }
    auto* animation = _borrowAnimationHeader(rawData, duration);
    if (animation == nullptr) return nullptr;
    // The three bases are taken before any key frame is written. Later offsets are stored as the
    // distance from them, which keeps the 16-bit fields small even when earlier animations have
    // filled the arrays.
    animation->frameIntOffset = static_cast<unsigned>(_frameIntArray.size());
    animation->frameFloatOffset = static_cast<unsigned>(_frameFloatArray.size());
    animation->frameOffset = static_cast<unsigned>(_frameArray.size());
    _animation = animation;
    // The animation's timelines are read while it is not yet added; lookups go through it.
    animation->parent = _armature;

    if (const auto* frames = _getArray(rawData, FRAME)) {
        int frameStart = 0;
        for (const auto& rawFrame : frames->GetArray()) {
            if (!rawFrame.IsObject()) continue;
            _parseActionDataInFrame(rawFrame, frameStart, nullptr, nullptr);
            // Start frames add up from the durations: 5, 3 and 4 start at 0, 5 and 8. An entry
            // that is not an object is passed over and takes no time.
            frameStart += _getInt(rawFrame, DURATION, 1);
        }
    }
    if (const auto* zOrder = _getObject(rawData, Z_ORDER)) {
        // The key frames sit under "frame" inside the z-order object. They write straight into the
        // frame array, so neither value offset is asked for.
        animation->zOrderTimeline = _parseTimeline(*zOrder, FRAME, TimelineType::ZOrder, false, false, 0,
                                                   &JSONDataParser::_parseZOrderFrame);
    }
    if (const auto* bones = _getArray(rawData, BONE)) {
        for (const auto& rawBone : bones->GetArray()) {
            if (rawBone.IsObject()) _parseBoneTimeline(rawBone);
        }
    }
    if (const auto* slots = _getArray(rawData, SLOT)) {
        for (const auto& rawSlot : slots->GetArray()) {
            if (rawSlot.IsObject()) _parseSlotTimeline(rawSlot);
        }
    }
    if (const auto* ffds = _getArray(rawData, FFD)) {
        for (const auto& rawFFD : ffds->GetArray()) {
            if (!rawFFD.IsObject()) continue;
            auto skinName = _getString(rawFFD, SKIN, DEFAULT_NAME);
            if (skinName.empty()) skinName = DEFAULT_NAME;
            const auto slotName = _getString(rawFFD, SLOT, "");
            const auto displayName = _getString(rawFFD, NAME, "");
            // _slot and _mesh are the inputs of _parseSlotFFDFrame, which follows _mesh without a
            // null test. That is why the timeline is read only when both were found and the
            // display really is a mesh.
            _slot = _armature->getSlot(slotName);
            auto* mesh = _armature->getMesh(skinName, slotName, displayName);
            _mesh = mesh != nullptr && mesh->type == DisplayType::Mesh ? mesh : nullptr;
            if (_slot != nullptr && _mesh != nullptr) {
                auto* timeline = _parseTimeline(rawFFD, FRAME, TimelineType::SlotFFD, false, true, 0,
                                                &JSONDataParser::_parseSlotFFDFrame);
                if (timeline != nullptr) animation->addSlotTimeline(_slot, timeline);
            }
            // Cleared after each entry, so a later entry or bone key cannot pick up this slot or
            // mesh.
            _slot = nullptr;
            _mesh = nullptr;
        }
    }
    if (const auto* iks = _getArray(rawData, IK)) {
        for (const auto& rawIK : iks->GetArray()) {
            if (!rawIK.IsObject()) continue;
            auto* constraint = _armature->getConstraint(_getString(rawIK, NAME, ""));
            if (constraint == nullptr) continue;
            // Two ints per key, the bend flag and the weight, so the value offset points into the
            // int array.
            auto* timeline = _parseTimeline(rawIK, FRAME, TimelineType::IKConstraint, true, false, 2,
                                            &JSONDataParser::_parseIKConstraintFrame);
            if (timeline != nullptr) animation->addConstraintTimeline(constraint, timeline);
        }
    }

    // Runs after all other timelines, when every action of the animation has been gathered. The
    // key frames are sorted first because they arrive list by list, for example bone by bone, and
    // not in order of time.
    if (!_actionFrames.empty()) {
        std::stable_sort(_actionFrames.begin(), _actionFrames.end(),
                         [](const ActionFrame& a, const ActionFrame& b) { return a.frameStart < b.frameStart; });
        auto* timeline = BaseObject::borrowObject<TimelineData>();
        if (timeline != nullptr) {
            const auto keyFrameCount = static_cast<unsigned>(_actionFrames.size());
            timeline->type = TimelineType::Action;
            timeline->offset = static_cast<unsigned>(_timelineArray.size());
            // Five header words, then one frame offset for each key. With three keys the timeline
            // takes eight words.
            _timelineArray.resize(_timelineArray.size() + 5 + keyFrameCount, 0);
            // Scale is stored in hundredths here too, so 100 means 1.0.
            _timelineArray[timeline->offset + TimelineScale] = 100;
            _timelineArray[timeline->offset + TimelineOffset] = 0;
            _timelineArray[timeline->offset + TimelineKeyFrameCount] = static_cast<std::uint16_t>(keyFrameCount);
            if (keyFrameCount == 1) {
                // With one key there is nothing to look up by frame, so no index table is made,
                // and -1 marks its absence.
                timeline->frameIndicesOffset = -1;
                _timelineArray[timeline->offset + TimelineFrameOffset] =
                    static_cast<std::uint16_t>(_parseCacheActionFrame(_actionFrames[0]) - animation->frameOffset);
            } else if ((timeline->frameIndicesOffset = _addFrameIndices(animation->frameCount + 1)) >= 0) {
                auto& frameIndices = _data->frameIndices;
                // One entry more than the frame count, so the position at the very end has an
                // entry too. With 10 frames the table has 11 entries.
                const unsigned totalFrameCount = animation->frameCount + 1;
                int frameStart = 0, frameCount = 0;
                unsigned iK = 0;
                for (unsigned i = 0; i < totalFrameCount; ++i) {
                    // Moves to the next key once the current one has run out. Keys at 0 and 4 in
                    // 10 frames have lengths 4 and 6: entries 0 to 3 hold index 0 and entries 4 to
                    // 10 hold index 1. After the last key the index stays where it is.
                    if (frameStart + frameCount <= static_cast<int>(i) && iK < keyFrameCount) {
                        const auto& frame = _actionFrames[iK];
                        frameStart = frame.frameStart;
                        frameCount = iK == keyFrameCount - 1 ? static_cast<int>(animation->frameCount) - frameStart
                                                             : _actionFrames[iK + 1].frameStart - frameStart;
                        _timelineArray[timeline->offset + TimelineFrameOffset + iK] = static_cast<std::uint16_t>(
                            _parseActionFrame(frame, frameStart, frameCount) - animation->frameOffset);
                        ++iK;
                    }
                    // iK already points to the next key, so the one in force is iK - 1. The first
                    // pass takes a key at i = 0, so iK is at least 1 here.
                    frameIndices[timeline->frameIndicesOffset + i] = iK - 1;
                }
            }
            if (_failed) {
                timeline->returnToPool();
            } else {
                animation->actionTimeline = timeline;
            }
        }
        // Emptied even if no timeline could be borrowed; otherwise these actions would appear in
        // the next animation.
        _actionFrames.clear();
    }

    // The parent link was needed only during reading; the animation is handed back unattached.
    animation->parent = nullptr;
    _animation = nullptr;
    return animation;
}

// Reads one list of key frames into a timeline, with frameParser deciding what each key writes.
// The header goes in first, followed by one word per key that holds the key's place in the frame
// array. A caller asks for an int or a float value offset according to the array its parser fills.
// Null means there were no frames, no object from the pool, or arrays that grew too long; callers
// then add nothing.
TimelineData* JSONDataParser::_parseTimeline(const Value& rawData, const char* framesKey, TimelineType type,
                                             bool addIntOffset, bool addFloatOffset, unsigned frameValueCount,
                                             FrameParser frameParser)
{
    const auto* rawFrames = _getArray(rawData, framesKey);
    if (rawFrames == nullptr || rawFrames->Empty()) return nullptr;
    const auto keyFrameCount = rawFrames->Size();
    auto* timeline = BaseObject::borrowObject<TimelineData>();
    if (timeline == nullptr) return nullptr;
    timeline->type = type;
    timeline->offset = static_cast<unsigned>(_timelineArray.size());
    const unsigned offset = timeline->offset;
    // The new words start at 0, so a key that is never reached leaves 0 as its offset.
    _timelineArray.resize(_timelineArray.size() + 5 + keyFrameCount, 0);
    // Scale and offset are kept in hundredths: a scale of 1.5 is stored as 150.
    _timelineArray[offset + TimelineScale] = static_cast<std::uint16_t>(clampToInt<int>(_getNumber(rawData, SCALE, 1.0f) * 100.0f));
    _timelineArray[offset + TimelineOffset] = static_cast<std::uint16_t>(clampToInt<int>(_getNumber(rawData, OFFSET, 0.0f) * 100.0f));
    _timelineArray[offset + TimelineKeyFrameCount] = static_cast<std::uint16_t>(keyFrameCount);
    _timelineArray[offset + TimelineFrameValueCount] = static_cast<std::uint16_t>(frameValueCount);
    if (addIntOffset) {
        // Taken before any key is read, while the array's end is still the place where this
        // timeline's values will begin.
        _timelineArray[offset + TimelineFrameValueOffset] =
            static_cast<std::uint16_t>(_frameIntArray.size() - _animation->frameIntOffset);
    } else if (addFloatOffset) {
        _timelineArray[offset + TimelineFrameValueOffset] =
            static_cast<std::uint16_t>(_frameFloatArray.size() - _animation->frameFloatOffset);
    }
    // _parseSlotFFDFrame writes back into this timeline's header through _timeline.
    _timeline = timeline;
    const int animationFrameCount = static_cast<int>(_animation->frameCount);

    if (keyFrameCount == 1) {
        timeline->frameIndicesOffset = -1;
        // A single key starts at 0 with length 0, which makes tweening parsers write the None
        // type.
        const unsigned frameOffset = (this->*frameParser)(_asObject((*rawFrames)[0]), 0, 0);
        setAt(_timelineArray, offset + TimelineFrameOffset, static_cast<long>(frameOffset - _animation->frameOffset));
    } else if ((timeline->frameIndicesOffset = _addFrameIndices(_animation->frameCount + 1)) >= 0) {
        auto& frameIndices = _data->frameIndices;
        const unsigned totalFrameCount = _animation->frameCount + 1;
        int frameStart = 0, frameCount = 0;
        unsigned iK = 0;
        // Fills the table frame by frame and reads each key when its turn comes. With 10 frames
        // and keys of 4 and 6, the first key covers entries 0 to 3 and the second covers 4 to 10.
        // Keys that would start after the last entry are not read.
        for (unsigned i = 0; i < totalFrameCount && !_failed; ++i) {
            if (frameStart + frameCount <= static_cast<int>(i) && iK < keyFrameCount) {
                // A key frame that is not an object keeps its place with every value at its default.
                const auto& rawFrame = _asObject((*rawFrames)[iK]);
                // The start comes from the table position and not from a sum of durations, so a
                // key of duration 0 still holds one entry and the next key begins a frame later.
                frameStart = static_cast<int>(i);
                // The last key's own duration is ignored; it lasts to the end of the animation.
                frameCount = iK == keyFrameCount - 1 ? animationFrameCount - frameStart : _getInt(rawFrame, DURATION, 1);
                // A key frame never reaches past the end of its animation.
                const int length = std::max(0, std::min(frameCount, animationFrameCount - frameStart));
                const unsigned frameOffset = (this->*frameParser)(rawFrame, frameStart, length);
                setAt(_timelineArray, offset + TimelineFrameOffset + iK,
                      static_cast<long>(frameOffset - _animation->frameOffset));
                ++iK;
                // Key frames may write many values each (curve samples, deform offsets, draw
                // orders): reading stops as soon as the arrays outgrow what they can address.
                if (!_checkArrayLengths()) break;
            }
            frameIndices[timeline->frameIndicesOffset + i] = iK - 1;
        }
    }
    _timeline = nullptr;
    // The lengths are checked again because the single-key path does not pass the check inside the
    // loop.
    if (_failed || !_checkArrayLengths()) {
        timeline->returnToPool();
        return nullptr;
    }
    return timeline;
}

// Reads up to four timelines for one bone. An unknown bone name is ignored.
void JSONDataParser::_parseBoneTimeline(const Value& rawData)
{
    auto* bone = _armature->getBone(_getString(rawData, NAME, ""));
    if (bone == nullptr) return;
    _bone = bone;
    // The slot that shares the bone's name, or null, goes along with the actions that combined key
    // frames carry.
    _slot = _armature->getSlot(bone->name);
    // Ties a key word to its timeline type, the number of floats per key and the parser that
    // writes them. The count must equal what the parser pushes: two for move, rotate and scale,
    // six for the combined form.
    struct Kind {
        const char* key;
        TimelineType type;
        unsigned values;
        FrameParser parser;
    };
    const Kind kinds[] = {
        {TRANSLATE_FRAME, TimelineType::BoneTranslate, 2, &JSONDataParser::_parseBoneTranslateFrame},
        {ROTATE_FRAME, TimelineType::BoneRotate, 2, &JSONDataParser::_parseBoneRotateFrame},
        {SCALE_FRAME, TimelineType::BoneScale, 2, &JSONDataParser::_parseBoneScaleFrame},
        {FRAME, TimelineType::BoneAll, 6, &JSONDataParser::_parseBoneAllFrame},
    };
    for (const auto& kind : kinds) {
        if (!_hasMember(rawData, kind.key)) continue;
        auto* timeline = _parseTimeline(rawData, kind.key, kind.type, false, true, kind.values, kind.parser);
        if (timeline != nullptr) _animation->addBoneTimeline(bone, timeline);
    }
    _bone = nullptr;
    _slot = nullptr;
}

// Reads a slot's display and colour timelines. If the separate lists are absent, both are read
// from the same "frame" list, each parser picking its own members. Only the display parser
// collects actions, so a shared list does not add them twice.
void JSONDataParser::_parseSlotTimeline(const Value& rawData)
{
    auto* slot = _armature->getSlot(_getString(rawData, NAME, ""));
    if (slot == nullptr) return;
    _slot = slot;
    const char* displayKey = _hasMember(rawData, DISPLAY_FRAME) ? DISPLAY_FRAME : FRAME;
    const char* colorKey = _hasMember(rawData, COLOR_FRAME) ? COLOR_FRAME : FRAME;
    auto* displayTimeline = _parseTimeline(rawData, displayKey, TimelineType::SlotDisplay, false, false, 0,
                                           &JSONDataParser::_parseSlotDisplayFrame);
    auto* colorTimeline = _parseTimeline(rawData, colorKey, TimelineType::SlotColor, true, false, 1,
                                         &JSONDataParser::_parseSlotColorFrame);
    if (displayTimeline != nullptr) _animation->addSlotTimeline(slot, displayTimeline);
    if (colorTimeline != nullptr) _animation->addSlotTimeline(slot, colorTimeline);
    _slot = nullptr;
}

// Opens a key frame: its first word is the start frame, and the returned position is absolute. The
// caller subtracts the animation's base before storing it.
unsigned JSONDataParser::_parseFrame(const Value& rawData, int frameStart, int frameCount)
{
    const auto frameOffset = static_cast<unsigned>(_frameArray.size());
    _frameArray.push_back(static_cast<std::int16_t>(frameStart));
    return frameOffset;
}

// Samples the curve's y at evenly spaced x and writes into samples, whose size sets how many. The
// curve is a flat list of control points and needs at least four numbers, which _parseTweenFrame
// makes sure of. With exactly four, the curve runs from (0,0) to (1,1).
void JSONDataParser::_samplingEasingCurve(const std::vector<float>& curve, std::vector<float>& samples) const
{
    const int curveCount = static_cast<int>(curve.size());
    // Starts at -2 because the opening point is not in the list: the first control points, read at
    // stepIndex + 2 to stepIndex + 5, then fall on entries 0 to 3.
    int stepIndex = -2;
    const auto sampleCount = samples.size();
    for (std::size_t i = 0; i < sampleCount; ++i) {
        // The ends are left out of the samples: three samples lie at 0.25, 0.5 and 0.75.
        const float t = static_cast<float>(i + 1) / static_cast<float>(sampleCount + 1);
        // Only whole segments are stepped into; a short tail of numbers is ignored.
        while (stepIndex + 11 < curveCount && curve[stepIndex + 6] < t) stepIndex += 6;
        const bool isInCurve = stepIndex >= 0 && stepIndex + 7 < curveCount;
        const float x1 = isInCurve ? curve[stepIndex] : 0.0f;
        const float y1 = isInCurve ? curve[stepIndex + 1] : 0.0f;
        const float x2 = curve[stepIndex + 2];
        const float y2 = curve[stepIndex + 3];
        const float x3 = curve[stepIndex + 4];
        const float y3 = curve[stepIndex + 5];
        const float x4 = isInCurve ? curve[stepIndex + 6] : 1.0f;
        const float y4 = isInCurve ? curve[stepIndex + 7] : 1.0f;
        float lower = 0.0f, higher = 1.0f, u = 0.5f;
        // Finds by halving the parameter u whose x equals t, since x is a cubic in u and t is an
        // x. The interval shrinks from 1 to below 0.0001 in 14 rounds. This relies on x growing
        // with u along the segment.
        while (higher - lower > 0.0001f) {
            u = (higher + lower) * 0.5f;
            const float v = 1.0f - u;
            const float x = v * v * v * x1 + 3.0f * u * v * v * x2 + 3.0f * u * u * v * x3 + u * u * u * x4;
            if (t > x) lower = u;
            else higher = u;
        }
        const float v = 1.0f - u;
        samples[i] = v * v * v * y1 + 3.0f * u * v * v * y2 + 3.0f * u * u * v * y3 + u * u * u * y4;
    }
}

// Writes the start frame, the tween type and the type's own words: none for None and Line, one for
// the quad types, a count and the samples for a curve. A curve wins over an easing number. Bone,
// colour, deform and constraint keys build on this and add their values to other arrays.
unsigned JSONDataParser::_parseTweenFrame(const Value& rawData, int frameStart, int frameCount)
{
    const unsigned frameOffset = _parseFrame(rawData, frameStart, frameCount);
    // Without length there is nothing to ease over, so any curve or easing given is passed over
    // and None is written.
    if (frameCount > 0) {
        const auto* rawCurve = _getArray(rawData, CURVE);
        if (rawCurve != nullptr && rawCurve->Size() >= 4) {
            std::vector<float> curve(rawCurve->Size());
            for (rapidjson::SizeType i = 0; i < rawCurve->Size(); ++i) curve[i] = numberAtCurve(*rawCurve, i);
            // One sample more than there are frames: a key of 3 frames gets 4 samples, at 0.2,
            // 0.4, 0.6 and 0.8.
            _helpArray.assign(static_cast<std::size_t>(frameCount) + 1, 0.0f);
            _samplingEasingCurve(curve, _helpArray);
            _frameArray.push_back(static_cast<std::int16_t>(TweenType::Curve));
            _frameArray.push_back(static_cast<std::int16_t>(_helpArray.size()));
            // Samples are stored in ten-thousandths, so 0.5 becomes 5000.
            for (const float sample : _helpArray) _frameArray.push_back(clampToInt<std::int16_t>(sample * 10000.0f));
            return frameOffset;
        }
        if (_hasMember(rawData, TWEEN_EASING) && rawData[TWEEN_EASING].IsNumber()) {
            const float easing = static_cast<float>(rawData[TWEEN_EASING].GetDouble());
            // Exactly -2 means no tween and falls through to None, as a missing easing does.
            if (easing != -2.0f) {
                if (easing == 0.0f) {
                    _frameArray.push_back(static_cast<std::int16_t>(TweenType::Line));
                } else if (easing < 0.0f) {
                    _frameArray.push_back(static_cast<std::int16_t>(TweenType::QuadIn));
                    // The sign only selects the type; the strength is stored as positive
                    // hundredths. -0.5 gives QuadIn with 50.
                    _frameArray.push_back(clampToInt<std::int16_t>(-easing * 100.0f));
                } else if (easing <= 1.0f) {
                    _frameArray.push_back(static_cast<std::int16_t>(TweenType::QuadOut));
                    _frameArray.push_back(clampToInt<std::int16_t>(easing * 100.0f));
                } else {
                    _frameArray.push_back(static_cast<std::int16_t>(TweenType::QuadInOut));
                    // Values above 1 carry the strength in the part beyond 1: 1.5 gives QuadInOut
                    // with 50.
                    _frameArray.push_back(clampToInt<std::int16_t>(easing * 100.0f - 100.0f));
                }
                return frameOffset;
            }
        }
    }
    _frameArray.push_back(static_cast<std::int16_t>(TweenType::None));
    return frameOffset;
}

// Writes the start frame, the number of actions and then their indices into the armature's action
// list.
unsigned JSONDataParser::_parseActionFrame(const ActionFrame& frame, int frameStart, int frameCount)
{
    const auto frameOffset = static_cast<unsigned>(_frameArray.size());
    _frameArray.push_back(static_cast<std::int16_t>(frameStart));
    _frameArray.push_back(static_cast<std::int16_t>(frame.actions.size()));
    for (const auto index : frame.actions) _frameArray.push_back(static_cast<std::int16_t>(index));
    return frameOffset;
}

unsigned JSONDataParser::_parseCacheActionFrame(const ActionFrame& frame)
{
    return _parseActionFrame(frame, frame.frameStart, 0);
}

// Writes a complete draw order for the key, or a single 0 after the start frame when nothing
// changes or the data is not usable. The input is pairs of slot index and shift; an odd last
// number is dropped by the division.
unsigned JSONDataParser::_parseZOrderFrame(const Value& rawData, int frameStart, int frameCount)
{
    const unsigned frameOffset = _parseFrame(rawData, frameStart, frameCount);
    const auto* rawZOrder = _getArray(rawData, Z_ORDER);
    const int slotCount = static_cast<int>(_armature->sortedSlots.size());
    const int pairCount = rawZOrder != nullptr ? static_cast<int>(rawZOrder->Size() / 2) : 0;
    // More pairs than slots would make the size of the unchanged list negative.
    bool valid = pairCount > 0 && pairCount <= slotCount;
    // Pairs must name slots in ascending order within the armature; others cannot be placed.
    for (int i = 0, previous = -1; valid && i < pairCount; ++i) {
        const int slotIndex = clampToInt<int>(numberAtCurve(*rawZOrder, i * 2));
        if (slotIndex <= previous || slotIndex >= slotCount) valid = false;
        previous = slotIndex;
    }
    if (!valid) {
        _frameArray.push_back(0);
        return frameOffset;
    }
    std::vector<int> unchanged(static_cast<std::size_t>(slotCount - pairCount), -1);
    std::vector<int> zOrders(static_cast<std::size_t>(slotCount), -1);
    // Listed slots go to their shifted place; the others are collected in order. The walk only
    // moves forward until it meets each slot index, so it depends on the ascending order checked
    // above. Take 4 slots and the pair (1, 2): slot 1 goes to place 3, and slots 0, 2 and 3 are
    // collected.
    int originalIndex = 0, unchangedIndex = 0;
    for (int i = 0; i < pairCount; ++i) {
        const int slotIndex = clampToInt<int>(numberAtCurve(*rawZOrder, i * 2));
        const int zOrderOffset = clampToInt<int>(numberAtCurve(*rawZOrder, i * 2 + 1));
        while (originalIndex != slotIndex) unchanged[unchangedIndex++] = originalIndex++;
        const int target = originalIndex + zOrderOffset;
        if (target >= 0 && target < slotCount) zOrders[target] = originalIndex;
        ++originalIndex;
    }
    while (originalIndex < slotCount) unchanged[unchangedIndex++] = originalIndex++;
    _frameArray.push_back(static_cast<std::int16_t>(slotCount));
    const std::size_t listOffset = _frameArray.size();
    _frameArray.resize(listOffset + slotCount, 0);
    // Fills the free places from the back with the collected slots, last one first, which keeps
    // their relative order. In the example the result is 0, 2, 3, 1.
    for (int i = slotCount - 1; i >= 0; --i) {
        int value = zOrders[i];
        // Two pairs may aim at one place, or a shift may point outside the list; more places are
        // then free than slots collected, and the test keeps the index from going below 0.
        if (value == -1) value = unchangedIndex > 0 ? unchanged[--unchangedIndex] : 0;
        _frameArray[listOffset + i] = static_cast<std::int16_t>(value);
    }
    return frameOffset;
}

// Makes rotations continue from key to key, so that interpolating between two keys turns the
// intended way. The turn count given on a key applies to the step towards the next one, hence the
// stored _prevClockwise. At frame 0 the stored values are not read, so nothing carries over from
// the bone read before.
float JSONDataParser::_unwrapRotation(float rotation, int frameStart, int clockwise)
{
    if (frameStart != 0) {
        if (_prevClockwise == 0) {
            rotation = _prevRotation + Transform::normalizeRadian(rotation - _prevRotation);
        } else {
            // A rotation already ahead in the wanted direction uses up one of the turns. With a
            // count of 1 and a previous rotation of 0, a key at 1 gets no extra turn, while a key
            // at -1 gets PI_D added.
            if (_prevClockwise > 0 ? rotation >= _prevRotation : rotation <= _prevRotation) {
                _prevClockwise = _prevClockwise > 0 ? _prevClockwise - 1 : _prevClockwise + 1;
            }
            rotation = _prevRotation + rotation - _prevRotation + Transform::PI_D * _prevClockwise;
        }
    }
    _prevClockwise = clockwise;
    _prevRotation = rotation;
    return rotation;
}

unsigned JSONDataParser::_parseBoneAllFrame(const Value& rawData, int frameStart, int frameCount)
{
    // The scratch transform is reset first, so a key without a transform gives identity and not
    // the previous key's values.
    _helpTransform.identity();
    if (const auto* transform = _getObject(rawData, TRANSFORM)) _parseTransform(*transform, _helpTransform, 1.0f);
    const float rotation = _unwrapRotation(_helpTransform.rotation, frameStart,
                                           clampToInt<int>(_getNumber(rawData, TWEEN_ROTATE, 0.0f)));
    const unsigned frameOffset = _parseTweenFrame(rawData, frameStart, frameCount);
    // The six floats promised by the count in _parseBoneTimeline; their order is part of the
    // stored form.
    _frameFloatArray.insert(_frameFloatArray.end(), {_helpTransform.x, _helpTransform.y, rotation, _helpTransform.skew,
                                                     _helpTransform.scaleX, _helpTransform.scaleY});
    // Actions only go to _actionFrames at this point, so they do not break up the words of this
    // key in the frame array.
    _parseActionDataInFrame(rawData, frameStart, _bone, _slot);
    return frameOffset;
}

unsigned JSONDataParser::_parseBoneTranslateFrame(const Value& rawData, int frameStart, int frameCount)
{
    const unsigned frameOffset = _parseTweenFrame(rawData, frameStart, frameCount);
    _frameFloatArray.push_back(_getNumber(rawData, X, 0.0f));
    _frameFloatArray.push_back(_getNumber(rawData, Y, 0.0f));
    return frameOffset;
}

unsigned JSONDataParser::_parseBoneRotateFrame(const Value& rawData, int frameStart, int frameCount)
{
    // The file gives degrees; they are converted before unwrapping, which works in radians.
    const float rotation = _unwrapRotation(_getNumber(rawData, ROTATE, 0.0f) * Transform::DEG_RAD, frameStart,
                                           clampToInt<int>(_getNumber(rawData, CLOCK_WISE, 0.0f)));
    const unsigned frameOffset = _parseTweenFrame(rawData, frameStart, frameCount);
    _frameFloatArray.push_back(rotation);
    _frameFloatArray.push_back(_getNumber(rawData, SKEW, 0.0f) * Transform::DEG_RAD);
    return frameOffset;
}

unsigned JSONDataParser::_parseBoneScaleFrame(const Value& rawData, int frameStart, int frameCount)
{
    // Scale falls back to 1 on each axis, so a key with only "x" leaves y unscaled.
    const unsigned frameOffset = _parseTweenFrame(rawData, frameStart, frameCount);
    _frameFloatArray.push_back(_getNumber(rawData, X, 1.0f));
    _frameFloatArray.push_back(_getNumber(rawData, Y, 1.0f));
    return frameOffset;
}

unsigned JSONDataParser::_parseSlotDisplayFrame(const Value& rawData, int frameStart, int frameCount)
{
    const unsigned frameOffset = _parseFrame(rawData, frameStart, frameCount);
    // "value" is preferred and "displayIndex" is the other accepted key; with neither, display 0
    // is shown. The index follows the start frame directly, with no tween type between them.
    const int displayIndex = _hasMember(rawData, VALUE) ? _getInt(rawData, VALUE, 0) : _getInt(rawData, DISPLAY_INDEX, 0);
    _frameArray.push_back(static_cast<std::int16_t>(displayIndex));
    _parseActionDataInFrame(rawData, frameStart, _slot != nullptr ? _slot->parent : nullptr, _slot);
    return frameOffset;
}

// Stores the colour as eight ints in the int array and only its position in the frame int array,
// one int per key.
unsigned JSONDataParser::_parseSlotColorFrame(const Value& rawData, int frameStart, int frameCount)
{
    const unsigned frameOffset = _parseTweenFrame(rawData, frameStart, frameCount);
    const Value* rawColor = _getObject(rawData, VALUE);
    if (rawColor == nullptr) rawColor = _getObject(rawData, COLOR);
    // An object without any of the eight known keys counts as no colour at all.
    bool hasColor = false;
    if (rawColor != nullptr) {
        for (const char* key : {ALPHA_MULTIPLIER, RED_MULTIPLIER, GREEN_MULTIPLIER, BLUE_MULTIPLIER, ALPHA_OFFSET,
                                RED_OFFSET, GREEN_OFFSET, BLUE_OFFSET}) {
            if (_hasMember(*rawColor, key)) hasColor = true;
        }
    }
    int colorOffset = 0;
    if (hasColor) {
        _parseColorTransform(*rawColor, _helpColorTransform);
        colorOffset = static_cast<int>(_intArray.size());
        const auto& c = _helpColorTransform;
        // Multipliers are stored in hundredths, so 1.0 becomes 100; offsets keep their own unit.
        // The order is alpha, red, green, blue, for multipliers and then offsets.
        _intArray.insert(_intArray.end(), {clampToInt<std::int16_t>(c.alphaMultiplier * 100.0f),
                                           clampToInt<std::int16_t>(c.redMultiplier * 100.0f),
                                           clampToInt<std::int16_t>(c.greenMultiplier * 100.0f),
                                           clampToInt<std::int16_t>(c.blueMultiplier * 100.0f),
                                           static_cast<std::int16_t>(c.alphaOffset), static_cast<std::int16_t>(c.redOffset),
                                           static_cast<std::int16_t>(c.greenOffset), static_cast<std::int16_t>(c.blueOffset)});
    } else {
        // The plain colour is written the first time it is needed and then shared. A negative
        // offset means not yet written, since 0 is a valid position.
        if (_defaultColorOffset < 0) {
            _defaultColorOffset = static_cast<int>(_intArray.size());
            _intArray.insert(_intArray.end(), {100, 100, 100, 100, 0, 0, 0, 0});
        }
        colorOffset = _defaultColorOffset;
    }
    // The step through uint16 keeps the low 16 bits: 40000 is stored as -25536 and reads as 40000
    // again when taken as unsigned.
    _frameIntArray.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(colorOffset)));
    return frameOffset;
}

// Writes one x and y offset per vertex or, for a weighted mesh, one pair for every bone that holds
// the vertex, expressed in that bone's space. The floats are reserved as zeros first, so whatever
// is not filled in means no movement.
unsigned JSONDataParser::_parseSlotFFDFrame(const Value& rawData, int frameStart, int frameCount)
{
    const auto frameFloatOffset = static_cast<unsigned>(_frameFloatArray.size());
    const unsigned frameOffset = _parseTweenFrame(rawData, frameStart, frameCount);
    const auto* rawVertices = _getArray(rawData, VERTICES);
    const int offset = _getInt(rawData, OFFSET, 0);
    const unsigned meshOffset = _mesh->vertices.offset;
    const unsigned vertexCount = meshOffset + MeshVertexCount < _intArray.size()
                                     ? static_cast<std::uint16_t>(_intArray[meshOffset + MeshVertexCount])
                                     : 0u;
    const auto* weight = _mesh->vertices.weight;
    // Must be put together just as where the two pose maps are filled, or the poses are not found
    // and the offsets stay zero.
    const std::string key = (_mesh->parent != nullptr ? _mesh->parent->name : std::string()) + "_" +
                            (_slot != nullptr ? _slot->name : std::string()) + "_" + _mesh->name;
    const auto slotPoseIt = _weightSlotPose.find(key);
    const auto bonePosesIt = _weightBonePoses.find(key);
    // A weighted mesh whose poses were not read here (a shared one) gets no offsets.
    const bool weighted = weight != nullptr && slotPoseIt != _weightSlotPose.end() && bonePosesIt != _weightBonePoses.end();
    unsigned iB = 0, iV = 0;
    if (weight != nullptr) {
        _frameFloatArray.resize(_frameFloatArray.size() + weight->count * 2, 0.0f);
        if (weighted) {
            const auto& pose = slotPoseIt->second;
            _helpMatrixA.a = pose[0];
            _helpMatrixA.b = pose[1];
            _helpMatrixA.c = pose[2];
            _helpMatrixA.d = pose[3];
            _helpMatrixA.tx = pose[4];
            _helpMatrixA.ty = pose[5];
        }
        // Skips the weight header and the bone list to reach the per-vertex data: a bone count,
        // then that many bone indices.
        iB = weight->offset + WeigthBoneIndices + static_cast<unsigned>(weight->bones.size());
    } else {
        _frameFloatArray.resize(_frameFloatArray.size() + vertexCount * 2, 0.0f);
    }
    const unsigned limit = weighted ? weight->count * 2 : 0u;
    for (unsigned i = 0; i < vertexCount * 2 && (weight == nullptr || weighted); i += 2) {
        float x = 0.0f, y = 0.0f;
        if (rawVertices != nullptr) {
            // The file may leave out leading values and give their number as the offset. With an
            // offset of 4, floats 0 to 3 are 0 and float 4 takes the first listed value; numbers
            // past the end of the list also read as 0.
            const long ix = static_cast<long>(i) - offset;
            x = ix >= 0 ? numberAtCurve(*rawVertices, static_cast<rapidjson::SizeType>(ix)) : 0.0f;
            y = ix + 1 >= 0 ? numberAtCurve(*rawVertices, static_cast<rapidjson::SizeType>(ix + 1)) : 0.0f;
        }
        if (weight == nullptr) {
            _frameFloatArray[frameFloatOffset + i] = x;
            _frameFloatArray[frameFloatOffset + i + 1] = y;
            continue;
        }
        const auto& bonePoses = bonePosesIt->second;
        const int vertexBoneCount = iB < _intArray.size() ? _intArray[iB++] : 0;
        _helpMatrixA.transformPoint(x, y, _helpPoint, true);
        x = _helpPoint.x;
        y = _helpPoint.y;
        // One offset is repeated for each bone of the vertex, each time turned into that bone's
        // space through the inverse of its pose.
        for (int j = 0; j < vertexBoneCount && iV + 1 < limit + 1; ++j) {
            const unsigned boneIndex = iB < _intArray.size() ? static_cast<unsigned>(_intArray[iB++]) : 0u;
            // Each bone takes seven floats, of which the last six are the matrix: bone 2 uses
            // entries 15 to 20. An index beyond the stored poses is skipped.
            if (boneIndex * 7 + 6 >= bonePoses.size()) continue;
            _helpMatrixB.a = bonePoses[boneIndex * 7 + 1];
            _helpMatrixB.b = bonePoses[boneIndex * 7 + 2];
            _helpMatrixB.c = bonePoses[boneIndex * 7 + 3];
            _helpMatrixB.d = bonePoses[boneIndex * 7 + 4];
            _helpMatrixB.tx = bonePoses[boneIndex * 7 + 5];
            _helpMatrixB.ty = bonePoses[boneIndex * 7 + 6];
            _helpMatrixB.invert();
            _helpMatrixB.transformPoint(x, y, _helpPoint, true);
            // iV counts the floats written; a pair goes in only while it fits into the space
            // reserved for this key.
            if (iV + 1 < limit) {
                _frameFloatArray[frameFloatOffset + iV++] = _helpPoint.x;
                _frameFloatArray[frameFloatOffset + iV++] = _helpPoint.y;
            }
        }
    }
    // Every key of the timeline writes the same number of floats, so one record made at the first
    // key serves them all: mesh offset, float count twice, 0 and the place where the floats begin.
    if (frameStart == 0) {
        const auto frameIntOffset = static_cast<unsigned>(_frameIntArray.size());
        const auto valueCount = static_cast<std::int16_t>(_frameFloatArray.size() - frameFloatOffset);
        _frameIntArray.insert(_frameIntArray.end(),
                              {static_cast<std::int16_t>(meshOffset), valueCount, valueCount, 0,
                               static_cast<std::int16_t>(frameFloatOffset - _animation->frameFloatOffset)});
        // For deform timelines the value-count word of the header holds the position of that
        // record; the 0 passed to _parseTimeline is replaced here.
        setAt(_timelineArray, _timeline->offset + TimelineFrameValueCount,
              static_cast<long>(frameIntOffset - _animation->frameIntOffset));
    }
    return frameOffset;
}

unsigned JSONDataParser::_parseIKConstraintFrame(const Value& rawData, int frameStart, int frameCount)
{
    const unsigned frameOffset = _parseTweenFrame(rawData, frameStart, frameCount);
    // A missing flag counts as positive bend. The weight follows in hundredths, so 0.5 becomes 50.
    _frameIntArray.push_back(_getBoolean(rawData, BEND_POSITIVE, true) ? 1 : 0);
    _frameIntArray.push_back(clampToInt<std::int16_t>(std::round(_getNumber(rawData, WEIGHT, 1.0f) * 100.0f)));
    return frameOffset;
}

// The order of these calls fixes the order of the actions within one frame: event, sound, action,
// then the two lists.
void JSONDataParser::_parseActionDataInFrame(const Value& rawData, int frameStart, const BoneData* bone,
                                             const SlotData* slot)
{
    if (_hasMember(rawData, EVENT)) _mergeActionFrame(rawData[EVENT], frameStart, ActionType::Frame, bone, slot);
    if (_hasMember(rawData, SOUND)) _mergeActionFrame(rawData[SOUND], frameStart, ActionType::Sound, bone, slot);
    if (_hasMember(rawData, ACTION)) _mergeActionFrame(rawData[ACTION], frameStart, ActionType::Play, bone, slot);
    if (_hasMember(rawData, EVENTS)) _mergeActionFrame(rawData[EVENTS], frameStart, ActionType::Frame, bone, slot);
    if (_hasMember(rawData, ACTIONS)) _mergeActionFrame(rawData[ACTIONS], frameStart, ActionType::Play, bone, slot);
}

// Adds the actions to the armature and notes their indices under the start frame, with one entry
// per start frame. Two bones with events at frame 5 therefore share a single action key.
void JSONDataParser::_mergeActionFrame(const Value& rawData, int frameStart, ActionType type, const BoneData* bone,
                                       const SlotData* slot)
{
    // Taken before the new actions are added, so that the new ones are found at actionOffset + i.
    const auto actionOffset = static_cast<unsigned>(_armature->actions.size());
    const auto actions = _parseActionData(rawData, type, bone, slot);
    for (auto* action : actions) _armature->addAction(action, false);
    // The first merge of an animation also puts a default entry in front, which can stay without
    // actions.
    if (_actionFrames.empty()) _actionFrames.push_back(ActionFrame());
    ActionFrame* frame = nullptr;
    for (auto& eachFrame : _actionFrames) {
        if (eachFrame.frameStart == frameStart) {
            frame = &eachFrame;
            break;
        }
    }
    if (frame == nullptr) {
        _actionFrames.push_back(ActionFrame());
        // The pointer is taken after push_back, which may move the elements of the vector.
        frame = &_actionFrames.back();
        frame->frameStart = frameStart;
    }
    for (unsigned i = 0; i < actions.size(); ++i) frame->actions.push_back(actionOffset + i);
}

} // namespace dragonBones
