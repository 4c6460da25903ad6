// The JSON reader: document, armature structure, displays, meshes, actions and texture atlases.
#include "JSONDataParser.h"

#include "../model/AnimationData.h"
#include "../model/ArmatureData.h"
#include "../model/DisplayData.h"

#include "base/PMLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

namespace dragonBones {

namespace {

// These wrappers turn the DataParser word lookups into plain functions from string to int, the one
// signature _getEnum accepts. Callers cast the int back to the enum they want.
int blendModeWord(const std::string& w) { return static_cast<int>(DataParser::_getBlendMode(w)); }
int armatureTypeWord(const std::string& w) { return static_cast<int>(DataParser::_getArmatureType(w)); }
int displayTypeWord(const std::string& w) { return static_cast<int>(DataParser::_getDisplayType(w)); }
int boundingBoxTypeWord(const std::string& w) { return static_cast<int>(DataParser::_getBoundingBoxType(w)); }
int actionTypeWord(const std::string& w) { return static_cast<int>(DataParser::_getActionType(w)); }

// A missing array, a short array and an entry that is not a number give the same default. Callers
// choose it to suit the data: 1 for the diagonal of a matrix, -1 for an index or a count, so that
// a gap is rejected later instead of being read as bone 0.
float numberAt(const rapidjson::Value& array, rapidjson::SizeType index, float defaultValue = 0.0f)
{
    if (!array.IsArray() || index >= array.Size() || !array[index].IsNumber()) return defaultValue;
    return static_cast<float>(array[index].GetDouble());
}

int intOf(const rapidjson::Value& value, int defaultValue)
{
    if (value.IsInt()) return value.GetInt();
    if (!value.IsNumber()) return defaultValue;
    // Integers outside 32 bits and fractions are cut to the nearest representable integer.
    const double number = value.GetDouble();
    // NaN fails both range comparisons below, and converting it to int is undefined behaviour, so
    // it has to be caught first.
    if (std::isnan(number)) return defaultValue;
    if (number >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (number <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(number);
}

// Copies the vector's bytes to block + offset and moves offset past them. A caller that needs the
// start of the copied run must take the pointer before the call. An empty vector may have a null
// data pointer, so memcpy is skipped and the offset stays where it was.
template <typename T>
void packArray(char* block, std::size_t& offset, const std::vector<T>& values)
{
    if (!values.empty()) std::memcpy(block + offset, values.data(), values.size() * sizeof(T));
    offset += values.size() * sizeof(T);
}

// Adds one zero to a vector of odd length. With 16-bit elements this makes the byte size a
// multiple of 4: three elements become four, so 6 bytes become 8.
template <typename T>
void padEven(std::vector<T>& values)
{
    if (values.size() % 2 != 0) values.push_back(0);
}

} // namespace

JSONDataParser::JSONDataParser() = default;
JSONDataParser::~JSONDataParser() = default;

// True even when the member's value is null or of an unexpected type; it tests presence alone. The
// IsObject test comes first because rapidjson requires an object for a member lookup.
bool JSONDataParser::_hasMember(const Value& rawData, const char* key)
{
    return rawData.IsObject() && rawData.HasMember(key);
}

// The fallback is a static value, so the returned reference stays valid after the call even when
// rawData is not an object.
const rapidjson::Value& JSONDataParser::_asObject(const Value& rawData)
{
    static const Value empty(rapidjson::kObjectType);
    return rawData.IsObject() ? rawData : empty;
}

// Strings are judged by an exact list of false words, so "0" and "false" are false while "no" or
// "False" are true. Numbers go through intOf first, which makes 0.5 false and 1.5 true. Null,
// arrays and objects give the default.
bool JSONDataParser::_getBoolean(const Value& rawData, const char* key, bool defaultValue)
{
    if (!rawData.IsObject()) return defaultValue;
    const auto it = rawData.FindMember(key);
    if (it == rawData.MemberEnd()) return defaultValue;
    const auto& value = it->value;
    if (value.IsBool()) return value.GetBool();
    if (value.IsString()) {
        const std::string text(value.GetString(), value.GetStringLength());
        return !(text.empty() || text == "0" || text == "NaN" || text == "false" || text == "null" ||
                 text == "undefined");
    }
    if (value.IsNumber()) return intOf(value, 0) != 0;
    return defaultValue;
}

// Numeric strings are not converted: "12" counts as a wrong type and gives the default, as it does
// in _getInt.
float JSONDataParser::_getNumber(const Value& rawData, const char* key, float defaultValue)
{
    if (!rawData.IsObject()) return defaultValue;
    const auto it = rawData.FindMember(key);
    if (it == rawData.MemberEnd() || !it->value.IsNumber()) return defaultValue;
    return static_cast<float>(it->value.GetDouble());
}

int JSONDataParser::_getInt(const Value& rawData, const char* key, int defaultValue)
{
    if (!rawData.IsObject()) return defaultValue;
    const auto it = rawData.FindMember(key);
    if (it == rawData.MemberEnd()) return defaultValue;
    return intOf(it->value, defaultValue);
}

// A numeric value is accepted as text, so a name or version written without quotes still works:
// 5.5 becomes "5.5" and 3.0 becomes "3". Booleans, null, arrays and objects give the default.
std::string JSONDataParser::_getString(const Value& rawData, const char* key, const std::string& defaultValue)
{
    if (!rawData.IsObject()) return defaultValue;
    const auto it = rawData.FindMember(key);
    if (it == rawData.MemberEnd()) return defaultValue;
    const auto& value = it->value;
    if (value.IsString()) return std::string(value.GetString(), value.GetStringLength());
    if (value.IsNumber()) {
        std::ostringstream stream;
        stream << (value.IsInt() ? static_cast<double>(value.GetInt()) : value.GetDouble());
        return stream.str();
    }
    return defaultValue;
}

// The pointer leads into the parsed document and lives no longer than it does. Null stands for a
// missing member as well as for one of another type, so callers need a single test.
const rapidjson::Value* JSONDataParser::_getArray(const Value& rawData, const char* key)
{
    if (!rawData.IsObject()) return nullptr;
    const auto it = rawData.FindMember(key);
    return it != rawData.MemberEnd() && it->value.IsArray() ? &it->value : nullptr;
}

const rapidjson::Value* JSONDataParser::_getObject(const Value& rawData, const char* key)
{
    if (!rawData.IsObject()) return nullptr;
    const auto it = rawData.FindMember(key);
    return it != rawData.MemberEnd() && it->value.IsObject() ? &it->value : nullptr;
}

// A string goes to the word lookup, and whatever that returns is used; the default covers a
// missing member or a value that is neither text nor number. Numbers are not checked against the
// enum's range, which is why the switches in _parseDisplay and _parseBoundingBox need their
// default branches.
int JSONDataParser::_getEnum(const Value& rawData, const char* key, int defaultValue, int (*words)(const std::string&))
{
    if (!rawData.IsObject()) return defaultValue;
    const auto it = rawData.FindMember(key);
    if (it == rawData.MemberEnd()) return defaultValue;
    if (it->value.IsString()) return words(std::string(it->value.GetString(), it->value.GetStringLength()));
    return intOf(it->value, defaultValue);
}

// Marks the document as rejected but does not unwind anything. The loops over armatures and
// animations test _failed and stop, and _parseDragonBonesData then discards the result. The first
// reason is logged; later ones in the same document are dropped, since they may be mere
// consequences.
void JSONDataParser::_fail(const char* message)
{
    if (!_failed) pellum2d::log("DragonBones data rejected: %s", message);
    _failed = true;
}

// Reserves count zeroed entries at the end of the document's shared index table and returns where
// they start, or -1 after marking the document as failed. _data must be set, so this works only
// while a document is being parsed.
int JSONDataParser::_addFrameIndices(unsigned count)
{
    auto& frameIndices = _data->frameIndices;
    // Comparing count with the room that is left, instead of adding it to the size, keeps a huge
    // count from wrapping around and passing the test.
    if (count > MAX_FRAME_INDICES - frameIndices.size()) {
        _fail("its frame index tables would take more than 8,388,608 entries");
        return -1;
    }
    const auto offset = static_cast<int>(frameIndices.size());
    frameIndices.resize(frameIndices.size() + count, 0);
    return offset;
}

// Runs once, after the armatures are parsed and the arrays padded. Until then offsets are narrowed
// to 16 bits without a test, as _parseMesh does with vertexOffset, so a failure here has to reject
// the whole document and not just the last addition.
bool JSONDataParser::_checkArrayLengths()
{
    if (_intArray.size() > MAX_ARRAY_LENGTH || _floatArray.size() > MAX_ARRAY_LENGTH ||
        _frameIntArray.size() > MAX_ARRAY_LENGTH || _frameFloatArray.size() > MAX_ARRAY_LENGTH ||
        _frameArray.size() > MAX_ARRAY_LENGTH || _timelineArray.size() > MAX_ARRAY_LENGTH) {
        _fail("its value arrays outgrow 16-bit indices");
        return false;
    }
    return true;
}

// Measures the text with strlen, so it must end in a zero byte. Text held as pointer and length
// goes to the overload below.
DragonBonesData* JSONDataParser::parseDragonBonesData(const char* rawData, float scale)
{
    if (rawData == nullptr) return nullptr;
    return parseDragonBonesData(rawData, std::strlen(rawData), scale);
}

DragonBonesData* JSONDataParser::parseDragonBonesData(const char* rawData, std::size_t length, float scale)
{
    if (rawData == nullptr) return nullptr;
    rapidjson::Document document;
    document.Parse(rawData, length);
    // Malformed text is replaced by an empty object and then takes the same path as a document
    // that names no version.
    if (document.HasParseError()) document.SetObject();
    return _parseDragonBonesData(document, scale);
}

// Works in two ways. With text, it fills the atlas from that text, and malformed text still
// returns true with default values. With null, it serves the atlases embedded in the last parsed
// document, one per call: for two atlases the first two calls return true and the third returns
// false, because the list is dropped after its last entry.
bool JSONDataParser::parseTextureAtlasData(const char* rawData, TextureAtlasData* textureAtlasData, float scale)
{
    if (textureAtlasData == nullptr) {
        pellum2d::log("JSONDataParser::parseTextureAtlasData: no atlas to fill");
        return false;
    }
    if (rawData != nullptr) {
        rapidjson::Document document;
        document.Parse(rawData);
        if (document.HasParseError()) document.SetObject();
        _parseTextureAtlasData(document, *textureAtlasData, scale);
        return true;
    }
    if (!_rawTextureAtlases.IsArray() || _rawTextureAtlases.Empty()) return false;
    // The index is not reset when _parseDragonBonesData stores a new list, so after a longer list
    // it may lie past the end of the current one.
    if (_rawTextureAtlasIndex >= _rawTextureAtlases.Size()) _rawTextureAtlasIndex = 0;
    _parseTextureAtlasData(_rawTextureAtlases[_rawTextureAtlasIndex], *textureAtlasData, scale);
    ++_rawTextureAtlasIndex;
    if (_rawTextureAtlasIndex >= _rawTextureAtlases.Size()) {
        _rawTextureAtlasIndex = 0;
        _rawTextureAtlases.SetNull();
    }
    return true;
}

// Drops what belongs to one armature so the next starts clean; the raw bone numbering, for
// instance, begins again at 0. It runs at the end of _parseArmature and once more after the
// armature loop, where the containers may already be empty.
void JSONDataParser::_resetArmatureState()
{
    _rawBones.clear();
    _cacheRawMeshes.clear();
    _weightSlotPose.clear();
    _weightBonePoses.clear();
    _cacheBones.clear();
    // Actions still stored here were not claimed by an armature display, so the parser holds them
    // and must give them back. Claimed ones were erased from the map by _parseDisplay.
    for (auto& pair : _slotChildActions) {
        for (auto* action : pair.second) action->returnToPool();
    }
    _slotChildActions.clear();
    _actionFrames.clear();
    _armature = nullptr;
    _bone = nullptr;
    _slot = nullptr;
    _skin = nullptr;
    _mesh = nullptr;
    _animation = nullptr;
    _timeline = nullptr;
}

// Either the version or the compatible version must be in the supported list. The test comes
// before anything is borrowed, so a refusal needs no cleanup. _data is set only during the
// armature loop and the packing, and the helpers that use it rely on that.
DragonBonesData* JSONDataParser::_parseDragonBonesData(const Value& rawData, float scale)
{
    const auto version = _getString(rawData, VERSION, "");
    const auto compatibleVersion = _getString(rawData, COMPATIBLE_VERSION, "");
    const auto& versions = DATA_VERSIONS();
    if (std::find(versions.begin(), versions.end(), version) == versions.end() &&
        std::find(versions.begin(), versions.end(), compatibleVersion) == versions.end()) {
        return nullptr;
    }

    auto* data = BaseObject::borrowObject<DragonBonesData>();
    if (data == nullptr) return nullptr;
    data->version = version;
    data->name = _getString(rawData, NAME, "");
    const int frameRate = _getInt(rawData, FRAME_RATE, 24);
    // A rate of zero or below is replaced by 24, as a missing one is. The test also keeps a
    // negative value from turning into a huge unsigned one.
    data->frameRate = frameRate > 0 ? static_cast<unsigned>(frameRate) : 24;

    _failed = false;
    if (const auto* armatures = _getArray(rawData, ARMATURE)) {
        _data = data;
        _parseArray(rawData);
        for (const auto& rawArmature : armatures->GetArray()) {
            if (_failed) break;
            if (!rawArmature.IsObject()) continue;
            auto* armature = _parseArmature(rawArmature, scale);
            if (armature == nullptr) continue;
            // The size of the container shows whether addArmature took the armature. One that was
            // refused has no other holder and goes back to the pool.
            const auto before = data->armatures.size();
            data->addArmature(armature);
            if (data->armatures.size() == before) armature->returnToPool();
        }
        // An arrayBlock that is already set is kept as it is; the collected vectors are packed
        // only when there is none.
        if (!_failed && data->arrayBlock == nullptr) {
            // The padding must come before the length check and the size computation, because it
            // can add an element. It keeps the two float arrays, which follow 16-bit arrays in the
            // block, on 4-byte boundaries: three entries in _intArray would otherwise start
            // _floatArray at byte 6, and with padding it starts at byte 8.
            padEven(_intArray);
            padEven(_frameIntArray);
            padEven(_frameArray);
            padEven(_timelineArray);
            if (_checkArrayLengths()) {
                // The factors are the element sizes in bytes, and the sum must equal the final
                // offset left by the packArray calls below. An array added to the block has to
                // appear in both places.
                const std::size_t size = _intArray.size() * 2 + _floatArray.size() * 4 + _frameIntArray.size() * 2 +
                                         _frameFloatArray.size() * 4 + _frameArray.size() * 2 +
                                         _timelineArray.size() * 2;
                // At least one byte is allocated, so arrayBlock is a real block even for a
                // document without values.
                char* block = new char[size > 0 ? size : 1];
                std::size_t offset = 0;
                // Six typed pointers look into one allocation. Each is taken before its packArray
                // call, since that call moves offset on to the start of the next array.
                data->intArray = reinterpret_cast<const std::int16_t*>(block + offset);
                packArray(block, offset, _intArray);
                data->floatArray = reinterpret_cast<const float*>(block + offset);
                packArray(block, offset, _floatArray);
                data->frameIntArray = reinterpret_cast<const std::int16_t*>(block + offset);
                packArray(block, offset, _frameIntArray);
                data->frameFloatArray = reinterpret_cast<const float*>(block + offset);
                packArray(block, offset, _frameFloatArray);
                data->frameArray = reinterpret_cast<const std::int16_t*>(block + offset);
                packArray(block, offset, _frameArray);
                data->timelineArray = reinterpret_cast<const std::uint16_t*>(block + offset);
                packArray(block, offset, _timelineArray);
                data->arrayBlock = block;
                data->arrayBlockSize = size;
                data->intArrayLength = static_cast<unsigned>(_intArray.size());
                data->floatArrayLength = static_cast<unsigned>(_floatArray.size());
                data->frameIntArrayLength = static_cast<unsigned>(_frameIntArray.size());
                data->frameFloatArrayLength = static_cast<unsigned>(_frameFloatArray.size());
                data->frameArrayLength = static_cast<unsigned>(_frameArray.size());
                data->timelineArrayLength = static_cast<unsigned>(_timelineArray.size());
            }
        }
        // This cleanup runs after a failure too, so the parser keeps no pointers into a finished
        // or discarded document and can be used for the next one.
        _resetArmatureState();
        _defaultColorOffset = -1;
        _data = nullptr;
        _intArray.clear();
        _floatArray.clear();
        _frameIntArray.clear();
        _frameFloatArray.clear();
        _frameArray.clear();
        _timelineArray.clear();
    }
    if (_failed) {
        _failed = false;
        // A block equal to _borrowedBlock is not the document's own, so it is detached before the
        // half-built data goes back to the pool.
        if (data->arrayBlock != nullptr && data->arrayBlock == _borrowedBlock) data->arrayBlock = nullptr;
        data->returnToPool();
        return nullptr;
    }

    if (rawData.IsObject()) {
        const auto it = rawData.FindMember(TEXTURE_ATLAS);
        // The parsed document is destroyed when the public parse call returns, so the atlas list
        // is deep-copied with the allocator of _rawTextureAtlases. Rejected documents have
        // returned above and leave the stored list untouched.
        if (it != rawData.MemberEnd()) _rawTextureAtlases.CopyFrom(it->value, _rawTextureAtlases.GetAllocator());
    }
    return data;
}

// Empties the arrays that the parsing steps append to, so offsets taken from their sizes start at
// 0 for the new document. It must run before the first armature.
void JSONDataParser::_parseArray(const Value& rawData)
{
    _intArray.clear();
    _floatArray.clear();
    _frameIntArray.clear();
    _frameFloatArray.clear();
    _frameArray.clear();
    _timelineArray.clear();
}

// The order of the steps matters. Slots look up bones by name, skins look up slots, weighted
// meshes need the sorted bones, shared meshes need the finished skins, and default actions need
// the animations. Repeated names of bones, slots, skins and animations are dropped in favour of
// the first one.
ArmatureData* JSONDataParser::_parseArmature(const Value& rawData, float scale)
{
    auto* armature = BaseObject::borrowObject<ArmatureData>();
    if (armature == nullptr) return nullptr;
    armature->name = _getString(rawData, NAME, "");
    // A missing rate falls back to the document's rate, while an explicit zero or negative one
    // becomes 24.
    const int frameRate = _getInt(rawData, FRAME_RATE, static_cast<int>(_data->frameRate));
    armature->frameRate = frameRate > 0 ? static_cast<unsigned>(frameRate) : 24;
    armature->scale = scale;
    armature->type = static_cast<ArmatureType>(_getEnum(rawData, TYPE, 0, armatureTypeWord));
    _armature = armature;
    // Lookups from the parser reach the file through the armature before it is added.
    armature->parent = _data;

    if (const auto* canvas = _getObject(rawData, CANVAS)) {
        auto* canvasData = BaseObject::borrowObject<CanvasData>();
        if (canvasData != nullptr) {
            // Presence of the colour member decides, not its value, so a background of colour 0
            // still counts.
            canvasData->hasBackground = _hasMember(*canvas, COLOR);
            canvasData->color = _getInt(*canvas, COLOR, 0);
            canvasData->aabb.x = _getNumber(*canvas, X, 0.0f) * scale;
            canvasData->aabb.y = _getNumber(*canvas, Y, 0.0f) * scale;
            canvasData->aabb.width = _getNumber(*canvas, WIDTH, 0.0f) * scale;
            canvasData->aabb.height = _getNumber(*canvas, HEIGHT, 0.0f) * scale;
            armature->canvas = canvasData;
        }
    }
    if (const auto* aabb = _getObject(rawData, AABB)) {
        armature->aabb.x = _getNumber(*aabb, X, 0.0f) * scale;
        armature->aabb.y = _getNumber(*aabb, Y, 0.0f) * scale;
        armature->aabb.width = _getNumber(*aabb, WIDTH, 0.0f) * scale;
        armature->aabb.height = _getNumber(*aabb, HEIGHT, 0.0f) * scale;
    }

    if (const auto* bones = _getArray(rawData, BONE)) {
        for (const auto& rawBone : bones->GetArray()) {
            if (!rawBone.IsObject()) continue;
            // The parent's name is kept apart because _parseBone does not resolve it; linking is
            // done here, where the bones read so far are known.
            const auto parentName = _getString(rawBone, PARENT, "");
            auto* bone = _parseBone(rawBone);
            if (bone == nullptr) continue;
            if (armature->bones.count(bone->name) != 0) {
                bone->returnToPool();
                continue;
            }
            // A bone may be listed before its parent. It then waits in _cacheBones under the
            // parent's name. If "hand" with parent "arm" comes first, it is stored under "arm" and
            // gets its link once "arm" is read. A parent that does not turn up leaves the link
            // unset.
            if (!parentName.empty()) {
                auto* parent = armature->getBone(parentName);
                if (parent != nullptr) bone->parent = parent;
                else _cacheBones[parentName].push_back(bone);
            }
            const auto waiting = _cacheBones.find(bone->name);
            if (waiting != _cacheBones.end()) {
                for (auto* child : waiting->second) child->parent = bone;
                _cacheBones.erase(waiting);
            }
            armature->addBone(bone);
            // Keeps the accepted bones in file order. Mesh bone poses and weights refer to bones
            // by position in this list, not in sortedBones.
            _rawBones.push_back(bone);
        }
    }

    // Both bones of a constraint are looked up by name, so this has to wait until the bone list is
    // complete.
    if (const auto* iks = _getArray(rawData, IK)) {
        for (const auto& rawIK : iks->GetArray()) {
            auto* constraint = _parseIKConstraint(rawIK);
            if (constraint == nullptr) continue;
            const auto before = armature->constraints.size();
            armature->addConstraint(constraint);
            if (armature->constraints.size() == before) constraint->returnToPool();
        }
    }

    // Must come before the skins: _parseMesh writes positions in sortedBones into the weight
    // records, and a later sort would leave them pointing at other bones.
    armature->sortBones();

    if (const auto* slots = _getArray(rawData, SLOT)) {
        int zOrder = 0;
        for (const auto& rawSlot : slots->GetArray()) {
            if (!rawSlot.IsObject()) continue;
            auto* slot = _parseSlot(rawSlot, zOrder);
            if (slot == nullptr) continue;
            if (armature->slots.count(slot->name) != 0) {
                slot->returnToPool();
                continue;
            }
            armature->addSlot(slot);
            // The counter moves only for accepted slots, so skipped entries leave no gap: with a
            // duplicate in second place, the first and third slots get 0 and 1.
            ++zOrder;
        }
    }

    if (const auto* skins = _getArray(rawData, SKIN)) {
        for (const auto& rawSkin : skins->GetArray()) {
            if (!rawSkin.IsObject()) continue;
            auto* skin = _parseSkin(rawSkin);
            if (skin == nullptr) continue;
            if (armature->skins.count(skin->name) != 0) {
                skin->returnToPool();
                continue;
            }
            armature->addSkin(skin);
        }
    }

    // Sharing is resolved after the skins are read, because the source mesh may sit in a skin
    // listed later. A share without a name, or one whose source is missing or not a mesh, is left
    // unlinked.
    for (const auto& shared : _cacheRawMeshes) {
        if (shared.share.empty()) continue;
        auto* shareMesh = armature->getMesh(shared.skin, "", shared.share);
        if (shareMesh == nullptr || shareMesh->type != DisplayType::Mesh) continue;
        shared.mesh->vertices.shareFrom(shareMesh->vertices);
    }

    if (const auto* animations = _getArray(rawData, ANIMATION)) {
        for (const auto& rawAnimation : animations->GetArray()) {
            // Parsing an animation can mark the whole document as failed, so the flag is tested
            // before each one.
            if (_failed) break;
            if (!rawAnimation.IsObject()) continue;
            auto* animation = _parseAnimation(rawAnimation);
            if (animation == nullptr) continue;
            if (armature->animations.count(animation->name) != 0) {
                animation->returnToPool();
                continue;
            }
            armature->addAnimation(animation);
        }
    }

    if (_hasMember(rawData, DEFAULT_ACTIONS)) {
        // The result is copied on purpose, since _parseActionData returns a reference to a vector
        // that its next call clears.
        const auto actions = _parseActionData(rawData[DEFAULT_ACTIONS], ActionType::Play, nullptr, nullptr);
        for (auto* action : actions) {
            armature->addAction(action, true);
            if (action->type == ActionType::Play) {
                // Needs the animations to be in place already. When several play actions name
                // existing animations, the last one sets the default; an unknown name changes
                // nothing.
                auto* animation = armature->getAnimation(action->name);
                if (animation != nullptr) armature->defaultAnimation = animation;
            }
        }
    }
    if (_hasMember(rawData, ACTIONS)) {
        const auto actions = _parseActionData(rawData[ACTIONS], ActionType::Play, nullptr, nullptr);
        for (auto* action : actions) armature->addAction(action, false);
    }

    // The link was needed only for lookups during parsing. It is dropped before the caller passes
    // the armature to addArmature.
    armature->parent = nullptr;
    _resetArmatureState();
    return armature;
}

// Length and position are multiplied by the armature's scale. The parent is left unset here, and
// _parseArmature links it and also decides whether the name is already taken.
BoneData* JSONDataParser::_parseBone(const Value& rawData)
{
    auto* bone = BaseObject::borrowObject<BoneData>();
    if (bone == nullptr) return nullptr;
    const float scale = _armature->scale;
    bone->inheritTranslation = _getBoolean(rawData, INHERIT_TRANSLATION, true);
    bone->inheritRotation = _getBoolean(rawData, INHERIT_ROTATION, true);
    bone->inheritScale = _getBoolean(rawData, INHERIT_SCALE, true);
    bone->inheritReflection = _getBoolean(rawData, INHERIT_REFLECTION, true);
    bone->length = _getNumber(rawData, LENGTH, 0.0f) * scale;
    bone->name = _getString(rawData, NAME, "");
    if (const auto* transform = _getObject(rawData, TRANSFORM)) _parseTransform(*transform, bone->transform, scale);
    return bone;
}

// Returns null when the bone or the target is unknown, and the caller skips the entry. Both tests
// come before borrowing, so nothing has to be given back.
ConstraintData* JSONDataParser::_parseIKConstraint(const Value& rawData)
{
    if (!rawData.IsObject()) return nullptr;
    auto* bone = _armature->getBone(_getString(rawData, BONE, ""));
    auto* target = _armature->getBone(_getString(rawData, TARGET, ""));
    if (bone == nullptr || target == nullptr) return nullptr;
    auto* constraint = BaseObject::borrowObject<IKConstraintData>();
    if (constraint == nullptr) return nullptr;
    constraint->scaleEnabled = _getBoolean(rawData, SCALE, false);
    constraint->bendPositive = _getBoolean(rawData, BEND_POSITIVE, true);
    constraint->weight = _getNumber(rawData, WEIGHT, 1.0f);
    constraint->name = _getString(rawData, NAME, "");
    constraint->target = target;
    // With a nonzero chain value and a parent, the constraint spans two bones; otherwise it covers
    // one. For "forearm" under "arm", chain 1 gives root "arm" and bone "forearm", while chain 0
    // gives root "forearm" and a null bone. A bone without a parent falls back to the single form.
    if (_hasMember(rawData, CHAIN) && _getInt(rawData, CHAIN, 0) != 0 && bone->parent != nullptr) {
        constraint->root = bone->parent;
        constraint->bone = bone;
    } else {
        constraint->root = bone;
        constraint->bone = nullptr;
    }
    return constraint;
}

SlotData* JSONDataParser::_parseSlot(const Value& rawData, int zOrder)
{
    auto* slot = BaseObject::borrowObject<SlotData>();
    if (slot == nullptr) return nullptr;
    slot->displayIndex = _getInt(rawData, DISPLAY_INDEX, 0);
    slot->zOrder = zOrder;
    slot->name = _getString(rawData, NAME, "");
    slot->parent = _armature->getBone(_getString(rawData, PARENT, ""));
    slot->blendMode = static_cast<BlendMode>(_getEnum(rawData, BLEND_MODE, 0, blendModeWord));
    if (const auto* color = _getObject(rawData, COLOR)) {
        slot->color = SlotData::createColor();
        _parseColorTransform(*color, *slot->color);
    } else {
        // Slots without a colour of their own share this one object, so nothing may write through
        // the pointer. A slot with a colour gets a separate object above.
        slot->color = &SlotData::DEFAULT_COLOR;
    }
    if (_hasMember(rawData, ACTIONS)) {
        // A slot's actions are meant for the child armature it shows, which is not known until the
        // skins are read. They wait under the slot's name for _parseDisplay. Actions stored
        // earlier under the same name go back to the pool before they are replaced.
        auto& stored = _slotChildActions[slot->name];
        for (auto* action : stored) action->returnToPool();
        stored = _parseActionData(rawData[ACTIONS], ActionType::Play, nullptr, nullptr);
    }
    return slot;
}

// _skin and _slot are set while their contents are read, because _parseDisplay and _parseMesh take
// their context from these fields and not from parameters. They are cleared again afterwards.
SkinData* JSONDataParser::_parseSkin(const Value& rawData)
{
    auto* skin = BaseObject::borrowObject<SkinData>();
    if (skin == nullptr) return nullptr;
    skin->name = _getString(rawData, NAME, DEFAULT_NAME);
    // An empty name is treated like a missing one. _parseDisplay does the same for the skin named
    // by a shared mesh, so both sides of that lookup agree.
    if (skin->name.empty()) skin->name = DEFAULT_NAME;
    _skin = skin;
    if (const auto* slots = _getArray(rawData, SLOT)) {
        for (const auto& rawSlot : slots->GetArray()) {
            if (!rawSlot.IsObject()) continue;
            const auto slotName = _getString(rawSlot, NAME, "");
            auto* slot = _armature->getSlot(slotName);
            if (slot == nullptr) continue;
            _slot = slot;
            if (const auto* displays = _getArray(rawSlot, DISPLAY)) {
                for (const auto& rawDisplay : displays->GetArray()) {
                    // An unreadable display is added as null instead of being skipped, so that
                    // later displays keep their positions and the slot's displayIndex still counts
                    // as in the file. The claim of slot actions in _parseDisplay relies on the
                    // same count.
                    DisplayData* display = rawDisplay.IsObject() ? _parseDisplay(rawDisplay) : nullptr;
                    skin->addDisplay(slotName, display);
                }
            }
            _slot = nullptr;
        }
    }
    _skin = nullptr;
    return skin;
}

// Returns null for an unknown type or a failed allocation. The path falls back to the name when it
// is empty. The transform is read after the switch because it is common to the four kinds.
DisplayData* JSONDataParser::_parseDisplay(const Value& rawData)
{
    const auto name = _getString(rawData, NAME, "");
    const auto path = _getString(rawData, PATH, "");
    const int type = _getEnum(rawData, TYPE, 0, displayTypeWord);
    DisplayData* display = nullptr;
    switch (static_cast<DisplayType>(type)) {
    case DisplayType::Image: {
        auto* image = BaseObject::borrowObject<ImageDisplayData>();
        if (image == nullptr) return nullptr;
        image->name = name;
        image->path = path.empty() ? name : path;
        _parsePivot(rawData, *image);
        display = image;
        break;
    }
    case DisplayType::Armature: {
        auto* armatureDisplay = BaseObject::borrowObject<ArmatureDisplayData>();
        if (armatureDisplay == nullptr) return nullptr;
        armatureDisplay->name = name;
        armatureDisplay->path = path.empty() ? name : path;
        armatureDisplay->inheritAnimation = true;
        // Actions given on the display itself take precedence over those of the slot.
        if (_hasMember(rawData, ACTIONS)) {
            const auto actions = _parseActionData(rawData[ACTIONS], ActionType::Play, nullptr, nullptr);
            for (auto* action : actions) armatureDisplay->addAction(action);
        } else if (_slot != nullptr) {
            const auto stored = _slotChildActions.find(_slot->name);
            if (stored != _slotChildActions.end()) {
                const auto* held = _skin != nullptr ? _skin->getDisplays(_slot->name) : nullptr;
                const int heldCount = held != nullptr ? static_cast<int>(held->size()) : 0;
                // This display has not been added yet, so the number already held is its own
                // index. With displayIndex 1 and one display held, this is the second display and
                // it takes the slot's actions; other armature displays of the slot get none.
                if (_slot->displayIndex == heldCount) {
                    for (auto* action : stored->second) armatureDisplay->addAction(action);
                    // The display now holds these actions. Without the erase, _resetArmatureState
                    // would return them to the pool a second time.
                    _slotChildActions.erase(stored);
                }
            }
        }
        display = armatureDisplay;
        break;
    }
    case DisplayType::Mesh: {
        auto* mesh = BaseObject::borrowObject<MeshDisplayData>();
        if (mesh == nullptr) return nullptr;
        mesh->name = name;
        mesh->path = path.empty() ? name : path;
        mesh->vertices.inheritDeform = _getBoolean(rawData, INHERIT_DEFORM, true);
        mesh->vertices.data = _data;
        if (_hasMember(rawData, SHARE)) {
            auto skinName = _getString(rawData, SKIN, DEFAULT_NAME);
            if (skinName.empty()) skinName = DEFAULT_NAME;
            // A sharing mesh adds no vertices to the arrays. It is noted here and linked by
            // _parseArmature once the skins are complete.
            _cacheRawMeshes.push_back({mesh, _getString(rawData, SHARE, ""), skinName});
        } else {
            _parseMesh(rawData, *mesh);
        }
        display = mesh;
        break;
    }
    case DisplayType::BoundingBox: {
        // The box is read first, so an invalid one ends the call before a display is borrowed. If
        // the display then cannot be borrowed, the box must be given back.
        auto* boundingBox = _parseBoundingBox(rawData);
        if (boundingBox == nullptr) return nullptr;
        auto* boxDisplay = BaseObject::borrowObject<BoundingBoxDisplayData>();
        if (boxDisplay == nullptr) {
            boundingBox->returnToPool();
            return nullptr;
        }
        boxDisplay->name = name;
        boxDisplay->path = path.empty() ? name : path;
        boxDisplay->boundingBox = boundingBox;
        display = boxDisplay;
        break;
    }
    default: return nullptr;
    }
    if (const auto* transform = _getObject(rawData, TRANSFORM)) _parseTransform(*transform, display->transform, _armature->scale);
    return display;
}

// The display must be an ImageDisplayData, since the cast is unchecked. Without a pivot object the
// pivot is the centre, 0.5 and 0.5; inside a pivot object a missing coordinate is 0, not 0.5.
void JSONDataParser::_parsePivot(const Value& rawData, DisplayData& display)
{
    auto& image = static_cast<ImageDisplayData&>(display);
    if (const auto* pivot = _getObject(rawData, PIVOT)) {
        image.pivot.x = _getNumber(*pivot, X, 0.0f);
        image.pivot.y = _getNumber(*pivot, Y, 0.0f);
    } else {
        image.pivot.x = 0.5f;
        image.pivot.y = 0.5f;
    }
}

// Appends a record to the shared arrays. _intArray gets four header values and then the triangle
// indices; _floatArray gets the positions and then the UVs. Four vertices and two triangles take 4
// + 6 = 10 integers and 16 floats. Weights are optional and follow in a record of their own.
void JSONDataParser::_parseMesh(const Value& rawData, MeshDisplayData& mesh)
{
    static const Value empty(rapidjson::kArrayType);
    const auto* rawVerticesPtr = _getArray(rawData, VERTICES);
    const auto* rawUVsPtr = _getArray(rawData, UVS);
    const auto* rawTrianglesPtr = _getArray(rawData, TRIANGLES);
    const Value& rawVertices = rawVerticesPtr != nullptr ? *rawVerticesPtr : empty;
    const Value& rawUVs = rawUVsPtr != nullptr ? *rawUVsPtr : empty;
    const Value& rawTriangles = rawTrianglesPtr != nullptr ? *rawTrianglesPtr : empty;
    const unsigned vertexCount = rawVertices.Size() / 2;
    const unsigned triangleCount = rawTriangles.Size() / 3;
    // Both counts are stored as signed 16-bit values, so 32767 is the largest that fits. This is
    // tested before anything is appended.
    if (vertexCount > 0x7FFF || triangleCount > 0x7FFF) {
        _fail("a mesh has more vertices or triangles than its record can count");
        return;
    }

    const auto vertexOffset = static_cast<unsigned>(_floatArray.size());
    const auto meshOffset = static_cast<unsigned>(_intArray.size());
    mesh.vertices.offset = meshOffset;
    _intArray.push_back(static_cast<std::int16_t>(vertexCount));
    _intArray.push_back(static_cast<std::int16_t>(triangleCount));
    // Passing through uint16 keeps the bits of offsets above 32767: 40000 is stored as -25536 and
    // reads back as 40000 when taken as unsigned.
    _intArray.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(vertexOffset)));
    _intArray.push_back(0);
    for (unsigned i = 0; i < triangleCount * 3; ++i) {
        int index = rawTriangles[i].IsNumber() ? intOf(rawTriangles[i], 0) : 0;
        // A triangle naming a vertex the mesh lacks is pointed at vertex 0.
        if (index < 0 || static_cast<unsigned>(index) >= vertexCount) index = 0;
        _intArray.push_back(static_cast<std::int16_t>(index));
    }
    // Four floats per vertex: for three vertices, positions fill entries 0 to 5 of the run and UVs
    // entries 6 to 11. A UV list that is too short is filled up with zeros.
    _floatArray.resize(vertexOffset + vertexCount * 4, 0.0f);
    for (unsigned i = 0; i < vertexCount * 2; ++i) {
        _floatArray[vertexOffset + i] = numberAt(rawVertices, i);
        _floatArray[vertexOffset + vertexCount * 2 + i] = numberAt(rawUVs, i);
    }

