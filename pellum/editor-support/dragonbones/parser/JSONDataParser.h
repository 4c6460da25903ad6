// Reads DragonBones data and texture-atlas descriptions in JSON form into the data model,
// writing the numbers of animations and meshes into the file's shared value arrays.
#pragma once

#include "../geom/Geometry.h"
#include "DataParser.h"

#include <rapidjson/document.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace dragonBones {

class ActionData;
class AnimationData;
class ArmatureData;
class BoneData;
class BoundingBoxData;
class ConstraintData;
class DisplayData;
class MeshDisplayData;
class PolygonBoundingBoxData;
class SkinData;
class SlotData;
class TimelineData;
class VerticesData;

class JSONDataParser : public DataParser {
public:
    // Offsets and counts inside the value arrays are 16 bits wide: a file whose arrays grow
    // past this many entries is refused.
    static constexpr std::size_t MAX_ARRAY_LENGTH = 65536;
    // Every timeline with more than one key frame takes a frame index table of frame count + 1
    // entries, so a small file can ask for a great many. A file whose tables would pass this many
    // entries (32 MiB) in all is refused with a log line.
    static constexpr std::size_t MAX_FRAME_INDICES = std::size_t{8} << 20;

    JSONDataParser();
    ~JSONDataParser() override;

    DragonBonesData* parseDragonBonesData(const char* rawData, float scale = 1.0f) override;
    DragonBonesData* parseDragonBonesData(const char* rawData, std::size_t length, float scale) override;
    bool parseTextureAtlasData(const char* rawData, TextureAtlasData* textureAtlasData, float scale = 1.0f) override;

protected:
    using Value = rapidjson::Value;
    using FrameParser = unsigned (JSONDataParser::*)(const Value&, int, int);

    struct ActionFrame {
        int frameStart = 0;
        std::vector<unsigned> actions;
    };

    // Reading rules of single values. Each checks the JSON type of what it reads: a value of
    // another type (a key frame that is a number, say) reads as absent.
    static bool _hasMember(const Value& rawData, const char* key);
    // The value when it is an object, else an empty object, whose every key is absent.
    static const Value& _asObject(const Value& rawData);
    static bool _getBoolean(const Value& rawData, const char* key, bool defaultValue);
    static float _getNumber(const Value& rawData, const char* key, float defaultValue);
    static int _getInt(const Value& rawData, const char* key, int defaultValue);
    static std::string _getString(const Value& rawData, const char* key, const std::string& defaultValue);
    static const Value* _getArray(const Value& rawData, const char* key);
    static const Value* _getObject(const Value& rawData, const char* key);
    static int _getEnum(const Value& rawData, const char* key, int defaultValue, int (*words)(const std::string&));

    virtual ArmatureData* _parseArmature(const Value& rawData, float scale);
    virtual BoneData* _parseBone(const Value& rawData);
    virtual ConstraintData* _parseIKConstraint(const Value& rawData);
    virtual SlotData* _parseSlot(const Value& rawData, int zOrder);
    virtual SkinData* _parseSkin(const Value& rawData);
    virtual DisplayData* _parseDisplay(const Value& rawData);
    virtual void _parsePivot(const Value& rawData, DisplayData& display);
    virtual void _parseMesh(const Value& rawData, MeshDisplayData& mesh);
    virtual BoundingBoxData* _parseBoundingBox(const Value& rawData);
    virtual PolygonBoundingBoxData* _parsePolygonBoundingBox(const Value& rawData);
    virtual AnimationData* _parseAnimation(const Value& rawData);
    AnimationData* _borrowAnimationHeader(const Value& rawData, int duration);
    virtual TimelineData* _parseTimeline(const Value& rawData, const char* framesKey, TimelineType type,
                                         bool addIntOffset, bool addFloatOffset, unsigned frameValueCount,
                                         FrameParser frameParser);
    virtual void _parseBoneTimeline(const Value& rawData);
    virtual void _parseSlotTimeline(const Value& rawData);
    virtual unsigned _parseFrame(const Value& rawData, int frameStart, int frameCount);
    virtual unsigned _parseTweenFrame(const Value& rawData, int frameStart, int frameCount);
    virtual unsigned _parseActionFrame(const ActionFrame& frame, int frameStart, int frameCount);
    virtual unsigned _parseZOrderFrame(const Value& rawData, int frameStart, int frameCount);
    virtual unsigned _parseBoneAllFrame(const Value& rawData, int frameStart, int frameCount);
    virtual unsigned _parseBoneTranslateFrame(const Value& rawData, int frameStart, int frameCount);
    virtual unsigned _parseBoneRotateFrame(const Value& rawData, int frameStart, int frameCount);
    virtual unsigned _parseBoneScaleFrame(const Value& rawData, int frameStart, int frameCount);
    virtual unsigned _parseSlotDisplayFrame(const Value& rawData, int frameStart, int frameCount);
    virtual unsigned _parseSlotColorFrame(const Value& rawData, int frameStart, int frameCount);
    virtual unsigned _parseSlotFFDFrame(const Value& rawData, int frameStart, int frameCount);
    virtual unsigned _parseIKConstraintFrame(const Value& rawData, int frameStart, int frameCount);
    virtual const std::vector<ActionData*>& _parseActionData(const Value& rawData, ActionType type,
                                                             const BoneData* bone, const SlotData* slot);
    virtual void _parseTransform(const Value& rawData, Transform& transform, float scale);
    virtual void _parseColorTransform(const Value& rawData, ColorTransform& color);
    virtual void _parseArray(const Value& rawData);
    virtual DragonBonesData* _parseDragonBonesData(const Value& rawData, float scale);
    virtual void _parseTextureAtlasData(const Value& rawData, TextureAtlasData& textureAtlasData, float scale);

