// Reads DragonBones data in binary form ("DBDT"): a JSON header for the structure and the six
// value arrays used in place. Every count and offset is checked against the block.
#pragma once

#include "JSONDataParser.h"

namespace dragonBones {

class BinaryDataParser : public JSONDataParser {
public:
    // Without a length the block cannot be bounded: refused.
    DragonBonesData* parseDragonBonesData(const char* rawData, float scale = 1.0f) override;
    // On success with armatures the block (allocated with new[]) passes to the returned data;
    // otherwise it stays the caller's.
    DragonBonesData* parseDragonBonesData(const char* rawData, std::size_t length, float scale) override;

protected:
    void _parseMesh(const Value& rawData, MeshDisplayData& mesh) override;
    AnimationData* _parseAnimation(const Value& rawData) override;
    void _parseArray(const Value& rawData) override;

    TimelineData* _parseBinaryTimeline(TimelineType type, unsigned offset, TimelineData* timelineData = nullptr);
    void _parseVertices(const Value& rawData, VerticesData& vertices);

private:
    const char* _binary = nullptr;
    std::size_t _binaryLength = 0;
    std::size_t _binaryOffset = 0;
    const std::int16_t* _intArrayBuffer = nullptr;
    const float* _floatArrayBuffer = nullptr;
    const std::int16_t* _frameIntArrayBuffer = nullptr;
    const float* _frameFloatArrayBuffer = nullptr;
    const std::int16_t* _frameArrayBuffer = nullptr;
    const std::uint16_t* _timelineArrayBuffer = nullptr;
    unsigned _intLength = 0, _floatLength = 0, _frameIntLength = 0, _frameFloatLength = 0, _frameLength = 0,
             _timelineLength = 0;
};

} // namespace dragonBones