    const auto* rawWeightsPtr = _getArray(rawData, WEIGHTS);
    if (rawWeightsPtr == nullptr) return;
    const Value& rawWeights = *rawWeightsPtr;
    const auto* rawSlotPosePtr = _getArray(rawData, SLOT_POSE);
    const auto* rawBonePosesPtr = _getArray(rawData, BONE_POSE);
    const Value& rawSlotPose = rawSlotPosePtr != nullptr ? *rawSlotPosePtr : empty;
    const Value& rawBonePoses = rawBonePosesPtr != nullptr ? *rawBonePosesPtr : empty;
    // A bone pose takes seven numbers, the bone's index in the file followed by the six entries of
    // its matrix, so 14 numbers describe two bones. An incomplete group at the end is ignored.
    const unsigned weightBoneCount = rawBonePoses.Size() / 7;

    // The whole weight description is checked first: a malformed one leaves the mesh unweighted.
    std::vector<BoneData*> weightBones;
    for (unsigned k = 0; k < weightBoneCount; ++k) {
        // A missing or non-numeric index becomes -1 and is refused by the range test, instead of
        // passing as bone 0.
        const int rawBoneIndex = clampToInt<int>(numberAt(rawBonePoses, k * 7, -1.0f));
        if (rawBoneIndex < 0 || static_cast<std::size_t>(rawBoneIndex) >= _rawBones.size()) {
            pellum2d::log("DragonBones mesh \"%s\": a bone pose names no bone; the mesh is left unweighted",
                          mesh.name.c_str());
            return;
        }
        weightBones.push_back(_rawBones[rawBoneIndex]);
    }
    // Translates a bone index from the file into its position in this mesh's pose list, or -1.
    // With poses for bones 5 and 9, index 9 gives 1. If a bone is listed twice, the first entry is
    // used.
    const auto findWeightBone = [&](int rawBoneIndex) -> int {
        for (unsigned k = 0; k < weightBoneCount; ++k) {
            if (clampToInt<int>(numberAt(rawBonePoses, k * 7, -1.0f)) == rawBoneIndex) return static_cast<int>(k);
        }
        return -1;
    };
    // A dry run over the weights: per vertex a count n, then n pairs of bone index and weight. For
    // two vertices, 2, 5, 0.5, 9, 0.5, 1, 5, 1.0 gives pairCount 3. Nothing has been borrowed or
    // appended for the weights yet, so returning from here leaves the arrays consistent.
    unsigned pairCount = 0;
    {
        unsigned p = 0;
        for (unsigned i = 0; i < vertexCount; ++i) {
            if (p >= rawWeights.Size()) return;
            const int n = clampToInt<int>(numberAt(rawWeights, p++, -1.0f));
            // Checks that the n pairs fit before they are read. The writing pass further down
            // repeats this walk without bounds tests and depends on it.
            if (n < 0 || p + 2u * static_cast<unsigned>(n) > rawWeights.Size()) return;
            for (int j = 0; j < n; ++j, p += 2) {
                if (findWeightBone(clampToInt<int>(numberAt(rawWeights, p, -1.0f))) < 0) {
                    pellum2d::log("DragonBones mesh \"%s\": a weight names an unlisted bone; the mesh is left unweighted",
                                  mesh.name.c_str());
                    return;
                }
            }
            pairCount += static_cast<unsigned>(n);
        }
    }

