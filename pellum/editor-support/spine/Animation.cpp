// Animations, their frame search and the curve sampling shared by the keyed timelines.
#include "spine/Animation.h"

#include <cstdio>

#include "spine/ContainerUtil.h"
#include "spine/MathUtil.h"

namespace spine {

// Finds the frames around a time and blends the values between them. Each gap between two frames
// has a block of BEZIER_SIZE floats: the first is the type (0 linear, 1 stepped, 2 Bezier), the
// rest are sampled x and y pairs. To sample, a timeline searches for the next frame, turns the
// time into a fraction of the gap, bends that fraction through the block and interpolates each
// value with it.
RTTI_IMPL_NOPARENT(Timeline)
RTTI_IMPL(CurveTimeline, Timeline)

Timeline::Timeline() = default;
Timeline::~Timeline() = default;

// The index is signed so that a negative one is caught before the unsigned comparison, where it
// would look huge.
bool Timeline::frameInRange(long long frameIndex, size_t frameCount)
{
    if (frameIndex >= 0 && static_cast<unsigned long long>(frameIndex) < frameCount) return true;
    printf("Timeline frame %lld out of range: the timeline has %zu frames\n", frameIndex, frameCount);
    return false;
}

Animation::Animation(const String& name, Vector<Timeline*>& timelines, float duration)
    : _timelines(timelines), _duration(duration), _name(name)
{
    // The ids are collected once, so hasTimeline does not notice timelines added to the list
    // later.
    for (size_t i = 0; i < _timelines.size(); ++i) _timelineIds.put(_timelines[i]->getPropertyId(), true);
}

Animation::~Animation()
{
    ContainerUtil::cleanUpVectorOfPointers(_timelines);
}

bool Animation::hasTimeline(int id)
{
    return _timelineIds.hasKey(id);
}

int Animation::binarySearch(Vector<float>& values, float target, int step)
{
    int low = 0;
    // Both bounds count frames, not floats. With times 0, 1, 2, 3, step 1 and target 1.5, high
    // starts at 2, drops to 1, low rises to 1, and the result is index 2.
    int high = static_cast<int>(values.size()) / step - 2;
    // With two frames or fewer the second one is the only possible answer.
    if (high <= 0) return step;
    int current = static_cast<int>(static_cast<unsigned int>(high) >> 1);
    while (true) {
        if (values[(current + 1) * step] <= target)
            low = current + 1;
        else
            high = current;
        if (low == high) return (low + 1) * step;
        current = static_cast<int>(static_cast<unsigned int>(low + high) >> 1);
    }
}

int Animation::binarySearch(Vector<float>& values, float target)
{
    return binarySearch(values, target, 1);
}

CurveTimeline::CurveTimeline(int frameCount)
{
    // Frames have one gap fewer than their number, and zero-filled blocks make each gap linear at
    // first.
    if (frameCount > 1) _curves.setSize(static_cast<size_t>(frameCount - 1) * BEZIER_SIZE, 0);
}

CurveTimeline::~CurveTimeline() = default;

bool CurveTimeline::checkCurve(size_t frameIndex)
{
    if (hasCurve(frameIndex)) return true;
    printf("Timeline curve %zu out of range: the timeline has %zu curves\n", frameIndex, _curves.size() / BEZIER_SIZE);
    return false;
}

bool CurveTimeline::setLinear(size_t frameIndex)
{
    if (!checkCurve(frameIndex)) return false;
    // Only the type is written; old Bezier samples stay in the block but are no longer read.
    _curves[frameIndex * BEZIER_SIZE] = 0;
    return true;
}

bool CurveTimeline::setStepped(size_t frameIndex)
{
    if (!checkCurve(frameIndex)) return false;
    _curves[frameIndex * BEZIER_SIZE] = 1;
    return true;
}

float CurveTimeline::getCurveType(size_t frameIndex)
{
    return checkCurve(frameIndex) ? _curves[frameIndex * BEZIER_SIZE] : 0;
}

bool CurveTimeline::setCurve(size_t frameIndex, float cx1, float cy1, float cx2, float cy2)
{
    if (!checkCurve(frameIndex)) return false;
    // Forward differences for a cubic from (0, 0) to (1, 1) in steps of 0.1, so the loop below
    // needs only additions. Handles at one third and two thirds give a first step of 0.1 and zero
    // higher differences, that is, a straight line.
    float tmpx = (-cx1 * 2 + cx2) * 0.03f, tmpy = (-cy1 * 2 + cy2) * 0.03f;
    float dddfx = ((cx1 - cx2) * 3 + 1) * 0.006f, dddfy = ((cy1 - cy2) * 3 + 1) * 0.006f;
    float ddfx = tmpx * 2 + dddfx, ddfy = tmpy * 2 + dddfy;
    float dfx = cx1 * 0.3f + tmpx + dddfx * 0.16666667f, dfy = cy1 * 0.3f + tmpy + dddfy * 0.16666667f;

    size_t i = frameIndex * BEZIER_SIZE;
    _curves[i++] = 2;
    float x = dfx, y = dfy;
    for (size_t n = i + BEZIER_SIZE - 1; i < n; i += 2) {
        _curves[i] = x;
        _curves[i + 1] = y;
        dfx += ddfx;
        dfy += ddfy;
        ddfx += dddfx;
        ddfy += dddfy;
        x += dfx;
        y += dfy;
    }
    return true;
}

float CurveTimeline::getCurvePercent(size_t frameIndex, float percent)
{
    // A bad index falls back to linear instead of reading outside the curves.
    if (!checkCurve(frameIndex)) return MathUtil::clamp(percent, 0, 1);
    return curvePercent(frameIndex, percent);
}

// Does not check the index, so callers must pass a gap that exists.
float CurveTimeline::curvePercent(size_t frameIndex, float percent)
{
    percent = MathUtil::clamp(percent, 0, 1);
    size_t i = frameIndex * BEZIER_SIZE;
    float type = _curves[i];
    if (type == 0) return percent;
    if (type == 1) return 0;
    i++;
    float x = 0;
    for (size_t start = i, n = i + BEZIER_SIZE - 1; i < n; i += 2) {
        x = _curves[i];
        if (x >= percent) {
            // The start point is not stored: the first segment runs from (0, 0).
            if (i == start) return _curves[i + 1] * percent / x;
            float prevX = _curves[i - 2], prevY = _curves[i - 1];
            return prevY + (_curves[i + 1] - prevY) * (percent - prevX) / (x - prevX);
        }
    }
    // Past the last sample the segment runs to (1, 1): from (0.9, 0.8), a percent of 0.95 gives
    // 0.9.
    float y = _curves[i - 1];
    return y + (1 - y) * (percent - x) / (1 - x);
}

// Each frame is a time followed by its values. False means the time lies before the first frame
// and out is untouched, so the caller decides what to do.
bool CurveTimeline::sample(Vector<float>& frames, int entries, float time, float* out, int count)
{
    size_t n = static_cast<size_t>(entries);
    if (time < frames[0]) return false;
    // Written so that a frame time that is not a number (damaged data) counts as the last
    // frame: the search between frames could find no curve for it.
    if (!(time < frames[frames.size() - n])) {
        for (int v = 0; v < count; ++v) out[v] = frames[frames.size() - n + 1 + v];
        return true;
    }
    int frame = Animation::binarySearch(frames, time, entries);
    float frameTime = frames[frame];
    // For frames at 1 and 3 and a time of 1.5 this is 1 - (-1.5 / -2) = 0.25. The gap index is one
    // less than the index of the frame found.
    float percent =
        curvePercent(static_cast<size_t>(frame / entries - 1), 1 - (time - frameTime) / (frames[frame - entries] - frameTime));
    for (int v = 0; v < count; ++v) {
        float prev = frames[frame - entries + 1 + v];
        out[v] = prev + (frames[frame + 1 + v] - prev) * percent;
    }
    return true;
}

} // namespace spine
