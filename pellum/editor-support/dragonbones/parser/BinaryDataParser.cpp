// The binary reader: header, arrays in place, meshes and animations from their stored records.
#include "BinaryDataParser.h"

#include "../model/AnimationData.h"
#include "../model/ArmatureData.h"
#include "../model/DisplayData.h"

#include "base/PMLog.h"

#include <cstring>

namespace dragonBones {

// Turns a binary block into the DragonBones data model. The overload without a length logs and
// returns null, since it has no bounds to check against; the other reads a JSON header and hands
// it to _parseDragonBonesData while members hold the block. _parseArray sets up six typed views
// into the bytes after the header. The mesh, animation and timeline methods follow offsets from
// the JSON into those views, so the views have to be in place first.
DragonBonesData* BinaryDataParser::parseDragonBonesData(const char* rawData, float scale)
{
    pellum2d::log("BinaryDataParser: binary data needs its length");
    return nullptr;
}

DragonBonesData* BinaryDataParser::parseDragonBonesData(const char* rawData, std::size_t length, float scale)
{
    // The length test comes before memcmp so that a short block is never read past its end. Twelve
    // bytes cover the signature and the header length stored at byte 8.
    if (rawData == nullptr || length < 12 || std::memcmp(rawData, "DBDT", 4) != 0) return nullptr;
    std::uint32_t headerLength = 0;
    std::memcpy(&headerLength, rawData + 8, 4);
    // Subtracting from length, already known to be at least 12, cannot wrap as adding to
    // headerLength could. A 100-byte block allows a header of up to 88 bytes.
    if (headerLength > length - 12) {
        pellum2d::log("DragonBones binary data rejected: its header runs past the data");
        return nullptr;
    }
    rapidjson::Document document;
    document.Parse(rawData + 12, headerLength);
    // A header that does not parse is replaced by an empty object, so the lookups that follow find
    // no members.
    if (document.HasParseError()) document.SetObject();

    // Set before _parseDragonBonesData runs, because _parseArray measures and slices the block
    // through these members.
    _binary = rawData;
    _binaryLength = length;
    _binaryOffset = 12 + headerLength;
    _borrowedBlock = rawData;
    auto* data = _parseDragonBonesData(document, scale);
    // Whatever happened, a rejected file must not release the caller's block.
    _binary = nullptr;
    _binaryLength = 0;
    _binaryOffset = 0;
    _borrowedBlock = nullptr;
    return data;
}

void BinaryDataParser::_parseArray(const Value& rawData)
{
    // Clearing first means a failed return below leaves null views with zero lengths, and the
    // index checks in the mesh code then refuse to read.
    _intArrayBuffer = nullptr;
    _floatArrayBuffer = nullptr;
    _frameIntArrayBuffer = nullptr;
    _frameFloatArrayBuffer = nullptr;
    _frameArrayBuffer = nullptr;
    _timelineArrayBuffer = nullptr;
    _intLength = _floatLength = _frameIntLength = _frameFloatLength = _frameLength = _timelineLength = 0;

    const auto* offsets = _getArray(rawData, OFFSET);
    // Twelve numbers are six pairs of byte offset and byte length, in the order the views are
    // assigned further down.
    if (offsets == nullptr || offsets->Size() < 12) {
        _fail("its header has no array offsets");
        return;
    }
    // Array offsets count from the end of the JSON header, not from the start of the block.
    const std::size_t areaSize = _binaryLength - _binaryOffset;
    const char* area = _binary + _binaryOffset;
    const std::size_t elementSizes[6] = {2, 4, 2, 4, 2, 2};
    const void* views[6] = {};
    unsigned counts[6] = {};
    for (int i = 0; i < 6; ++i) {
        const auto& rawOffset = (*offsets)[i * 2];
        const auto& rawLength = (*offsets)[i * 2 + 1];
        if (!rawOffset.IsUint() || !rawLength.IsUint()) {
            _fail("an array offset is not a number");
            return;
        }
        const std::size_t byteOffset = rawOffset.GetUint();
        const std::size_t byteLength = rawLength.GetUint();
        // Written as a subtraction so the sum cannot overflow. In an area of 100 bytes, offset 90
        // with length 20 fails because 20 exceeds the 10 left.
        if (byteOffset > areaSize || byteLength > areaSize - byteOffset) {
            _fail("an array lies outside the data");
            return;
        }
        const char* view = area + byteOffset;
        // The real address is tested, since the view is read through a typed pointer. If the block
        // starts on a multiple of 4 and the header is 10 bytes, the area begins at byte 22, and a
        // float array at offset 0 is refused.
        if (reinterpret_cast<std::uintptr_t>(view) % elementSizes[i] != 0) {
            _fail("an array is not aligned to its elements");
            return;
        }
        views[i] = view;
        // Lengths turn from bytes into elements here, rounding down: 10 bytes of floats count as
        // 2.
        counts[i] = static_cast<unsigned>(byteLength / elementSizes[i]);
    }
    // The views are published after all six have passed, so a bad last array does not leave the
    // earlier ones set.
    _intArrayBuffer = static_cast<const std::int16_t*>(views[0]);
    _floatArrayBuffer = static_cast<const float*>(views[1]);
    _frameIntArrayBuffer = static_cast<const std::int16_t*>(views[2]);
    _frameFloatArrayBuffer = static_cast<const float*>(views[3]);
    _frameArrayBuffer = static_cast<const std::int16_t*>(views[4]);
    _timelineArrayBuffer = static_cast<const std::uint16_t*>(views[5]);
    _intLength = counts[0];
    _floatLength = counts[1];
    _frameIntLength = counts[2];
    _frameFloatLength = counts[3];
    _frameLength = counts[4];
    _timelineLength = counts[5];

    // The data points into the block itself rather than into copies, so the block must outlive
    // reads through these pointers.
    _data->arrayBlock = _binary;
    _data->arrayBlockSize = _binaryLength;
    _data->intArray = _intArrayBuffer;
    _data->floatArray = _floatArrayBuffer;
    _data->frameIntArray = _frameIntArrayBuffer;
    _data->frameFloatArray = _frameFloatArrayBuffer;
    _data->frameArray = _frameArrayBuffer;
    _data->timelineArray = _timelineArrayBuffer;
    _data->intArrayLength = _intLength;
    _data->floatArrayLength = _floatLength;
    _data->frameIntArrayLength = _frameIntLength;
    _data->frameFloatArrayLength = _frameFloatLength;
    _data->frameArrayLength = _frameLength;
    _data->timelineArrayLength = _timelineLength;
}

void BinaryDataParser::_parseMesh(const Value& rawData, MeshDisplayData& mesh)
{
    _parseVertices(rawData, mesh.vertices);
}

// Checks the vertex record, then its optional weight record. The weight is attached at the very
// end, so a failure on the way leaves vertices.weight as it was.
void BinaryDataParser::_parseVertices(const Value& rawData, VerticesData& vertices)
{
    const int offset = _getInt(rawData, OFFSET, -1);
    // Out-of-range reads give -1, so one test for a negative count catches both a bad index and a
    // bad stored value.
    const auto intAt = [this](long index) -> int {
        return index >= 0 && static_cast<unsigned long>(index) < _intLength ? _intArrayBuffer[index] : -1;
    };
    if (offset < 0 || static_cast<unsigned>(offset) + MeshVertexIndices > _intLength) {
        _fail("a mesh record lies outside its array");
        return;
    }
    vertices.offset = static_cast<unsigned>(offset);
    const int vertexCount = intAt(offset + MeshVertexCount);
    const int triangleCount = intAt(offset + MeshTriangleCount);
    // Stored as a signed 16-bit value but meant as unsigned, which doubles the reach: a stored
    // -25536 becomes offset 40000.
    const unsigned floatOffset = static_cast<std::uint16_t>(_intArrayBuffer[offset + MeshFloatOffset]);
    // Each triangle takes three indices and each vertex four floats, so 4 vertices and 2 triangles
    // need 16 floats and 6 indices.
    if (vertexCount < 0 || triangleCount < 0 ||
        static_cast<unsigned long>(offset) + MeshVertexIndices + triangleCount * 3ul > _intLength ||
        floatOffset + vertexCount * 4ul > _floatLength) {
        _fail("a mesh's vertices lie outside their arrays");
        return;
    }
    for (int i = 0; i < triangleCount * 3; ++i) {
        const int index = _intArrayBuffer[offset + MeshVertexIndices + i];
        if (index < 0 || index >= vertexCount) {
            _fail("a mesh triangle names a vertex the mesh lacks");
            return;
        }
    }
    const int weightOffset = intAt(offset + MeshWeightOffset);
    // A negative weight offset marks a mesh without weights, which is not an error.
    if (weightOffset < 0) return;

    const int boneCount = intAt(weightOffset + WeigthBoneCount);
    if (boneCount < 0 || static_cast<unsigned long>(weightOffset) + WeigthBoneIndices + boneCount > _intLength) {
        _fail("a weight record lies outside its array");
        return;
    }
    // Borrowed from the pool, so each failing exit from here on has to return it.
    auto* weight = BaseObject::borrowObject<WeightData>();
    if (weight == nullptr) return;
    weight->offset = static_cast<unsigned>(weightOffset);
    for (int i = 0; i < boneCount; ++i) {
        // These indices select from _rawBones, which must therefore be filled before a weighted
        // mesh is parsed.
        const int rawBoneIndex = _intArrayBuffer[weightOffset + WeigthBoneIndices + i];
        if (rawBoneIndex < 0 || static_cast<std::size_t>(rawBoneIndex) >= _rawBones.size()) {
            weight->returnToPool();
            _fail("a weight names a bone the armature lacks");
            return;
        }
        weight->addBone(_rawBones[rawBoneIndex]);
    }
    // After the bone list comes one run per vertex: a bone count, then that many indices. For two
    // vertices stored as 2, 0, 1, 1, 0, position advances by 3 and then by 2, and count ends at 3.
    long position = weightOffset + WeigthBoneIndices + boneCount;
    unsigned count = 0;
    for (int i = 0; i < vertexCount; ++i) {
        const int vertexBoneCount = intAt(position);
        if (vertexBoneCount < 0 || position + 1 + vertexBoneCount > static_cast<long>(_intLength)) {
            weight->returnToPool();
            _fail("a weight record runs past its array");
            return;
        }
        for (int j = 0; j < vertexBoneCount; ++j) {
            // Unlike the indices above, these point into the weight's own bone list, hence the
            // limit of boneCount.
            const int index = _intArrayBuffer[position + 1 + j];
            if (index < 0 || index >= boneCount) {
                weight->returnToPool();
                _fail("a weight names a bone outside its bone list");
                return;
            }
        }
        count += static_cast<unsigned>(vertexBoneCount);
        position += vertexBoneCount + 1;
    }
    const unsigned weightFloatOffset = static_cast<std::uint16_t>(_intArrayBuffer[weightOffset + WeigthFloatOffset]);
    // Three floats belong to each vertex-bone pair, so a count of 3 needs 9.
    if (weightFloatOffset + count * 3ul > _floatLength) {
        weight->returnToPool();
        _fail("a weight's values lie outside their array");
        return;
    }
    weight->count = count;
    vertices.weight = weight;
}

AnimationData* BinaryDataParser::_parseAnimation(const Value& rawData)
{
    const int duration = _getInt(rawData, DURATION, 1);
    // Frame positions are read from a signed 16-bit array, whose largest value is 0x7FFF.
    if (duration > 0x7FFF) {
        _fail("an animation is longer than its frame positions can count");
        return nullptr;
    }
    auto* animation = _borrowAnimationHeader(rawData, duration);
    if (animation == nullptr) return nullptr;
    const auto* offsets = _getArray(rawData, OFFSET);
    if (offsets == nullptr || offsets->Size() < 3 || !(*offsets)[0].IsUint() || !(*offsets)[1].IsUint() ||
        !(*offsets)[2].IsUint()) {
        animation->returnToPool();
        _fail("an animation has no array offsets");
        return nullptr;
    }
    animation->frameIntOffset = (*offsets)[0].GetUint();
    animation->frameFloatOffset = (*offsets)[1].GetUint();
    animation->frameOffset = (*offsets)[2].GetUint();
    // An offset equal to its array's length is accepted; framePosition still tests each index
    // before reading the frame array.
    if (animation->frameIntOffset > _frameIntLength || animation->frameFloatOffset > _frameFloatLength ||
        animation->frameOffset > _frameLength) {
        animation->returnToPool();
        _fail("an animation starts outside its arrays");
        return nullptr;
    }
    // _parseBinaryTimeline takes the frame offset and frame count from _animation, so both must be
    // set before the first timeline and the pointer cleared after the last.
    _animation = animation;

    const auto timelineIndex = [&](const char* key, int& index) {
        const auto it = rawData.FindMember(key);
        if (it == rawData.MemberEnd() || !it->value.IsUint()) return false;
        index = static_cast<int>(it->value.GetUint());
        return true;
    };
    int index = 0;
    if (timelineIndex(ACTION, index)) animation->actionTimeline = _parseBinaryTimeline(TimelineType::Action, index);
    if (timelineIndex(Z_ORDER, index)) animation->zOrderTimeline = _parseBinaryTimeline(TimelineType::ZOrder, index);

    // Walks one JSON group of named timeline lists: find turns a name into its target in the
    // armature, and add attaches the result. Unknown names are skipped, and the armature must
    // already hold its bones, slots and constraints.
    const auto eachTimeline = [&](const char* key, auto find, auto add) {
        const auto* group = _getObject(rawData, key);
        if (group == nullptr) return;
        for (const auto& member : group->GetObject()) {
            const std::string name(member.name.GetString(), member.name.GetStringLength());
            auto* target = find(name);
            if (target == nullptr || !member.value.IsArray()) continue;
            const auto& pairs = member.value;
            // Entries are pairs of timeline type and offset. Four numbers give two timelines, and
            // an unpaired fifth is ignored.
            for (rapidjson::SizeType i = 0; i + 1 < pairs.Size(); i += 2) {
                if (!pairs[i].IsInt() || !pairs[i + 1].IsUint()) continue;
                auto* timeline = _parseBinaryTimeline(static_cast<TimelineType>(pairs[i].GetInt()), pairs[i + 1].GetUint());
                if (timeline != nullptr) add(target, timeline);
            }
        }
    };
    eachTimeline(BONE, [&](const std::string& n) { return _armature->getBone(n); },
                 [&](BoneData* b, TimelineData* t) { animation->addBoneTimeline(b, t); });
    eachTimeline(SLOT, [&](const std::string& n) { return _armature->getSlot(n); },
                 [&](SlotData* s, TimelineData* t) { animation->addSlotTimeline(s, t); });
    eachTimeline(CONSTRAINT, [&](const std::string& n) { return _armature->getConstraint(n); },
                 [&](ConstraintData* c, TimelineData* t) { animation->addConstraintTimeline(c, t); });

    _animation = nullptr;
    return animation;
}

// Fills the caller's timelineData if given, otherwise one from the pool. With two or more key
// frames it also builds a table that maps each frame to its key.
TimelineData* BinaryDataParser::_parseBinaryTimeline(TimelineType type, unsigned offset, TimelineData* timelineData)
{
    if (offset + TimelineFrameOffset > _timelineLength) {
        _fail("a timeline record lies outside its array");
        return nullptr;
    }
    const unsigned keyFrameCount = _timelineArrayBuffer[offset + TimelineKeyFrameCount];
    if (offset + TimelineFrameOffset + keyFrameCount > _timelineLength) {
        _fail("a timeline's key frames lie outside its array");
        return nullptr;
    }
    // A key's stored offset is relative to the animation's frameOffset, and the value found there
    // is the frame on which the key starts.
    const auto framePosition = [&](unsigned k) -> int {
        const unsigned frameIndex = _animation->frameOffset + _timelineArrayBuffer[offset + TimelineFrameOffset + k];
        return frameIndex < _frameLength ? _frameArrayBuffer[frameIndex] : -1;
    };
    // Testing all keys before borrowing means no cleanup here, and lets the table loop below use
    // the positions directly.
    for (unsigned k = 0; k < keyFrameCount; ++k) {
        if (framePosition(k) < 0) {
            _fail("a key frame lies outside the frame array");
            return nullptr;
        }
    }
    auto* timeline = timelineData != nullptr ? timelineData : BaseObject::borrowObject<TimelineData>();
    if (timeline == nullptr) return nullptr;
    timeline->type = type;
    timeline->offset = offset;
    _timeline = timeline;
    // With at most one key there is nothing to look up, and -1 records that no table exists.
    if (keyFrameCount <= 1) {
        timeline->frameIndicesOffset = -1;
    } else if ((timeline->frameIndicesOffset = _addFrameIndices(_animation->frameCount + 1)) < 0) {
        // A timeline passed in still belongs to the caller, so just the one borrowed here goes
        // back.
        if (timelineData == nullptr) timeline->returnToPool();
        _timeline = nullptr;
        return nullptr;
    } else {
        auto& frameIndices = _data->frameIndices;
        // One extra entry lets the final frame, frameCount itself, be looked up too.
        const unsigned totalFrameCount = _animation->frameCount + 1;
        int frameStart = 0, frameCount = 0;
        unsigned iK = 0;
        for (unsigned i = 0; i < totalFrameCount; ++i) {
            // Moves to the next key once the current span ends. With 10 frames and keys at 0 and
            // 4, entries 0 to 3 hold 0 and entries 4 to 10 hold 1; at frame 10 the span has ended,
            // but the iK test keeps the last key.
            if (frameStart + frameCount <= static_cast<int>(i) && iK < keyFrameCount) {
                frameStart = framePosition(iK);
                // The last key has no successor, so its span runs to the end of the animation.
                frameCount = iK == keyFrameCount - 1 ? static_cast<int>(_animation->frameCount) - frameStart
                                                     : framePosition(iK + 1) - frameStart;
                ++iK;
            }
            // iK has already moved past the current key, hence the minus one.
            frameIndices[timeline->frameIndicesOffset + i] = iK - 1;
        }
    }
    _timeline = nullptr;
    return timeline;
}

} // namespace dragonBones