    auto* weight = BaseObject::borrowObject<WeightData>();
    if (weight == nullptr) return;
    // This is the number of vertex and bone pairs in the whole mesh, not the number of bones.
    weight->count = pairCount;
    weight->offset = static_cast<unsigned>(_intArray.size());
    const auto floatOffset = static_cast<unsigned>(_floatArray.size());
    // The weight record in _intArray starts with two header values and the bones' positions in
    // sortedBones. Then comes, per vertex, its pair count and that many positions in the bone
    // list. Two bones and two vertices with two pairs and one pair take 2 + 2 + 3 + 2 = 9
    // integers.
    _intArray.push_back(0);
    _intArray.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(floatOffset)));
    for (auto* bone : weightBones) {
        const auto& sorted = _armature->sortedBones;
        const auto it = std::find(sorted.begin(), sorted.end(), bone);
        _intArray.push_back(static_cast<std::int16_t>(it != sorted.end() ? it - sorted.begin() : -1));
        weight->addBone(bone);
    }
    // Three floats per pair: the weight, then the vertex's x and y relative to that bone.
    _floatArray.resize(floatOffset + pairCount * 3, 0.0f);

    Matrix slotPose;
    // Missing entries fall back to the identity matrix, so a mesh without a slot pose keeps its
    // vertices where they are.
    slotPose.a = numberAt(rawSlotPose, 0, 1.0f);
    slotPose.b = numberAt(rawSlotPose, 1, 0.0f);
    slotPose.c = numberAt(rawSlotPose, 2, 0.0f);
    slotPose.d = numberAt(rawSlotPose, 3, 1.0f);
    slotPose.tx = numberAt(rawSlotPose, 4, 0.0f);
    slotPose.ty = numberAt(rawSlotPose, 5, 0.0f);
    unsigned p = 0, iF = floatOffset;
    for (unsigned i = 0; i < vertexCount; ++i) {
        const float x = _floatArray[vertexOffset + i * 2];
        const float y = _floatArray[vertexOffset + i * 2 + 1];
        slotPose.transformPoint(x, y, _helpPoint);
        // The transformed point is copied out because _helpPoint is overwritten for each bone in
        // the inner loop, while later bones still need the original value.
        const float sx = _helpPoint.x, sy = _helpPoint.y;
        const int n = clampToInt<int>(numberAt(rawWeights, p++));
        _intArray.push_back(static_cast<std::int16_t>(n));
        for (int j = 0; j < n; ++j) {
            const int k = findWeightBone(clampToInt<int>(numberAt(rawWeights, p++)));
            const float boneWeight = numberAt(rawWeights, p++);
            _intArray.push_back(static_cast<std::int16_t>(k));
            Matrix bind;
            bind.a = numberAt(rawBonePoses, k * 7 + 1, 1.0f);
            bind.b = numberAt(rawBonePoses, k * 7 + 2);
            bind.c = numberAt(rawBonePoses, k * 7 + 3);
            bind.d = numberAt(rawBonePoses, k * 7 + 4, 1.0f);
            bind.tx = numberAt(rawBonePoses, k * 7 + 5);
            bind.ty = numberAt(rawBonePoses, k * 7 + 6);
            // The inverse takes the vertex from the common space into the bone's own space. For a
            // bone with an identity matrix and tx 10, a vertex at x 15 is stored as 5.
            bind.invert();
            bind.transformPoint(sx, sy, _helpPoint);
            _floatArray[iF++] = boneWeight;
            _floatArray[iF++] = _helpPoint.x;
            _floatArray[iF++] = _helpPoint.y;
        }
    }
    // Attached only once the record is complete; the early returns above leave the mesh
    // unweighted.
    mesh.vertices.weight = weight;

    // The unmodified poses are kept under skin, slot and mesh name. They last until
    // _resetArmatureState runs, which is after the armature's animations have been parsed.
    const std::string key = (_skin != nullptr ? _skin->name : std::string()) + "_" +
                            (_slot != nullptr ? _slot->name : std::string()) + "_" + mesh.name;
    _weightSlotPose[key] = {slotPose.a, slotPose.b, slotPose.c, slotPose.d, slotPose.tx, slotPose.ty};
    auto& bonePoses = _weightBonePoses[key];
    bonePoses.clear();
    for (unsigned i = 0; i < weightBoneCount * 7; ++i) bonePoses.push_back(numberAt(rawBonePoses, i));
}

