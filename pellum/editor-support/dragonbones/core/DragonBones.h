// The runtime's enumerations, record indices and the core object that defers pool returns,
// queues events and owns the world clock.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace dragonBones {

// A number from a file, or worked out from one (a time, a count), stored as an integer of type
// T: values past the type's range are clamped and NaN gives 0, where a plain conversion would be
// undefined.
template <typename T>
inline T clampToInt(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    if (value <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    return static_cast<T>(value);
}

enum class ArmatureType { Armature = 0, MovieClip = 1, Stage = 2 };
enum class OffsetMode { None = 0, Additive = 1, Override = 2 };
enum class DisplayType { Image = 0, Armature = 1, Mesh = 2, BoundingBox = 3 };
enum class BoundingBoxType { Rectangle = 0, Ellipse = 1, Polygon = 2 };
enum class ActionType { Play = 0, Frame = 10, Sound = 11 };
enum class BlendMode {
    Normal = 0, Add = 1, Alpha = 2, Darken = 3, Difference = 4, Erase = 5, HardLight = 6,
    Invert = 7, Layer = 8, Lighten = 9, Multiply = 10, Overlay = 11, Screen = 12, Subtract = 13
};
enum class TweenType { None = 0, Line = 1, Curve = 2, QuadIn = 3, QuadOut = 4, QuadInOut = 5 };
enum class TimelineType {
    Action = 0, ZOrder = 1,
    BoneAll = 10, BoneTranslate = 11, BoneRotate = 12, BoneScale = 13,
    SlotDisplay = 20, SlotColor = 21, SlotFFD = 22,
    IKConstraint = 30
};
enum class AnimationFadeOutMode { None = 0, SameLayer = 1, SameGroup = 2, SameLayerAndGroup = 3, All = 4, Single = 5 };
enum class TextureFormat { DEFAULT = 0, RGBA8888 = 1, BGRA8888 = 2, RGBA4444 = 3, RGB888 = 4, RGB565 = 5, RGBA5551 = 6 };

// Positions of the fields inside the records of the shared value arrays.
enum BinaryOffset {
    WeigthBoneCount = 0, WeigthFloatOffset = 1, WeigthBoneIndices = 2,
    MeshVertexCount = 0, MeshTriangleCount = 1, MeshFloatOffset = 2, MeshWeightOffset = 3, MeshVertexIndices = 4,
    TimelineScale = 0, TimelineOffset = 1, TimelineKeyFrameCount = 2, TimelineFrameValueCount = 3,
    TimelineFrameValueOffset = 4, TimelineFrameOffset = 5,
    FramePosition = 0, FrameTweenType = 1, FrameTweenEasingOrCurveSampleCount = 2, FrameCurveSamples = 3,
    DeformVertexOffset = 0, DeformCount = 1, DeformValueCount = 2, DeformValueOffset = 3, DeformFloatOffset = 4
};

class BaseObject;
class EventObject;
class IEventDispatcher;
class WorldClock;

class DragonBones {
public:
    static const std::string VEISION;
    static bool yDown;
    static bool checkInPool;

    explicit DragonBones(IEventDispatcher* eventManager);
    virtual ~DragonBones();

    // Its event dispatch calls scripts, which may ask for another advance: that one is refused
    // with a log line, as the queue and the clock are in use.
    void advanceTime(float passedTime);
    bool isAdvancing() const { return _advancing; }
    // Runs step now, or, inside an advance, once that advance has ended: a teardown a script
    // asks for from an event callback must not delete what the advance still uses (this core
    // object among them; the step may delete it).
    void afterAdvance(const std::function<void()>& step);
    void render();
    void bufferEvent(EventObject* value);
    void bufferObject(BaseObject* object);
    // An object returned to its pool by another way before the next advance: it is not returned
    // again (by then it may be in use again, or deleted), and queued events of an armature that
    // goes are not dispatched (a script may empty the pools before their turn).
    void _forgetObject(BaseObject* object);
    WorldClock* getClock() { return _clock; }
    IEventDispatcher* getEventManager() const { return _eventManager; }

private:
    std::map<BaseObject*, bool> _objects;
    // The objects the running advance is returning, while it does.
    std::map<BaseObject*, bool>* _returning = nullptr;
    std::vector<EventObject*> _events;
    WorldClock* _clock = nullptr;
    IEventDispatcher* _eventManager = nullptr;
    bool _advancing = false;
    std::vector<std::function<void()>> _afterAdvance;

    DragonBones(const DragonBones&) = delete;
    DragonBones& operator=(const DragonBones&) = delete;
};

} // namespace dragonBones