    unsigned _parseCacheActionFrame(const ActionFrame& frame);
    void _parseActionDataInFrame(const Value& rawData, int frameStart, const BoneData* bone, const SlotData* slot);
    void _mergeActionFrame(const Value& rawData, int frameStart, ActionType type, const BoneData* bone,
                           const SlotData* slot);
    void _samplingEasingCurve(const std::vector<float>& curve, std::vector<float>& samples) const;
    float _unwrapRotation(float rotation, int frameStart, int clockwise);
    // Builds the frame index table of a timeline and the offsets of its key frames.
    void _buildFrameIndices(TimelineData& timeline, unsigned keyFrameCount,
                            const std::vector<int>& frameStarts, const std::vector<int>& frameCounts);
    // Marks the parse as failed: the file is rejected with this message.
    void _fail(const char* message);
    // Room for one more frame index table of `count` entries in the current file: its offset,
    // or -1 with the parse failed when the file's tables would pass MAX_FRAME_INDICES.
    int _addFrameIndices(unsigned count);
    // False, with the parse failed, once a value array outgrows MAX_ARRAY_LENGTH.
    bool _checkArrayLengths();
    void _resetArmatureState();

    std::vector<BoneData*> _rawBones;
    DragonBonesData* _data = nullptr;
    ArmatureData* _armature = nullptr;
    BoneData* _bone = nullptr;
    SlotData* _slot = nullptr;
    SkinData* _skin = nullptr;
    MeshDisplayData* _mesh = nullptr;
    AnimationData* _animation = nullptr;
    TimelineData* _timeline = nullptr;
    bool _failed = false;
    // A block the caller lent to the file being read; a rejected file must not release it.
    const char* _borrowedBlock = nullptr;

    rapidjson::Document _rawTextureAtlases;
    unsigned _rawTextureAtlasIndex = 0;

    int _defaultColorOffset = -1;
    int _prevClockwise = 0;
    float _prevRotation = 0.0f;
    Matrix _helpMatrixA;
    Matrix _helpMatrixB;
    Transform _helpTransform;
    ColorTransform _helpColorTransform;
    Point _helpPoint;
    std::vector<float> _helpArray;

    std::vector<std::int16_t> _intArray;
    std::vector<float> _floatArray;
    std::vector<std::int16_t> _frameIntArray;
    std::vector<float> _frameFloatArray;
    std::vector<std::int16_t> _frameArray;
    std::vector<std::uint16_t> _timelineArray;

    struct SharedMesh {
        MeshDisplayData* mesh;
        std::string share;
        std::string skin;
    };
    std::vector<SharedMesh> _cacheRawMeshes;
    std::vector<ActionFrame> _actionFrames;
    std::map<std::string, std::vector<float>> _weightSlotPose;
    std::map<std::string, std::vector<float>> _weightBonePoses;
    std::map<std::string, std::vector<BoneData*>> _cacheBones;
    std::map<std::string, std::vector<ActionData*>> _slotChildActions;
    std::vector<ActionData*> _actionsResult;
};

} // namespace dragonBones