// Width and height are read from the file for rectangles and ellipses only. A polygon's are
// measured from its vertices and must not be overwritten here. An unknown subtype gives null,
// which drops the display too.
BoundingBoxData* JSONDataParser::_parseBoundingBox(const Value& rawData)
{
    BoundingBoxData* boundingBox = nullptr;
    const int type = _getEnum(rawData, SUB_TYPE, 0, boundingBoxTypeWord);
    switch (static_cast<BoundingBoxType>(type)) {
    case BoundingBoxType::Rectangle: boundingBox = BaseObject::borrowObject<RectangleBoundingBoxData>(); break;
    case BoundingBoxType::Ellipse: boundingBox = BaseObject::borrowObject<EllipseBoundingBoxData>(); break;
    case BoundingBoxType::Polygon: boundingBox = _parsePolygonBoundingBox(rawData); break;
    default: return nullptr;
    }
    if (boundingBox == nullptr) return nullptr;
    boundingBox->color = static_cast<unsigned>(_getInt(rawData, COLOR, 0));
    if (boundingBox->type != BoundingBoxType::Polygon) {
        boundingBox->width = _getNumber(rawData, WIDTH, 0.0f);
        boundingBox->height = _getNumber(rawData, HEIGHT, 0.0f);
    }
    return boundingBox;
}

