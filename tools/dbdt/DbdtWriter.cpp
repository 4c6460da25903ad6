// The "DBDT" writer: reads the JSON with the runtime's own reader, then stores its arrays with
// the header that points into them.
#include "DbdtWriter.h"

#include "editor-support/dragonbones/DragonBonesHeaders.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace dbdt {

using namespace dragonBones;
using rapidjson::Value;

namespace {

// Copies a parser array into a vector the writer owns, so it can be changed here and still be used
// after the parsed data is released. A null pointer gives an empty vector whatever the length
// says.
template <typename T>
std::vector<T> copyArray(const T* data, unsigned length)
{
    return data != nullptr ? std::vector<T>(data, data + length) : std::vector<T>();
}

// Adds the elements as raw bytes in the byte order of the machine running the tool, with no
// conversion. An empty vector adds nothing.
template <typename T>
void append(std::string& out, const std::vector<T>& values)
{
    out.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

// Flattens each name's timelines into one array of alternating type and offset, keeping their
// order. Two timelines with types 11 and 12 at offsets 0 and 5 become [11, 0, 12, 5]. Names are
// copied with the document's allocator, so the result does not depend on the map's strings.
Value timelineMap(const std::map<std::string, std::vector<TimelineData*>>& timelines, rapidjson::Document::AllocatorType& a)
{
    Value map(rapidjson::kObjectType);
    for (const auto& pair : timelines) {
        Value list(rapidjson::kArrayType);
        for (const auto* timeline : pair.second) {
            list.PushBack(static_cast<int>(timeline->type), a);
            list.PushBack(timeline->offset, a);
        }
        map.AddMember(Value(pair.first.c_str(), a), list, a);
    }
    return map;
}

} // namespace

// Parses the same text twice: the runtime's reader supplies the value arrays and the offsets into
// them, while the rapidjson document is edited into the header. The two are matched by armature,
// skin, slot, display and animation names. The result is a 12-byte prefix, the padded header and
// then the six arrays.
std::string writeDbdt(const std::string& json)
{
    JSONDataParser parser;
    auto* data = parser.parseDragonBonesData(json.c_str(), 1.0f);
    // The empty string is the only failure signal, and callers test for it; a successful result
    // holds at least the prefix.
    if (data == nullptr) return std::string();
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    auto& a = doc.GetAllocator();

    auto intArray = copyArray(data->intArray, data->intArrayLength);
    const auto floatArray = copyArray(data->floatArray, data->floatArrayLength);
    const auto frameIntArray = copyArray(data->frameIntArray, data->frameIntArrayLength);
    const auto frameFloatArray = copyArray(data->frameFloatArray, data->frameFloatArrayLength);
    const auto frameArray = copyArray(data->frameArray, data->frameArrayLength);
    const auto timelineArray = copyArray(data->timelineArray, data->timelineArrayLength);

    if (doc.HasMember("armature")) {
        for (auto& rawArmature : doc["armature"].GetArray()) {
            auto* armature = data->getArmature(rawArmature.HasMember("name") ? rawArmature["name"].GetString() : "");
            // An armature the reader does not know by this name keeps its JSON unchanged.
            if (armature == nullptr) continue;
            std::vector<std::string> rawBones;
            if (rawArmature.HasMember("bone")) {
                // Keeps the bones in JSON order, with an empty entry for an unnamed one, because
                // the weight records below store positions in this list.
                for (auto& bone : rawArmature["bone"].GetArray()) rawBones.push_back(bone.HasMember("name") ? bone["name"].GetString() : "");
            }
            // Meshes point at their records; weight records carry their bone count and raw bone indices.
            if (rawArmature.HasMember("skin")) {
                for (auto& skin : rawArmature["skin"].GetArray()) {
                    const std::string skinName = skin.HasMember("name") ? skin["name"].GetString() : "default";
                    if (!skin.HasMember("slot")) continue;
                    for (auto& slot : skin["slot"].GetArray()) {
                        const std::string slotName = slot.HasMember("name") ? slot["name"].GetString() : "";
                        if (!slot.HasMember("display")) continue;
                        for (auto& display : slot["display"].GetArray()) {
                            // Only displays with an explicit mesh type and no "share" member get
                            // an offset; the others stay as they were.
                            if (!display.IsObject() || !display.HasMember("type") || std::string(display["type"].GetString()) != "mesh" ||
                                display.HasMember("share")) {
                                continue;
                            }
                            auto* mesh = armature->getMesh(skinName, slotName, display["name"].GetString());
                            if (mesh == nullptr) continue;
                            const unsigned offset = mesh->vertices.offset;
                            // This offset counts elements of intArray, not bytes, and is the start
                            // of the mesh's record.
                            display.AddMember("offset", offset, a);
                            const auto* weight = mesh->vertices.weight;
                            // The mesh record holds the index of its weight record in the same
                            // array, or -1 when the mesh has no weights.
                            intArray[offset + MeshWeightOffset] = weight != nullptr ? static_cast<std::int16_t>(weight->offset) : -1;
                            if (weight == nullptr) continue;
                            intArray[weight->offset + WeigthBoneCount] = static_cast<std::int16_t>(weight->bones.size());
                            for (std::size_t k = 0; k < weight->bones.size(); ++k) {
                                const auto it = std::find(rawBones.begin(), rawBones.end(), weight->bones[k]->name);
                                // Stores the bone's position in the JSON list, found by name. With
                                // raw bones root, arm, hand and a weight using hand then arm, the
                                // entries become 2 and 1.
                                intArray[weight->offset + WeigthBoneIndices + k] = static_cast<std::int16_t>(it - rawBones.begin());
                            }
                        }
                    }
                }
            }
            // Animations become their offsets and timeline indices.
            if (rawArmature.HasMember("animation")) {
                for (auto& rawAnimation : rawArmature["animation"].GetArray()) {
                    std::string name = rawAnimation.HasMember("name") ? rawAnimation["name"].GetString() : "default";
                    // An empty name is looked up as "default", the same as a missing one, though
                    // the name copied into the header stays as written.
                    if (name.empty()) name = "default";
                    auto* animation = armature->getAnimation(name);
                    if (animation == nullptr) continue;
                    Value replaced(rapidjson::kObjectType);
                    // Only these members survive from the raw animation; everything else in it is
                    // dropped, as the offsets added below lead to the values. They are deep copies
                    // because the raw animation is overwritten at the end of the loop.
                    for (const char* key : {"name", "duration", "playTimes", "fadeInTime", "scale"}) {
                        if (rawAnimation.HasMember(key)) replaced.AddMember(Value(key, a), Value(rawAnimation[key], a), a);
                    }
                    Value offsets(rapidjson::kArrayType);
                    // The order is fixed: frame ints, frame floats, then frames.
                    offsets.PushBack(animation->frameIntOffset, a).PushBack(animation->frameFloatOffset, a).PushBack(animation->frameOffset, a);
                    replaced.AddMember("offset", offsets, a);
                    // The member is left out when there is no such timeline, since 0 can be a real
                    // offset.
                    if (animation->actionTimeline != nullptr) replaced.AddMember("action", animation->actionTimeline->offset, a);
                    if (animation->zOrderTimeline != nullptr) replaced.AddMember("zOrder", animation->zOrderTimeline->offset, a);
                    replaced.AddMember("bone", timelineMap(animation->boneTimelines, a), a);
                    replaced.AddMember("slot", timelineMap(animation->slotTimelines, a), a);
                    replaced.AddMember("constraint", timelineMap(animation->constraintTimelines, a), a);
                    // Assignment in rapidjson moves the value, so the array element is replaced in
                    // place and "replaced" is left null.
                    rawAnimation = replaced;
                }
            }
            // The frame actions the animations raised are listed with the armature's own.
            Value actions(rapidjson::kArrayType);
            for (const auto* action : armature->actions) {
                Value rawAction(rapidjson::kObjectType);
                rawAction.AddMember("type", static_cast<int>(action->type), a);
                rawAction.AddMember("name", Value(action->name.c_str(), a), a);
                if (action->bone != nullptr) rawAction.AddMember("bone", Value(action->bone->name.c_str(), a), a);
                if (action->slot != nullptr) rawAction.AddMember("slot", Value(action->slot->name.c_str(), a), a);
                if (action->data != nullptr) {
                    Value ints(rapidjson::kArrayType), floats(rapidjson::kArrayType), strings(rapidjson::kArrayType);
                    for (int v : action->data->ints) ints.PushBack(v, a);
                    for (float v : action->data->floats) floats.PushBack(v, a);
                    for (const auto& v : action->data->strings) strings.PushBack(Value(v.c_str(), a), a);
                    rawAction.AddMember("ints", ints, a).AddMember("floats", floats, a).AddMember("strings", strings, a);
                }
                actions.PushBack(rawAction, a);
            }
            // AddMember does not check for an existing key, so without this removal the armature
            // would hold two "actions" members.
            if (rawArmature.HasMember("actions")) rawArmature.RemoveMember("actions");
            rawArmature.AddMember("actions", actions, a);
        }
    }

    Value offsets(rapidjson::kArrayType);
    unsigned position = 0;
    // Records a start and a length in bytes for each array, counted from the end of the padded
    // header. Six ints and two floats begin the list as 0, 12, 12, 8, and the next array starts at
    // 20. The order here must match the append calls at the end, and the factors must match the
    // element sizes.
    for (const unsigned bytes : {static_cast<unsigned>(intArray.size() * 2), static_cast<unsigned>(floatArray.size() * 4),
                                 static_cast<unsigned>(frameIntArray.size() * 2), static_cast<unsigned>(frameFloatArray.size() * 4),
                                 static_cast<unsigned>(frameArray.size() * 2), static_cast<unsigned>(timelineArray.size() * 2)}) {
        offsets.PushBack(position, a).PushBack(bytes, a);
        position += bytes;
    }
    doc.AddMember("offset", offsets, a);
    // Nothing may read the parsed data after this; the arrays and names needed later have already
    // been copied.
    data->returnToPool();

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    std::string header(buffer.GetString(), buffer.GetSize());
    // The arrays are read in place: the area after the header starts 4-byte aligned.
    while ((12 + header.size()) % 4 != 0) header.push_back(' ');

    std::string out("DBDT", 4);
    // The length is taken after padding, so the arrays start at 12 plus this value. A 101-byte
    // header gets three spaces, is stored as 104, and puts the arrays at byte 116.
    const std::uint32_t version = 0, headerLength = static_cast<std::uint32_t>(header.size());
    out.append(reinterpret_cast<const char*>(&version), 4);
    out.append(reinterpret_cast<const char*>(&headerLength), 4);
    out += header;
    append(out, intArray);
    append(out, floatArray);
    append(out, frameIntArray);
    append(out, frameFloatArray);
    append(out, frameArray);
    append(out, timelineArray);
    return out;
}

} // namespace dbdt