// Without a vertex list the polygon is returned as borrowed. An odd last number is ignored, since
// it has no partner.
PolygonBoundingBoxData* JSONDataParser::_parsePolygonBoundingBox(const Value& rawData)
{
    auto* polygon = BaseObject::borrowObject<PolygonBoundingBoxData>();
    if (polygon == nullptr) return nullptr;
    const auto* rawVertices = _getArray(rawData, VERTICES);
    if (rawVertices == nullptr) return polygon;
    const unsigned count = rawVertices->Size() / 2 * 2;
    polygon->vertices.resize(count);
    for (unsigned i = 0; i < count; i += 2) {
        const float x = numberAt(*rawVertices, i), y = numberAt(*rawVertices, i + 1);
        polygon->vertices[i] = x;
        polygon->vertices[i + 1] = y;
        // During the loop, width and height hold the largest x and y, and the first point sets
        // both ends. For (2,1), (6,4), (0,3) the loop ends with x 0, y 1, width 6 and height 4;
        // the subtraction afterwards turns the last two into the extents 6 and 3.
        if (i == 0) {
            polygon->x = x;
            polygon->y = y;
            polygon->width = x;
            polygon->height = y;
            continue;
        }
        if (x < polygon->x) polygon->x = x;
        else if (x > polygon->width) polygon->width = x;
        if (y < polygon->y) polygon->y = y;
        else if (y > polygon->height) polygon->height = y;
    }
    polygon->width -= polygon->x;
    polygon->height -= polygon->y;
    return polygon;
}

// Accepts a plain string, which makes one action of the given type with that name, or an array of
// objects; other input gives an empty list. The reference leads to _actionsResult, which the next
// call clears, so callers must copy the list and then take over or return the actions in it.
const std::vector<ActionData*>& JSONDataParser::_parseActionData(const Value& rawData, ActionType type,
                                                                 const BoneData* bone, const SlotData* slot)
{
    _actionsResult.clear();
    if (rawData.IsString()) {
        auto* action = BaseObject::borrowObject<ActionData>();
        if (action != nullptr) {
            action->type = type;
            action->name.assign(rawData.GetString(), rawData.GetStringLength());
            action->bone = bone;
            action->slot = slot;
            _actionsResult.push_back(action);
        }
        return _actionsResult;
    }
    if (!rawData.IsArray()) return _actionsResult;
    for (const auto& rawAction : rawData.GetArray()) {
        if (!rawAction.IsObject()) continue;
        auto* action = BaseObject::borrowObject<ActionData>();
        if (action == nullptr) continue;
        // This member both names the animation and forces the Play type, so a type given beside it
        // is not read.
        if (_hasMember(rawAction, GOTO_AND_PLAY)) {
            action->type = ActionType::Play;
            action->name = _getString(rawAction, GOTO_AND_PLAY, "");
        } else {
            action->type = static_cast<ActionType>(_getEnum(rawAction, TYPE, static_cast<int>(type), actionTypeWord));
            action->name = _getString(rawAction, NAME, "");
        }
        // A bone or slot named in the action replaces the one passed in, even when the lookup
        // finds nothing. The passed one applies only if the member is absent.
        action->bone = _hasMember(rawAction, BONE) && _armature != nullptr ? _armature->getBone(_getString(rawAction, BONE, "")) : bone;
        action->slot = _hasMember(rawAction, SLOT) && _armature != nullptr ? _armature->getSlot(_getString(rawAction, SLOT, "")) : slot;
        // Borrows the user data at the first usable value, so actions without such values carry no
        // empty object. The null test at the callers covers a failed borrow.
        const auto userData = [&]() {
            if (action->data == nullptr) action->data = BaseObject::borrowObject<UserData>();
            return action->data;
        };
        if (const auto* ints = _getArray(rawAction, INTS)) {
            for (const auto& value : ints->GetArray()) {
                if (value.IsNumber() && userData() != nullptr) action->data->addInt(intOf(value, 0));
            }
        }
        if (const auto* floats = _getArray(rawAction, FLOATS)) {
            for (const auto& value : floats->GetArray()) {
                if (value.IsNumber() && userData() != nullptr) action->data->addFloat(static_cast<float>(value.GetDouble()));
            }
        }
        if (const auto* strings = _getArray(rawAction, STRINGS)) {
            for (const auto& value : strings->GetArray()) {
                if (value.IsString() && userData() != nullptr) {
                    action->data->addString(std::string(value.GetString(), value.GetStringLength()));
                }
            }
        }
        _actionsResult.push_back(action);
    }
    return _actionsResult;
}

// Position is multiplied by the scale, while the scale factors are taken as they are and default
// to 1. Angles are given in degrees and stored in radians. If no angle member is present, rotation
// and skew are left unchanged.
void JSONDataParser::_parseTransform(const Value& rawData, Transform& transform, float scale)
{
    transform.x = _getNumber(rawData, X, 0.0f) * scale;
    transform.y = _getNumber(rawData, Y, 0.0f) * scale;
    // Two notations are understood, and this one wins if both appear. The other gives the angles
    // of the two axes, and skew is their difference: SKEW_Y 30 and SKEW_X 50 give a rotation of 30
    // degrees and a skew of 20, held in radians. Rotation must be set first because the skew line
    // reads it.
    if (_hasMember(rawData, ROTATE) || _hasMember(rawData, SKEW)) {
        transform.rotation = Transform::normalizeRadian(_getNumber(rawData, ROTATE, 0.0f) * Transform::DEG_RAD);
        transform.skew = Transform::normalizeRadian(_getNumber(rawData, SKEW, 0.0f) * Transform::DEG_RAD);
    } else if (_hasMember(rawData, SKEW_X) || _hasMember(rawData, SKEW_Y)) {
        transform.rotation = Transform::normalizeRadian(_getNumber(rawData, SKEW_Y, 0.0f) * Transform::DEG_RAD);
        transform.skew = Transform::normalizeRadian(_getNumber(rawData, SKEW_X, 0.0f) * Transform::DEG_RAD) - transform.rotation;
    }
    transform.scaleX = _getNumber(rawData, SCALE_X, 1.0f);
    transform.scaleY = _getNumber(rawData, SCALE_Y, 1.0f);
}

// Multipliers are whole percentages: 50 becomes 0.5, and a missing one means 100, so 1. Offsets
// are used unscaled and default to 0, which makes an empty colour object neutral.
void JSONDataParser::_parseColorTransform(const Value& rawData, ColorTransform& color)
{
    color.alphaMultiplier = _getInt(rawData, ALPHA_MULTIPLIER, 100) * 0.01f;
    color.redMultiplier = _getInt(rawData, RED_MULTIPLIER, 100) * 0.01f;
    color.greenMultiplier = _getInt(rawData, GREEN_MULTIPLIER, 100) * 0.01f;
    color.blueMultiplier = _getInt(rawData, BLUE_MULTIPLIER, 100) * 0.01f;
    color.alphaOffset = _getInt(rawData, ALPHA_OFFSET, 0);
    color.redOffset = _getInt(rawData, RED_OFFSET, 0);
    color.greenOffset = _getInt(rawData, GREEN_OFFSET, 0);
    color.blueOffset = _getInt(rawData, BLUE_OFFSET, 0);
}

void JSONDataParser::_parseTextureAtlasData(const Value& rawData, TextureAtlasData& atlas, float scale)
{
    atlas.format = _getTextureFormat(_getString(rawData, FORMAT, ""));
    // Negative sizes are raised to 0 before the cast, which would otherwise turn -1 into a huge
    // unsigned number.
    atlas.width = static_cast<unsigned>(std::max(0, _getInt(rawData, WIDTH, 0)));
    atlas.height = static_cast<unsigned>(std::max(0, _getInt(rawData, HEIGHT, 0)));
    // An argument of exactly 1 means that the file decides, and its value is inverted: 0.5 in the
    // file gives a scale of 2. With another argument the file's value is ignored.
    atlas.scale = scale == 1.0f ? 1.0f / _getNumber(rawData, SCALE, 1.0f) : scale;
    atlas.name = _getString(rawData, NAME, "");
    atlas.imagePath = _getString(rawData, IMAGE_PATH, "");
    const auto* subTextures = _getArray(rawData, SUB_TEXTURE);
    if (subTextures == nullptr) return;
    for (const auto& rawTexture : subTextures->GetArray()) {
        if (!rawTexture.IsObject()) continue;
        auto* texture = atlas.createTexture();
        if (texture == nullptr) continue;
        texture->rotated = _getBoolean(rawTexture, ROTATED, false);
        texture->name = _getString(rawTexture, NAME, "");
        texture->region.x = _getNumber(rawTexture, X, 0.0f);
        texture->region.y = _getNumber(rawTexture, Y, 0.0f);
        texture->region.width = _getNumber(rawTexture, WIDTH, 0.0f);
        texture->region.height = _getNumber(rawTexture, HEIGHT, 0.0f);
        const float frameWidth = _getNumber(rawTexture, FRAME_WIDTH, -1.0f);
        const float frameHeight = _getNumber(rawTexture, FRAME_HEIGHT, -1.0f);
        // Missing sizes default to -1, so the frame rectangle is created only when both sizes are
        // given and positive. Otherwise the frame is not touched, and FRAME_X and FRAME_Y are not
        // read.
        if (frameWidth > 0.0f && frameHeight > 0.0f) {
            texture->frame = TextureData::createRectangle();
            texture->frame->x = _getNumber(rawTexture, FRAME_X, 0.0f);
            texture->frame->y = _getNumber(rawTexture, FRAME_Y, 0.0f);
            texture->frame->width = frameWidth;
            texture->frame->height = frameHeight;
        }
        // As with armatures, an unchanged size shows that the texture was not taken, and it then
        // has to go back to the pool.
        const auto before = atlas.textures.size();
        atlas.addTexture(texture);
        if (atlas.textures.size() == before) texture->returnToPool();
    }
}

} // namespace dragonBones
