// The JSON skeleton reader: sections in document order, attachments through the loader,
// animations into timelines.
#include "spine/SkeletonJson.h"

#include <cstring>

#include "spine/Animation.h"
#include "spine/Atlas.h"
#include "spine/Attachment.h"
#include "spine/AttachmentLoader.h"
#include "spine/Attachments.h"
#include "spine/BoneData.h"
#include "spine/ConstraintData.h"
#include "spine/ContainerUtil.h"
#include "spine/Event.h"
#include "spine/EventData.h"
#include "spine/Json.h"
#include "spine/SkeletonData.h"
#include "spine/Skin.h"
#include "spine/SlotData.h"
#include "spine/Timelines.h"

namespace spine {

namespace {

// Turns the two hex digits at position index * 2 into 0 to 255, in either letter case, or returns
// -1 when they are missing or not hex. For "ff8000" and index 1 it reads "80", which is 8 * 16 + 0
// = 128.
int hexPair(const char* value, int index)
{
    // The length test comes before any digit is read, so a short string gives -1 instead of a read
    // past its end. Index 3 needs eight characters, so a six-digit colour has no fourth component
    // here.
    if (!value || strlen(value) < static_cast<size_t>(index) * 2 + 2) return -1;
    int result = 0;
    for (int i = 0; i < 2; ++i) {
        char c = value[index * 2 + i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        result = result * 16 + digit;
    }
    return result;
}

// Maps a byte to the range 0 to 1, so 128 becomes about 0.502. The -1 from hexPair has to be
// caught before the division, or it would come out as a tiny negative fraction instead of the -1
// marker.
float toColor(const char* value, int index)
{
    int pair = hexPair(value, index);
    return pair < 0 ? -1.0f : pair / 255.0f;
}

// Components that are not valid hex stay -1, unclamped.
void readColor(Color& color, const char* value, bool withAlpha)
{
    color.r = toColor(value, 0);
    color.g = toColor(value, 1);
    color.b = toColor(value, 2);
    if (withAlpha)
        color.a = toColor(value, 3);
    else
        color.a = 1;
}

// Sets the interpolation between this frame and the next. With three frames, indices 0 and 1 can
// take a curve and index 2 returns at once. A frame without a "curve" key leaves the segment as
// the timeline set it up.
void readCurve(Json* frame, CurveTimeline* timeline, size_t frameIndex)
{
    // The last frame has no curve segment.
    if (frameIndex + 1 >= timeline->getFrameCount()) return;
    Json* curve = Json::getItem(frame, "curve");
    if (!curve) return;
    if (curve->_type == Json::JSON_STRING && strcmp(curve->_valueString, "stepped") == 0) {
        timeline->setStepped(frameIndex);
        return;
    }
    // The first control value sits under "curve" itself and the other three under "c2", "c3" and
    // "c4". A frame holding only "curve": 0.25 therefore calls setCurve with 0.25, 0, 1, 1. A
    // string other than "stepped" counts as 0 for the first value.
    float cx1 = curve->_type == Json::JSON_NUMBER ? curve->_valueFloat : 0;
    timeline->setCurve(frameIndex, cx1, Json::getFloat(frame, "c2", 0), Json::getFloat(frame, "c3", 1),
                       Json::getFloat(frame, "c4", 1));
}

bool isArray(Json* json) { return json && json->_type == Json::JSON_ARRAY; }
bool isObject(Json* json) { return json && json->_type == Json::JSON_OBJECT; }

const char* orEmpty(const char* s) { return s ? s : ""; }

// Returns the time of the last list entry, not the largest time found, so it relies on frames
// being listed in rising time order. A missing "time" reads as 0, and an empty list gives 0.
float lastFrameTime(Json* frames)
{
    float time = 0;
    for (Json* f = frames->_child; f; f = f->_next) time = Json::getFloat(f, "time", 0);
    return time;
}

} // namespace

SkeletonJson::SkeletonJson(Atlas* atlas)
    : _attachmentLoader(new (__FILE__, __LINE__) AtlasAttachmentLoader(atlas)), _ownsLoader(true)
{
}

SkeletonJson::SkeletonJson(AttachmentLoader* attachmentLoader) : _attachmentLoader(attachmentLoader) {}

SkeletonJson::~SkeletonJson()
{
    // The records are dropped before the loader goes. The loader is deleted only when this object
    // made it, as the Atlas constructor does; a loader with _ownsLoader unset must be disposed of
    // by whoever supplied it.
    clearLinkedMeshes();
    if (_ownsLoader) delete _attachmentLoader;
}

void SkeletonJson::clearLinkedMeshes()
{
    dropLinkedMeshes(_linkedMeshes);
}

// Looks a name up in one of the indexes that readBody fills, giving its position in the matching
// SkeletonData vector or -1. A null name also gives -1, so callers can pass an optional JSON
// string straight in and test one result.
int SkeletonJson::indexOf(const NameIndex& index, const char* name)
{
    if (!name) return -1;
    auto found = index.find(name);
    return found == index.end() ? -1 : found->second;
}

// The position must be the vector's size before the item is added, because that is the index the
// item will get. emplace keeps an existing entry, so when two items share a name, lookups find the
// first one. An empty String is stored as an empty key rather than building a std::string from its
// buffer.
void SkeletonJson::addName(NameIndex& index, const String& name, size_t position)
{
    index.emplace(name.isEmpty() ? std::string() : std::string(name.buffer()), static_cast<int>(position));
}

// Finds only bones already read, since _bones grows as readBody goes through the list. The pointer
// belongs to the skeleton data; null means the name is absent or unknown.
BoneData* SkeletonJson::findBone(SkeletonData* data, const char* name)
{
    int index = indexOf(_bones, name);
    return index < 0 ? nullptr : data->getBones()[static_cast<size_t>(index)];
}

SlotData* SkeletonJson::findSlot(SkeletonData* data, const char* name)
{
    int index = indexOf(_slots, name);
    return index < 0 ? nullptr : data->getSlots()[static_cast<size_t>(index)];
}

// Replaces any earlier message and appends the offending name, with null treated as empty. A
// non-empty _error is also a signal: readBody uses it to tell a failed attachment from one the
// loader declined to create.
void SkeletonJson::setError(const char* message, const char* name)
{
    _error = String(message);
    _error.append(orEmpty(name));
}

// Loads the whole file, makes a terminated copy and hands it to readSkeletonData. Returns null
// with the error set when the file can't be read or is empty; otherwise the result, and any error,
// is that of the parse.
SkeletonData* SkeletonJson::readSkeletonDataFile(const String& path)
{
    int length = 0;
    char* json = SpineExtension::readFile(path, &length);
    if (length == 0 || !json) {
        // A buffer can come back with a length of 0, so it still has to be freed on this failing
        // path.
        if (json) SpineExtension::free(json, __FILE__, __LINE__);
        setError("Unable to read skeleton file: ", path.buffer());
        return nullptr;
    }
    // The file text need not end in NUL.
    char* text = SpineExtension::calloc<char>(static_cast<size_t>(length) + 1, __FILE__, __LINE__);
    // Only length bytes are copied into a zero-filled block one byte longer, so the final zero
    // stays in place as the terminator the parser needs.
    memcpy(text, json, static_cast<size_t>(length));
    SpineExtension::free(json, __FILE__, __LINE__);
    SkeletonData* data = readSkeletonData(text);
    SpineExtension::free(text, __FILE__, __LINE__);
    return data;
}

// Parses the text, lets readBody fill a new SkeletonData and then tears down the working state.
// The caller owns the returned object. On failure the partly filled data is deleted here, which is
// why readBody can simply return false from any depth.
SkeletonData* SkeletonJson::readSkeletonData(const char* json)
{
    _error = "";
    // Starts with no linked mesh records, so that resolveLinkedMeshes handles only meshes created
    // by this read.
    clearLinkedMeshes();
    if (!json) {
        setError("Invalid skeleton JSON", "");
        return nullptr;
    }
    auto* root = new Json(json);
    auto* data = new (__FILE__, __LINE__) SkeletonData();
    bool ok = readBody(root, data);
    // A failed read can leave records that point at meshes of this skeleton, so they are dropped
    // before the data can be deleted below. The name indexes are emptied for the same reason:
    // their positions mean nothing for the next skeleton.
    clearLinkedMeshes();
    for (NameIndex* index : {&_bones, &_slots, &_ikConstraints, &_transformConstraints, &_pathConstraints, &_skins,
                             &_events})
        index->clear();
    // The JSON tree goes away before the data is returned, so nothing stored in the skeleton may
    // keep a pointer to one of its strings or nodes.
    delete root;
    if (!ok) {
        delete data;
        return nullptr;
    }
    return data;
}

// Reads the sections in dependency order, whatever their order in the document: bones, slots,
// constraints, skins, events, then animations. Each step looks up names indexed by earlier ones,
// so moving a section up would make valid references fail. New objects are added to data before
// later checks can return false, which leaves cleanup to the caller.
bool SkeletonJson::readBody(Json* root, SkeletonData* data)
{
    Json* skeleton = Json::getItem(root, "skeleton");
    if (skeleton) {
        data->setHash(orEmpty(Json::getString(skeleton, "hash", nullptr)));
        data->setVersion(orEmpty(Json::getString(skeleton, "spine", nullptr)));
        data->setX(Json::getFloat(skeleton, "x", 0));
        data->setY(Json::getFloat(skeleton, "y", 0));
        data->setWidth(Json::getFloat(skeleton, "width", 0));
        data->setHeight(Json::getFloat(skeleton, "height", 0));
        data->setFps(Json::getFloat(skeleton, "fps", 30));
        data->setAudioPath(orEmpty(Json::getString(skeleton, "audio", nullptr)));
        data->setImagesPath(orEmpty(Json::getString(skeleton, "images", nullptr)));
    }

    // Bones.
    Json* bones = Json::getItem(root, "bones");
    // Bones are the one required section. The others are skipped without an error when they are
    // absent or of the wrong JSON type.
    if (!isArray(bones)) {
        setError("Skeleton has no bones array", "");
        return false;
    }
    data->getBones().reserve(static_cast<size_t>(bones->_size));
    for (Json* map = bones->_child; map; map = map->_next) {
        BoneData* parent = nullptr;
        const char* parentName = Json::getString(map, "parent", nullptr);
        if (parentName) {
            // The parent must come earlier in the array, because only bones already read are in
            // the index. This keeps parents ahead of their children and also rejects a bone that
            // names itself or a later bone as its parent.
            parent = findBone(data, parentName);
            if (!parent) {
                setError("Parent bone not found: ", parentName);
                return false;
            }
        }
        auto* bone = new (__FILE__, __LINE__)
            BoneData(static_cast<int>(data->getBones().size()), orEmpty(Json::getString(map, "name", nullptr)), parent);
        // The name is indexed before the bone is added, so size() is still the bone's own
        // position. The same order is used for slots, constraints, skins and events.
        addName(_bones, bone->getName(), data->getBones().size());
        data->getBones().add(bone);
        // _scale applies to lengths and positions only. With a _scale of 0.5, a length of 100
        // becomes 50, while rotation, scale and shear keep their values.
        bone->setLength(Json::getFloat(map, "length", 0) * _scale);
        bone->setX(Json::getFloat(map, "x", 0) * _scale);
        bone->setY(Json::getFloat(map, "y", 0) * _scale);
        bone->setRotation(Json::getFloat(map, "rotation", 0));
        bone->setScaleX(Json::getFloat(map, "scaleX", 1));
        bone->setScaleY(Json::getFloat(map, "scaleY", 1));
        bone->setShearX(Json::getFloat(map, "shearX", 0));
        bone->setShearY(Json::getFloat(map, "shearY", 0));
        const char* transform = orEmpty(Json::getString(map, "transform", "normal"));
        // An unknown transform name falls through to the normal mode without an error.
        TransformMode mode = TransformMode_Normal;
        if (strcmp(transform, "onlyTranslation") == 0)
            mode = TransformMode_OnlyTranslation;
        else if (strcmp(transform, "noRotationOrReflection") == 0)
            mode = TransformMode_NoRotationOrReflection;
        else if (strcmp(transform, "noScale") == 0)
            mode = TransformMode_NoScale;
        else if (strcmp(transform, "noScaleOrReflection") == 0)
            mode = TransformMode_NoScaleOrReflection;
        bone->setTransformMode(mode);
        bone->setSkinRequired(Json::getBoolean(map, "skin", false));
    }

    // Slots.
    Json* slots = Json::getItem(root, "slots");
    if (isArray(slots)) {
        data->getSlots().reserve(static_cast<size_t>(slots->_size));
        for (Json* map = slots->_child; map; map = map->_next) {
            const char* boneName = Json::getString(map, "bone", nullptr);
            BoneData* boneData = findBone(data, boneName);
            // Every slot needs a bone: a missing "bone" key gives a null name, which findBone
            // reports as not found just like an unknown one.
            if (!boneData) {
                setError("Slot bone not found: ", boneName);
                return false;
            }
            auto* slot = new (__FILE__, __LINE__) SlotData(static_cast<int>(data->getSlots().size()),
                                                           orEmpty(Json::getString(map, "name", nullptr)), *boneData);
            addName(_slots, slot->getName(), data->getSlots().size());
            data->getSlots().add(slot);
            const char* color = Json::getString(map, "color", nullptr);
            if (color) readColor(slot->getColor(), color, true);
            const char* dark = Json::getString(map, "dark", nullptr);
            if (dark) {
                // The dark colour is read without alpha, which sets its alpha to 1. The flag is
                // set only here, so a slot without a "dark" key is not marked as having a dark
                // colour.
                readColor(slot->getDarkColor(), dark, false);
                slot->setHasDarkColor(true);
            }
            Json* attachment = Json::getItem(map, "attachment");
            // The key may be present with a JSON null, in which case there is no string and the
            // attachment name becomes empty.
            if (attachment) slot->setAttachmentName(orEmpty(attachment->_valueString));
            const char* blend = Json::getString(map, "blend", nullptr);
            if (blend) {
                // An unrecognised blend name leaves the blend mode that SlotData was constructed
                // with.
                if (strcmp(blend, "additive") == 0)
                    slot->setBlendMode(BlendMode_Additive);
                else if (strcmp(blend, "multiply") == 0)
                    slot->setBlendMode(BlendMode_Multiply);
                else if (strcmp(blend, "screen") == 0)
                    slot->setBlendMode(BlendMode_Screen);
            }
        }
    }

    // Reads a constraint's "bones" list; false with the error set when one is unknown.
    auto readConstraintBones = [&](Json* map, Vector<BoneData*>& out, const char* message) {
        Json* list = Json::getItem(map, "bones");
        if (!isArray(list)) {
            setError(message, "");
            return false;
        }
        out.reserve(static_cast<size_t>(list->_size));
        for (Json* b = list->_child; b; b = b->_next) {
            BoneData* bone = b->_type == Json::JSON_STRING ? findBone(data, b->_valueString) : nullptr;
            if (!bone) {
                setError(message, b->_valueString);
                return false;
            }
            out.add(bone);
        }
        return true;
    };

    // IK constraints.
    Json* ik = Json::getItem(root, "ik");
    if (isArray(ik)) {
        for (Json* map = ik->_child; map; map = map->_next) {
            auto* c = new (__FILE__, __LINE__) IkConstraintData(orEmpty(Json::getString(map, "name", nullptr)));
            addName(_ikConstraints, c->getName(), data->getIkConstraints().size());
            // The constraint joins data before its bones and target are checked, so a failure
            // below leaves it reachable from the data that the caller deletes.
            data->getIkConstraints().add(c);
            c->setOrder(static_cast<size_t>(Json::getInt(map, "order", 0)));
            c->setSkinRequired(Json::getBoolean(map, "skin", false));
            if (!readConstraintBones(map, c->getBones(), "IK bone not found: ")) return false;
            const char* target = Json::getString(map, "target", nullptr);
            c->setTarget(findBone(data, target));
            if (!c->getTarget()) {
                setError("Target bone not found: ", target);
                return false;
            }
            c->setMix(Json::getFloat(map, "mix", 1));
            // Softness is a distance and follows _scale, whereas mix is a proportion and does not.
            c->setSoftness(Json::getFloat(map, "softness", 0) * _scale);
            // Any non-zero value selects direction 1 and zero selects -1, so the stored direction
            // is never 0. A missing key counts as positive.
            c->setBendDirection(Json::getInt(map, "bendPositive", 1) ? 1 : -1);
            c->setCompress(Json::getInt(map, "compress", 0) != 0);
            c->setStretch(Json::getInt(map, "stretch", 0) != 0);
            c->setUniform(Json::getInt(map, "uniform", 0) != 0);
        }
    }

    // Transform constraints.
    Json* transform = Json::getItem(root, "transform");
    if (isArray(transform)) {
        for (Json* map = transform->_child; map; map = map->_next) {
            auto* c =
                new (__FILE__, __LINE__) TransformConstraintData(orEmpty(Json::getString(map, "name", nullptr)));
            addName(_transformConstraints, c->getName(), data->getTransformConstraints().size());
            data->getTransformConstraints().add(c);
            c->setOrder(static_cast<size_t>(Json::getInt(map, "order", 0)));
            c->setSkinRequired(Json::getBoolean(map, "skin", false));
            if (!readConstraintBones(map, c->_bones, "Transform bone not found: ")) return false;
            const char* target = Json::getString(map, "target", nullptr);
            c->_target = findBone(data, target);
            if (!c->_target) {
                setError("Target bone not found: ", target);
                return false;
            }
            c->_local = Json::getInt(map, "local", 0) != 0;
            c->_relative = Json::getInt(map, "relative", 0) != 0;
            // These are offsets, so a missing one is 0, including the scale offsets, whereas a
            // bone's own scale defaults to 1. Only the x and y offsets are distances and take
            // _scale.
            c->_offsetRotation = Json::getFloat(map, "rotation", 0);
            c->_offsetX = Json::getFloat(map, "x", 0) * _scale;
            c->_offsetY = Json::getFloat(map, "y", 0) * _scale;
            c->_offsetScaleX = Json::getFloat(map, "scaleX", 0);
            c->_offsetScaleY = Json::getFloat(map, "scaleY", 0);
            c->_offsetShearY = Json::getFloat(map, "shearY", 0);
            c->_rotateMix = Json::getFloat(map, "rotateMix", 1);
            c->_translateMix = Json::getFloat(map, "translateMix", 1);
            c->_scaleMix = Json::getFloat(map, "scaleMix", 1);
            c->_shearMix = Json::getFloat(map, "shearMix", 1);
        }
    }

    // Path constraints.
    Json* path = Json::getItem(root, "path");
    if (isArray(path)) {
        for (Json* map = path->_child; map; map = map->_next) {
            auto* c = new (__FILE__, __LINE__) PathConstraintData(orEmpty(Json::getString(map, "name", nullptr)));
            addName(_pathConstraints, c->getName(), data->getPathConstraints().size());
            data->getPathConstraints().add(c);
            c->setOrder(static_cast<size_t>(Json::getInt(map, "order", 0)));
            c->setSkinRequired(Json::getBoolean(map, "skin", false));
            if (!readConstraintBones(map, c->getBones(), "Path bone not found: ")) return false;
            const char* target = Json::getString(map, "target", nullptr);
            // A path constraint targets a slot, not a bone as the other two kinds do, so this
            // lookup depends on the slots section having been read.
            c->setTarget(findSlot(data, target));
            if (!c->getTarget()) {
                setError("Target slot not found: ", target);
                return false;
            }
            const char* positionMode = orEmpty(Json::getString(map, "positionMode", "percent"));
            // The modes have to be set before position and spacing are read, because they decide
            // whether those numbers are scaled. Any position mode other than "percent" is taken as
            // fixed, while unknown spacing and rotate modes fall back to length and tangent.
            c->setPositionMode(strcmp(positionMode, "percent") == 0 ? PositionMode_Percent : PositionMode_Fixed);
            const char* spacingMode = orEmpty(Json::getString(map, "spacingMode", "length"));
            c->setSpacingMode(strcmp(spacingMode, "fixed") == 0     ? SpacingMode_Fixed
                              : strcmp(spacingMode, "percent") == 0 ? SpacingMode_Percent
                                                                    : SpacingMode_Length);
            const char* rotateMode = orEmpty(Json::getString(map, "rotateMode", "tangent"));
            c->setRotateMode(strcmp(rotateMode, "chain") == 0        ? RotateMode_Chain
                             : strcmp(rotateMode, "chainScale") == 0 ? RotateMode_ChainScale
                                                                     : RotateMode_Tangent);
            c->setOffsetRotation(Json::getFloat(map, "rotation", 0));
            float position = Json::getFloat(map, "position", 0);
            // A fixed position is a distance and a percent position is a fraction of the path.
            // With a _scale of 0.5, a fixed 100 becomes 50, but a percent value of 0.25 stays
            // 0.25. Spacing follows the same rule, with length and fixed as its distance modes.
            if (c->getPositionMode() == PositionMode_Fixed) position *= _scale;
            c->setPosition(position);
            float spacing = Json::getFloat(map, "spacing", 0);
            if (c->getSpacingMode() == SpacingMode_Length || c->getSpacingMode() == SpacingMode_Fixed)
                spacing *= _scale;
            c->setSpacing(spacing);
            c->setRotateMix(Json::getFloat(map, "rotateMix", 1));
            c->setTranslateMix(Json::getFloat(map, "translateMix", 1));
        }
    }

    // Skins: an array of skin objects, or the older object keyed by skin name.
    Json* skins = Json::getItem(root, "skins");
    if (isArray(skins) || isObject(skins)) {
        data->getSkins().reserve(static_cast<size_t>(skins->_size));
        for (Json* skinMap = skins->_child; skinMap; skinMap = skinMap->_next) {
            const char* skinName = Json::getString(skinMap, "name", nullptr);
            // In the array layout the name is a field of the skin object; in the keyed layout it
            // is the key under which the object is stored.
            if (!skinName || !*skinName) skinName = orEmpty(skinMap->_name);
            auto* skin = new (__FILE__, __LINE__) Skin(skinName);
            addName(_skins, skin->getName(), data->getSkins().size());
            data->getSkins().add(skin);
            // The default skin is also the one resolveLinkedMeshes uses for linked meshes that
            // name no skin.
            if (strcmp(skinName, "default") == 0) data->setDefaultSkin(skin);

            Json* list = Json::getItem(skinMap, "bones");
            if (isArray(list)) {
                for (Json* b = list->_child; b; b = b->_next) {
                    BoneData* bone = b->_type == Json::JSON_STRING ? findBone(data, b->_valueString) : nullptr;
                    if (!bone) {
                        setError("Skin bone not found: ", b->_valueString);
                        return false;
                    }
                    skin->getBones().add(bone);
                }
            }
            // One loop serves all three constraint lists. The kind number picks the index to
            // search and the vector to fetch from, since positions in one constraint vector mean
            // nothing in another.
            struct {
                const char* key;
                const char* message;
                int kind;
            } constraintLists[] = {{"ik", "Skin IK constraint not found: ", 0},
                                   {"transform", "Skin transform constraint not found: ", 1},
                                   {"path", "Skin path constraint not found: ", 2}};
            for (const auto& kind : constraintLists) {
                list = Json::getItem(skinMap, kind.key);
                if (!isArray(list)) continue;
                for (Json* n = list->_child; n; n = n->_next) {
                    ConstraintData* constraint = nullptr;
                    if (n->_type == Json::JSON_STRING) {
                        int at;
                        if (kind.kind == 0 && (at = indexOf(_ikConstraints, n->_valueString)) >= 0)
                            constraint = data->getIkConstraints()[static_cast<size_t>(at)];
                        if (kind.kind == 1 && (at = indexOf(_transformConstraints, n->_valueString)) >= 0)
                            constraint = data->getTransformConstraints()[static_cast<size_t>(at)];
                        if (kind.kind == 2 && (at = indexOf(_pathConstraints, n->_valueString)) >= 0)
                            constraint = data->getPathConstraints()[static_cast<size_t>(at)];
                    }
                    if (!constraint) {
                        setError(kind.message, n->_valueString);
                        return false;
                    }
                    skin->getConstraints().add(constraint);
                }
            }

            Json* attachments = Json::getItem(skinMap, "attachments");
            // Without an "attachments" map the skin object itself is walked as if its keys were
            // slot names. That is why keys that match no slot, such as a bone list, are passed
            // over in this layout.
            if (!attachments) attachments = skinMap;
            if (!isObject(attachments)) continue;
            for (Json* slotMap = attachments->_child; slotMap; slotMap = slotMap->_next) {
                if (!isObject(slotMap) || !slotMap->_name) continue;
                int slotIndex = indexOf(_slots, slotMap->_name);
                if (slotIndex < 0) {
                    // Only an explicit attachments map names slots; the old layout mixes in other keys.
                    if (attachments != skinMap) {
                        setError("Skin slot not found: ", slotMap->_name);
                        return false;
                    }
                    continue;
                }
                for (Json* entry = slotMap->_child; entry; entry = entry->_next) {
                    if (!isObject(entry)) continue;
                    String skinKey(orEmpty(entry->_name));
                    bool failed = false;
                    // readAttachment returns null both for an error and when the loader declines
                    // to create an attachment. Clearing the message first makes the two
                    // distinguishable: null with a message stops the read, and null without one
                    // just leaves the entry out of the skin.
                    _error = "";
                    Attachment* attachment = readAttachment(entry, data, skin, slotIndex, skinKey);
                    if (!attachment && !_error.isEmpty()) failed = true;
                    if (failed) return false;
                    // The attachment is stored under the key from the skin map, which can differ
                    // from the attachment's own name. Linked meshes and deform timelines look it
                    // up by this same key.
                    if (attachment) skin->setAttachment(static_cast<size_t>(slotIndex), skinKey, attachment);
                }
            }
        }
    }

    // Runs once all skins are in, because a linked mesh may name a parent in a skin listed later.
    // It must also come before the animations, whose deform frames are sized from the bones and
    // vertices of the attachment.
    if (!resolveLinkedMeshes(data)) return false;

    // Events.
    Json* events = Json::getItem(root, "events");
    if (isObject(events)) {
        data->getEvents().reserve(static_cast<size_t>(events->_size));
        for (Json* map = events->_child; map; map = map->_next) {
            auto* event = new (__FILE__, __LINE__) EventData(orEmpty(map->_name));
            addName(_events, event->getName(), data->getEvents().size());
            data->getEvents().add(event);
            event->setIntValue(Json::getInt(map, "int", 0));
            event->setFloatValue(Json::getFloat(map, "float", 0));
            event->setStringValue(orEmpty(Json::getString(map, "string", nullptr)));
            const char* audio = Json::getString(map, "audio", nullptr);
            event->setAudioPath(orEmpty(audio));
            // Volume and balance are read only for events that have a sound; for the others
            // EventData keeps its own values.
            if (audio) {
                event->setVolume(Json::getFloat(map, "volume", 1));
                event->setBalance(Json::getFloat(map, "balance", 0));
            }
        }
    }

    // Animations: a failing one is left out and its message kept.
    Json* animations = Json::getItem(root, "animations");
    if (isObject(animations)) {
        // Each animation starts with an empty message, and the last failure is put back after the
        // loop. The read still counts as successful, so a caller can receive a skeleton together
        // with a non-empty error; when several animations fail, only the last message remains.
        String lastError;
        for (Json* map = animations->_child; map; map = map->_next) {
            _error = "";
            Animation* animation = readAnimation(map, data);
            if (animation)
                data->getAnimations().add(animation);
            else
                lastError = _error;
        }
        _error = lastError;
    }
    return true;
}

// Connects each recorded linked mesh to the mesh whose geometry it shares. readAttachment can't do
// this because the parent may not have been read yet. An entry whose skin or parent can't be used
// is passed over and the read goes on, so every path returns true.
bool SkeletonJson::resolveLinkedMeshes(SkeletonData* data)
{
    for (size_t i = 0; i < _linkedMeshes.size(); ++i) {
        LinkedMesh* linked = _linkedMeshes[i];
        // A mesh that a later entry of its skin replaced is dropped with its record.
        if (!isLinkedMeshStored(linked)) continue;
        int skinIndex = indexOf(_skins, linked->_skin.buffer());
        // An empty skin name means the default skin, which is itself null if the document has
        // none. A name that is not in the index also gives null, and both cases are skipped below.
        Skin* skin = linked->_skin.isEmpty() ? data->getDefaultSkin()
                     : skinIndex >= 0        ? data->getSkins()[static_cast<size_t>(skinIndex)]
                                             : nullptr;
        if (!skin) continue;
        // The parent is looked up in the linked mesh's own slot, so a mesh can borrow geometry
        // only from an attachment of the same slot, though possibly in another skin.
        Attachment* parent = skin->getAttachment(linked->_slotIndex, linked->_parent);
        // Only a mesh can lend its geometry; a linked mesh naming itself would have none.
        if (!parent || !parent->getRTTI().isExactly(MeshAttachment::rtti) || parent == linked->_mesh) continue;
        auto* parentMesh = static_cast<MeshAttachment*>(parent);
        // With the deform flag set, the mesh follows deform timelines made for its parent;
        // otherwise it is its own deform attachment and needs its own timelines.
        linked->_mesh->setDeformAttachment(linked->_inheritDeform ? parentMesh : linked->_mesh);
        linked->_mesh->setParentMesh(parentMesh);
        // readAttachment returns a linked mesh before its UVs are computed or the loader has
        // configured it. Both steps happen here instead, after the parent has been set, because
        // the UVs come from the parent's geometry.
        linked->_mesh->updateUVs();
        _attachmentLoader->configureAttachment(linked->_mesh);
    }
    clearLinkedMeshes();
    return true;
}

// Reads positions in either of two layouts, told apart by count alone. verticesLength is two
// floats per vertex; a list of exactly that size is plain x, y pairs. Any other size is parsed as
// weighted: per vertex a bone count, then bone index, x, y and weight for each bone. On false the
// caller must delete the attachment, whose world length has already been set.
bool SkeletonJson::readVertices(Json* map, VertexAttachment* attachment, size_t verticesLength, SkeletonData* data)
{
    attachment->setWorldVerticesLength(verticesLength);
    Json* list = Json::getItem(map, "vertices");
    if (!isArray(list)) {
        setError("Attachment has no vertices: ", attachment->getName().buffer());
        return false;
    }
    Vector<float> values;
    values.reserve(static_cast<size_t>(list->_size));
    for (Json* v = list->_child; v; v = v->_next) values.add(v->_valueFloat);
    // A triangle has a verticesLength of 6, so six values are plain positions. The same triangle
    // bound to one bone per vertex takes 3 * (1 + 4) = 15 values and goes to the weighted parser.
    if (values.size() == verticesLength) {
        Vector<float>& out = attachment->getVertices();
        out.clear();
        out.reserve(verticesLength);
        for (size_t i = 0; i < values.size(); ++i) out.add(values[i] * _scale);
        return true;
    }
    Vertices weighted;
    size_t vertexCount = 0;
    for (size_t i = 0; i < values.size();) {
        // Checked as a float first: converting one outside int's range (infinity, say) is undefined.
        float countValue = values[i++];
        // Written as a negated comparison so that NaN is rejected too. The right side is how many
        // groups of four can still follow: with 15 values and the first count read, 14 / 4 = 3.5,
        // so a count of 1 passes and 4 fails.
        if (!(countValue >= 0) || countValue > static_cast<float>(values.size() - i) / 4) {
            setError("Invalid weighted vertices: ", attachment->getName().buffer());
            return false;
        }
        int boneCount = static_cast<int>(countValue);
        // Repeats the bound in whole numbers. A float can't hold every integer above 2^24, so for
        // a very long list the test above is only approximate, and the loop below reads values[i +
        // 3] without a further check.
        if (values.size() - i < static_cast<size_t>(boneCount) * 4) {
            setError("Invalid weighted vertices: ", attachment->getName().buffer());
            return false;
        }
        // The bone list holds, for each vertex, its bone count followed by that many indices. A
        // vertex bound to bones 2 and 5 adds 2, 2, 5 here and two x, y, weight triples to the
        // vertices.
        weighted._bones.add(static_cast<size_t>(boneCount));
        for (int b = 0; b < boneCount; ++b, i += 4) {
            float boneIndex = values[i];
            // Bone indices refer to positions in the bones vector, so they are checked against its
            // size before the conversion to size_t; the negated form again rejects NaN.
            if (!(boneIndex >= 0) || boneIndex >= static_cast<float>(data->getBones().size())) {
                setError("Invalid weighted vertices: ", attachment->getName().buffer());
                return false;
            }
            weighted._bones.add(static_cast<size_t>(boneIndex));
            weighted._vertices.add(values[i + 1] * _scale);
            weighted._vertices.add(values[i + 2] * _scale);
            // The weight is a proportion, so it is the one stored value here that is not scaled.
            weighted._vertices.add(values[i + 3]);
        }
        vertexCount++;
    }
    // Each vertex gives two world floats; any other count would make the pose read past the data.
    if (vertexCount * 2 != verticesLength) {
        setError("Invalid weighted vertices: ", attachment->getName().buffer());
        return false;
    }
    // The result is collected locally and handed over only after the whole list has passed, so a
    // rejected list leaves no partial bones or vertices in the attachment.
    attachment->getBones().assign(weighted._bones);
    attachment->getVertices().assign(weighted._vertices);
    return true;
}

// Builds one attachment through the loader, with _scale applied to distances. The caller owns the
// result and puts it in the skin. Null with _error set is a failure; null without it means the
// loader declined. Every failure after creation deletes the attachment first, since it is not in a
// skin yet and nothing else would free it.
Attachment* SkeletonJson::readAttachment(Json* map, SkeletonData* data, Skin* skin, int slotIndex,
                                         const String& skinKey)
{
    // The names fall back in a chain: without "name" the skin key is used, and without "path" the
    // resulting name is. An entry "head" with neither key asks the loader for path "head".
    String name(orEmpty(Json::getString(map, "name", skinKey.buffer())));
    String path(orEmpty(Json::getString(map, "path", name.buffer())));
    const char* type = Json::getString(map, "type", "region");
    if (!type) type = "";

    if (strcmp(type, "region") == 0) {
        RegionAttachment* region = _attachmentLoader->newRegionAttachment(*skin, name, path);
        if (!region) return nullptr;
        region->setPath(path);
        region->setX(Json::getFloat(map, "x", 0) * _scale);
        region->setY(Json::getFloat(map, "y", 0) * _scale);
        region->setScaleX(Json::getFloat(map, "scaleX", 1));
        region->setScaleY(Json::getFloat(map, "scaleY", 1));
        region->setRotation(Json::getFloat(map, "rotation", 0));
        region->setWidth(Json::getFloat(map, "width", 32) * _scale);
        region->setHeight(Json::getFloat(map, "height", 32) * _scale);
        const char* color = Json::getString(map, "color", nullptr);
        if (color) readColor(region->getColor(), color, true);
        // The corner offsets are computed from position, scale, rotation and size, so this has to
        // follow all of those setters.
        region->updateOffset();
        _attachmentLoader->configureAttachment(region);
        return region;
    }
    if (strcmp(type, "mesh") == 0 || strcmp(type, "linkedmesh") == 0) {
        MeshAttachment* mesh = _attachmentLoader->newMeshAttachment(*skin, name, path);
        if (!mesh) return nullptr;
        mesh->setPath(path);
        const char* color = Json::getString(map, "color", nullptr);
        if (color) readColor(mesh->getColor(), color, true);
        mesh->setWidth(Json::getFloat(map, "width", 32) * _scale);
        mesh->setHeight(Json::getFloat(map, "height", 32) * _scale);
        const char* parent = Json::getString(map, "parent", nullptr);
        // The "parent" key, not the type string, makes a mesh linked. A "linkedmesh" without a
        // parent goes on below and must bring its own triangles and UVs.
        if (parent) {
            // The record keeps what resolveLinkedMeshes will need: skin name, slot, parent key and
            // deform flag. The mesh itself is returned to be stored in the skin like any other,
            // and has no geometry until it is resolved.
            addLinkedMesh(_linkedMeshes,
                          new (__FILE__, __LINE__) LinkedMesh(mesh, orEmpty(Json::getString(map, "skin", nullptr)),
                                                              static_cast<size_t>(slotIndex), parent,
                                                              Json::getInt(map, "deform", 1) != 0));
            return mesh;
        }
        Json* triangles = Json::getItem(map, "triangles");
        Json* uvs = Json::getItem(map, "uvs");
        // UVs come in u, v pairs, so an odd count can't describe whole vertices. The count also
        // fixes the vertex count: eight UV values mean four vertices.
        if (!isArray(triangles) || !isArray(uvs) || uvs->_size % 2 != 0) {
            delete mesh;
            setError("Invalid mesh: ", name.buffer());
            return nullptr;
        }
        size_t vertexCount = static_cast<size_t>(uvs->_size) / 2;
        for (Json* t = triangles->_child; t; t = t->_next) {
            // Indices beyond the vertices would send the renderer and the clipper past their arrays.
            if (t->_valueInt < 0 || static_cast<size_t>(t->_valueInt) >= vertexCount) {
                delete mesh;
                setError("Invalid mesh: ", name.buffer());
                return nullptr;
            }
            mesh->getTriangles().add(static_cast<unsigned short>(t->_valueInt));
        }
        // Three indices make a triangle, so a leftover one or two means that the list is
        // malformed.
        if (mesh->getTriangles().size() % 3 != 0) {
            delete mesh;
            setError("Invalid mesh: ", name.buffer());
            return nullptr;
        }
        for (Json* u = uvs->_child; u; u = u->_next) mesh->getRegionUVs().add(u->_valueFloat);
        // Positions use two floats per vertex just as UVs do, so the UV count doubles as the
        // expected vertices length. readVertices has set the message when it fails, so only the
        // mesh is left to delete.
        if (!readVertices(map, mesh, static_cast<size_t>(uvs->_size), data)) {
            delete mesh;
            return nullptr;
        }
        // Needs the region UVs filled in above, from which the final texture coordinates are
        // derived.
        mesh->updateUVs();
        mesh->setHullLength(Json::getInt(map, "hull", 0));
        Json* edges = Json::getItem(map, "edges");
        if (isArray(edges)) {
            for (Json* e = edges->_child; e; e = e->_next) mesh->getEdges().add(static_cast<unsigned short>(e->_valueInt));
        }
        _attachmentLoader->configureAttachment(mesh);
        return mesh;
    }
    // The remaining vertex types have no UVs to count, so they state their vertex count. A
    // negative one is treated as 0, and the doubling is done in size_t so that a large count can't
    // overflow int.
    int vertexCountKey = Json::getInt(map, "vertexCount", 0);
    if (vertexCountKey < 0) vertexCountKey = 0;
    size_t verticesLength = static_cast<size_t>(vertexCountKey) * 2;
    if (strcmp(type, "boundingbox") == 0) {
        BoundingBoxAttachment* box = _attachmentLoader->newBoundingBoxAttachment(*skin, name);
        if (!box) return nullptr;
        if (!readVertices(map, box, verticesLength, data)) {
            delete box;
            return nullptr;
        }
        _attachmentLoader->configureAttachment(box);
        return box;
    }
    if (strcmp(type, "path") == 0) {
        PathAttachment* pathAttachment = _attachmentLoader->newPathAttachment(*skin, name);
        if (!pathAttachment) return nullptr;
        pathAttachment->setClosed(Json::getInt(map, "closed", 0) != 0);
        pathAttachment->setConstantSpeed(Json::getInt(map, "constantSpeed", 1) != 0);
        Json* lengths = Json::getItem(map, "lengths");
        // One length is expected for every three vertices, so a vertexCount of 6 needs two
        // lengths. Extra lengths in the document are ignored.
        size_t lengthCount = static_cast<size_t>(vertexCountKey / 3);
        if (!readVertices(map, pathAttachment, verticesLength, data)) {
            delete pathAttachment;
            return nullptr;
        }
        // Besides rejecting short lists, this is what lets the loop below follow lengthCount links
        // without testing l for null.
        if (!isArray(lengths) || static_cast<size_t>(lengths->_size) < lengthCount) {
            delete pathAttachment;
            setError("Invalid path lengths: ", name.buffer());
            return nullptr;
        }
        Json* l = lengths->_child;
        for (size_t i = 0; i < lengthCount; ++i, l = l->_next) pathAttachment->getLengths().add(l->_valueFloat * _scale);
        _attachmentLoader->configureAttachment(pathAttachment);
        return pathAttachment;
    }
    if (strcmp(type, "clipping") == 0) {
        ClippingAttachment* clip = _attachmentLoader->newClippingAttachment(*skin, name);
        if (!clip) return nullptr;
        const char* end = Json::getString(map, "end", nullptr);
        // The end slot is optional. A name that matches no slot passes null on and is not reported
        // as an error.
        if (end) clip->setEndSlot(findSlot(data, end));
        if (!readVertices(map, clip, verticesLength, data)) {
            delete clip;
            return nullptr;
        }
        _attachmentLoader->configureAttachment(clip);
        return clip;
    }
    if (strcmp(type, "point") == 0) {
        PointAttachment* point = _attachmentLoader->newPointAttachment(*skin, name);
        if (!point) return nullptr;
        point->setX(Json::getFloat(map, "x", 0) * _scale);
        point->setY(Json::getFloat(map, "y", 0) * _scale);
        point->setRotation(Json::getFloat(map, "rotation", 0));
        _attachmentLoader->configureAttachment(point);
        return point;
    }
    // An unknown type sets the message, so readBody stops reading the whole skeleton instead of
    // leaving out one attachment.
    setError("Unknown attachment type: ", type);
    return nullptr;
}

// Turns one animation object into timelines, with names resolved through the indexes readBody has
// filled. Any unknown name abandons this animation alone. Until the end the timelines belong to
// the local vector, so a new one must be in that vector before any code that can call fail, or it
// would leak.
Animation* SkeletonJson::readAnimation(Json* root, SkeletonData* data)
{
    Vector<Timeline*> timelines;
    float duration = 0;
    // Sets the message, deletes the timelines gathered so far and yields null, so that every error
    // exit can be a single return statement.
    auto fail = [&](const char* message, const char* name) {
        setError(message, name);
        ContainerUtil::cleanUpVectorOfPointers(timelines);
        return nullptr;
    };
    auto frameCount = [](Json* frames) { return frames->_size; };
    // Called once a timeline is filled, and suitable only where filling it can't fail. It also
    // stretches the duration to the latest final frame: timelines ending at 0.5 and 1.2 give 1.2.
    auto done = [&](Timeline* timeline, Json* frames) {
        timelines.add(timeline);
        float last = lastFrameTime(frames);
        if (last > duration) duration = last;
    };

    Json* slots = Json::getItem(root, "slots");
    if (isObject(slots)) {
        for (Json* slotMap = slots->_child; slotMap; slotMap = slotMap->_next) {
            int slotIndex = indexOf(_slots, slotMap->_name);
            if (slotIndex < 0) return fail("Slot not found: ", slotMap->_name);
            for (Json* timelineMap = slotMap->_child; timelineMap; timelineMap = timelineMap->_next) {
                const char* kind = orEmpty(timelineMap->_name);
                bool known = strcmp(kind, "attachment") == 0 || strcmp(kind, "color") == 0 ||
                             strcmp(kind, "twoColor") == 0;
                // The kind is checked before the emptiness test, so a misspelt timeline name is an
                // error even when its list is empty, while a known kind with no frames is skipped.
                if (!known) return fail("Invalid timeline type for a slot: ", kind);
                if (!isArray(timelineMap) || frameCount(timelineMap) == 0) continue;
                if (strcmp(kind, "attachment") == 0) {
                    auto* t = new (__FILE__, __LINE__) AttachmentTimeline(frameCount(timelineMap));
                    t->setSlotIndex(static_cast<size_t>(slotIndex));
                    int i = 0;
                    for (Json* f = timelineMap->_child; f; f = f->_next, ++i) {
                        // A frame whose name is missing or JSON null is stored with an empty
                        // attachment name.
                        Json* name = Json::getItem(f, "name");
                        t->setFrame(i, Json::getFloat(f, "time", 0), name ? orEmpty(name->_valueString) : "");
                    }
                    done(t, timelineMap);
                } else if (strcmp(kind, "color") == 0) {
                    auto* t = new (__FILE__, __LINE__) ColorTimeline(frameCount(timelineMap));
                    t->setSlotIndex(slotIndex);
                    int i = 0;
                    for (Json* f = timelineMap->_child; f; f = f->_next, ++i) {
                        Color c;
                        readColor(c, Json::getString(f, "color", nullptr), true);
                        t->setFrame(i, Json::getFloat(f, "time", 0), c.r, c.g, c.b, c.a);
                        readCurve(f, t, static_cast<size_t>(i));
                    }
                    done(t, timelineMap);
                } else {
                    auto* t = new (__FILE__, __LINE__) TwoColorTimeline(frameCount(timelineMap));
                    t->setSlotIndex(slotIndex);
                    int i = 0;
                    for (Json* f = timelineMap->_child; f; f = f->_next, ++i) {
                        Color light, dark;
                        readColor(light, Json::getString(f, "light", nullptr), true);
                        // Only the light colour carries alpha; the dark one passes just its three
                        // colour components to the frame.
                        readColor(dark, Json::getString(f, "dark", nullptr), false);
                        t->setFrame(i, Json::getFloat(f, "time", 0), light.r, light.g, light.b, light.a, dark.r,
                                    dark.g, dark.b);
                        readCurve(f, t, static_cast<size_t>(i));
                    }
                    done(t, timelineMap);
                }
            }
        }
    }

    Json* bones = Json::getItem(root, "bones");
    if (isObject(bones)) {
        for (Json* boneMap = bones->_child; boneMap; boneMap = boneMap->_next) {
            int boneIndex = indexOf(_bones, boneMap->_name);
            if (boneIndex < 0) return fail("Bone not found: ", boneMap->_name);
            for (Json* timelineMap = boneMap->_child; timelineMap; timelineMap = timelineMap->_next) {
                const char* kind = orEmpty(timelineMap->_name);
                bool rotate = strcmp(kind, "rotate") == 0;
                bool translate = strcmp(kind, "translate") == 0, scale = strcmp(kind, "scale") == 0,
                     shear = strcmp(kind, "shear") == 0;
                if (!rotate && !translate && !scale && !shear)
                    return fail("Invalid timeline type for a bone: ", kind);
                if (!isArray(timelineMap) || frameCount(timelineMap) == 0) continue;
                int count = frameCount(timelineMap);
                if (rotate) {
                    auto* t = new (__FILE__, __LINE__) RotateTimeline(count);
                    t->setBoneIndex(boneIndex);
                    int i = 0;
                    for (Json* f = timelineMap->_child; f; f = f->_next, ++i) {
                        t->setFrame(i, Json::getFloat(f, "time", 0), Json::getFloat(f, "angle", 0));
                        readCurve(f, t, static_cast<size_t>(i));
                    }
                    done(t, timelineMap);
                    continue;
                }
                // Scale and shear timelines derive from the translate one, so a single loop fills
                // all three through the base pointer. What differs is chosen here: scale defaults
                // to 1 instead of 0, and only translation is a distance. With a _scale of 0.5, a
                // translate x of 10 becomes 5, while a scale x of 2 stays 2.
                TranslateTimeline* t;
                float factor = 1, defaultValue = 0;
                if (scale) {
                    t = new (__FILE__, __LINE__) ScaleTimeline(count);
                    defaultValue = 1;
                } else if (shear) {
                    t = new (__FILE__, __LINE__) ShearTimeline(count);
                } else {
                    t = new (__FILE__, __LINE__) TranslateTimeline(count);
                    factor = _scale;
                }
                t->_boneIndex = boneIndex;
                int i = 0;
                for (Json* f = timelineMap->_child; f; f = f->_next, ++i) {
                    t->setFrame(i, Json::getFloat(f, "time", 0), Json::getFloat(f, "x", defaultValue) * factor,
                                Json::getFloat(f, "y", defaultValue) * factor);
                    readCurve(f, t, static_cast<size_t>(i));
                }
                done(t, timelineMap);
            }
        }
    }

    Json* ik = Json::getItem(root, "ik");
    if (isObject(ik)) {
        for (Json* map = ik->_child; map; map = map->_next) {
            int constraintIndex = indexOf(_ikConstraints, map->_name);
            if (constraintIndex < 0) return fail("IK constraint not found: ", map->_name);
            if (!isArray(map) || frameCount(map) == 0) continue;
            auto* t = new (__FILE__, __LINE__) IkConstraintTimeline(frameCount(map));
            t->_ikConstraintIndex = constraintIndex;
            int i = 0;
            for (Json* f = map->_child; f; f = f->_next, ++i) {
                // Missing keys take the same defaults as the constraint's setup values in
                // readBody, and softness is scaled the same way, so that animated and setup values
                // share one unit.
                t->setFrame(i, Json::getFloat(f, "time", 0), Json::getFloat(f, "mix", 1),
                            Json::getFloat(f, "softness", 0) * _scale, Json::getInt(f, "bendPositive", 1) ? 1 : -1,
                            Json::getInt(f, "compress", 0) != 0, Json::getInt(f, "stretch", 0) != 0);
                readCurve(f, t, static_cast<size_t>(i));
            }
            done(t, map);
        }
    }

    Json* transform = Json::getItem(root, "transform");
    if (isObject(transform)) {
        for (Json* map = transform->_child; map; map = map->_next) {
            int constraintIndex = indexOf(_transformConstraints, map->_name);
            if (constraintIndex < 0) return fail("Transform constraint not found: ", map->_name);
            if (!isArray(map) || frameCount(map) == 0) continue;
            auto* t = new (__FILE__, __LINE__) TransformConstraintTimeline(frameCount(map));
            t->_transformConstraintIndex = constraintIndex;
            size_t i = 0;
            for (Json* f = map->_child; f; f = f->_next, ++i) {
                t->setFrame(i, Json::getFloat(f, "time", 0), Json::getFloat(f, "rotateMix", 1),
                            Json::getFloat(f, "translateMix", 1), Json::getFloat(f, "scaleMix", 1),
                            Json::getFloat(f, "shearMix", 1));
                readCurve(f, t, i);
            }
            done(t, map);
        }
    }

    Json* paths = Json::getItem(root, "path");
    // The section is accepted under either key, with "path" winning if both are present.
    if (!paths) paths = Json::getItem(root, "paths");
    if (isObject(paths)) {
        for (Json* constraintMap = paths->_child; constraintMap; constraintMap = constraintMap->_next) {
            int index = indexOf(_pathConstraints, constraintMap->_name);
            if (index < 0) return fail("Path constraint not found: ", constraintMap->_name);
            PathConstraintData* constraint = data->getPathConstraints()[index];
            for (Json* timelineMap = constraintMap->_child; timelineMap; timelineMap = timelineMap->_next) {
                if (!isArray(timelineMap) || frameCount(timelineMap) == 0) continue;
                const char* kind = orEmpty(timelineMap->_name);
                int count = frameCount(timelineMap);
                // Unlike the slot and bone sections, a kind that matches none of the three names
                // is ignored without an error.
                if (strcmp(kind, "position") == 0 || strcmp(kind, "spacing") == 0) {
                    bool position = strcmp(kind, "position") == 0;
                    PathConstraintPositionTimeline* t;
                    float factor = 1;
                    if (position) {
                        t = new (__FILE__, __LINE__) PathConstraintPositionTimeline(count);
                        // The scaling must follow the constraint's mode exactly as readBody does
                        // for the setup value. A percent position left at 0.25 in the setup pose
                        // but scaled in a frame would jump when the animation starts.
                        if (constraint->getPositionMode() == PositionMode_Fixed) factor = _scale;
                    } else {
                        t = new (__FILE__, __LINE__) PathConstraintSpacingTimeline(count);
                        if (constraint->getSpacingMode() == SpacingMode_Length ||
                            constraint->getSpacingMode() == SpacingMode_Fixed)
                            factor = _scale;
                    }
                    t->_pathConstraintIndex = index;
                    int i = 0;
                    for (Json* f = timelineMap->_child; f; f = f->_next, ++i) {
                        // The frame's value is stored under the same word as the timeline, so kind
                        // serves as the key for both position and spacing.
                        t->setFrame(i, Json::getFloat(f, "time", 0), Json::getFloat(f, kind, 0) * factor);
                        readCurve(f, t, static_cast<size_t>(i));
                    }
                    done(t, timelineMap);
                } else if (strcmp(kind, "mix") == 0) {
                    auto* t = new (__FILE__, __LINE__) PathConstraintMixTimeline(count);
                    t->_pathConstraintIndex = index;
                    int i = 0;
                    for (Json* f = timelineMap->_child; f; f = f->_next, ++i) {
                        t->setFrame(i, Json::getFloat(f, "time", 0), Json::getFloat(f, "rotateMix", 1),
                                    Json::getFloat(f, "translateMix", 1));
                        readCurve(f, t, static_cast<size_t>(i));
                    }
                    done(t, timelineMap);
                }
            }
        }
    }

    Json* deform = Json::getItem(root, "deform");
    if (isObject(deform)) {
        for (Json* skinMap = deform->_child; skinMap; skinMap = skinMap->_next) {
            int skinIndex = indexOf(_skins, skinMap->_name);
            if (skinIndex < 0) return fail("Skin not found: ", skinMap->_name);
            Skin* skin = data->getSkins()[static_cast<size_t>(skinIndex)];
            for (Json* slotMap = skinMap->_child; slotMap; slotMap = slotMap->_next) {
                int slotIndex = indexOf(_slots, slotMap->_name);
                if (slotIndex < 0) return fail("Slot not found: ", slotMap->_name);
                for (Json* timelineMap = slotMap->_child; timelineMap; timelineMap = timelineMap->_next) {
                    // The nesting is skin, slot, then attachment key, and the key is the one used
                    // in the skin, not the attachment's own name.
                    Attachment* found = skin->getAttachment(static_cast<size_t>(slotIndex), orEmpty(timelineMap->_name));
                    // Accepts every attachment derived from VertexAttachment, not just meshes. The
                    // check is also what makes the static_cast below valid, and the null case has
                    // to be tested first.
                    if (!found || !found->getRTTI().instanceOf(VertexAttachment::rtti))
                        return fail("Deform attachment not found: ", timelineMap->_name);
                    if (!isArray(timelineMap) || frameCount(timelineMap) == 0) continue;
                    auto* attachment = static_cast<VertexAttachment*>(found);
                    bool weighted = attachment->getBones().size() != 0;
                    Vector<float>& vertices = attachment->getVertices();
                    // A weighted attachment stores x, y and weight per bone influence, but a
                    // deform moves only x and y. Twelve stored floats are four influences and give
                    // 12 / 3 * 2 = 8 deform values; an unweighted attachment uses its vertex count
                    // as it stands.
                    size_t deformLength = weighted ? vertices.size() / 3 * 2 : vertices.size();
                    auto* t = new (__FILE__, __LINE__) DeformTimeline(frameCount(timelineMap));
                    t->setSlotIndex(slotIndex);
                    t->setAttachment(attachment);
                    // Added before the frames are read, because a bad offset below calls fail,
                    // which can only delete timelines already in the vector.
                    timelines.add(t);
                    int i = 0;
                    Vector<float> frameVertices;
                    for (Json* f = timelineMap->_child; f; f = f->_next, ++i) {
                        frameVertices.clear();
                        Json* values = Json::getItem(f, "vertices");
                        // Frames without vertices mean no deformation, and that looks different in
                        // the two layouts: weighted frames hold offsets, so zeros, while
                        // unweighted frames hold full positions, so a copy of the setup vertices.
                        if (!values) {
                            if (weighted)
                                frameVertices.setSize(deformLength, 0);
                            else
                                frameVertices.assign(vertices);
                        } else {
                            // A frame lists only the run of values that changes, beginning at
                            // "offset". With a length of 8, an offset of 2 and values 1 and 2 at a
                            // _scale of 1, the frame becomes 0, 0, 1, 2, 0, 0, 0, 0.
                            frameVertices.setSize(deformLength, 0);
                            int start = Json::getInt(f, "offset", 0);
                            // The run must fit entirely within the frame, since the copy below
                            // writes without a bounds test. The negative test comes first because
                            // the conversion to size_t would turn a negative start into a huge
                            // one.
                            if (start < 0 || static_cast<size_t>(start) + static_cast<size_t>(values->_size) > deformLength)
                                return fail("Deform vertices out of range: ", timelineMap->_name);
                            size_t v = static_cast<size_t>(start);
                            for (Json* n = values->_child; n; n = n->_next) frameVertices[v++] = n->_valueFloat * _scale;
                            // Turns offsets into full positions for unweighted attachments. The
                            // setup vertices were already scaled by readVertices, so they are
                            // added as they are.
                            if (!weighted) {
                                for (size_t k = 0; k < deformLength; ++k) frameVertices[k] += vertices[k];
                            }
                        }
                        t->setFrame(i, Json::getFloat(f, "time", 0), frameVertices);
                        readCurve(f, t, static_cast<size_t>(i));
                    }
                    // The duration is updated by hand because done would add the timeline to the
                    // vector a second time, and cleanup would then delete it twice.
                    float last = lastFrameTime(timelineMap);
                    if (last > duration) duration = last;
                }
            }
        }
    }

    Json* drawOrder = Json::getItem(root, "drawOrder");
    if (!drawOrder) drawOrder = Json::getItem(root, "draworder");
    if (isArray(drawOrder) && drawOrder->_size > 0) {
        auto* t = new (__FILE__, __LINE__) DrawOrderTimeline(drawOrder->_size);
        // Joins the vector before its frames are read, as several checks below can call fail.
        timelines.add(t);
        size_t slotCount = data->getSlots().size();
        size_t frameIndex = 0;
        for (Json* f = drawOrder->_child; f; f = f->_next, ++frameIndex) {
            // Stays empty for a frame without an "offsets" array. Otherwise it becomes a full list
            // in which each place holds the index of the slot drawn there.
            Vector<int> order;
            Json* offsets = Json::getItem(f, "offsets");
            if (isArray(offsets)) {
                // The value -1 marks a place not yet taken. Moved slots claim their places first,
                // and the others fill the gaps in their original order. With four slots and slot 0
                // moved by 2, order[2] is 0, slots 1, 2 and 3 are unchanged, and the result is 1,
                // 2, 0, 3.
                order.setSize(slotCount, -1);
                Vector<int> unchanged;
                unchanged.reserve(slotCount);
                size_t originalIndex = 0;
                for (Json* o = offsets->_child; o; o = o->_next) {
                    const char* slotName = orEmpty(Json::getString(o, "slot", nullptr));
                    int slotIndex = indexOf(_slots, slotName);
                    if (slotIndex < 0) return fail("Slot not found: ", slotName);
                    // Offsets must name slots in increasing order and keep them in the list.
                    long target = static_cast<long>(slotIndex) + Json::getInt(o, "offset", 0);
                    // originalIndex is one past the last slot handled, so this rejects both a
                    // repeated slot and one listed out of order; the loop below would otherwise
                    // never meet its end value. The range test on target must come before it is
                    // used as an index.
                    if (static_cast<size_t>(slotIndex) < originalIndex || target < 0 ||
                        target >= static_cast<long>(slotCount) || order[static_cast<size_t>(target)] != -1)
                        return fail("Invalid draw order offset: ", slotName);
                    // Slots passed over on the way to the named one did not move, so they are
                    // collected as unchanged. Afterwards originalIndex equals slotIndex, which is
                    // the value stored at the target place.
                    while (originalIndex != static_cast<size_t>(slotIndex))
                        unchanged.add(static_cast<int>(originalIndex++));
                    order[static_cast<size_t>(target)] = static_cast<int>(originalIndex++);
                }
                while (originalIndex < slotCount) unchanged.add(static_cast<int>(originalIndex++));
                size_t unchangedIndex = unchanged.size();
                // Fills from the back, taking unchanged slots from the end of their list, which
                // keeps their relative order. Counting i down to 1 and indexing with i - 1 avoids
                // wrapping the unsigned counter below zero.
                for (size_t i = slotCount; i > 0; --i) {
                    if (order[i - 1] == -1) {
                        // Each offset takes one slot and one free place, so the gaps and the
                        // unchanged slots are equal in number. The test guards the decrement below
                        // should that balance ever be changed.
                        if (unchangedIndex == 0) return fail("Invalid draw order offset: ", "");
                        order[i - 1] = unchanged[--unchangedIndex];
                    }
                }
            }
            t->setFrame(frameIndex, Json::getFloat(f, "time", 0), order);
        }
        float last = lastFrameTime(drawOrder);
        if (last > duration) duration = last;
    }

    Json* events = Json::getItem(root, "events");
    if (isArray(events) && events->_size > 0) {
        auto* t = new (__FILE__, __LINE__) EventTimeline(events->_size);
        // Added early because an unknown event name further down calls fail partway through the
        // frames.
        timelines.add(t);
        size_t frameIndex = 0;
        for (Json* f = events->_child; f; f = f->_next, ++frameIndex) {
            const char* name = orEmpty(Json::getString(f, "name", nullptr));
            int eventIndex = indexOf(_events, name);
            if (eventIndex < 0) return fail("Event not found: ", name);
            EventData* eventData = data->getEvents()[static_cast<size_t>(eventIndex)];
            auto* event = new (__FILE__, __LINE__) Event(Json::getFloat(f, "time", 0), *eventData);
            // A frame overrides the event's defaults key by key: with a default int of 5, a frame
            // without "int" fires with 5 and one with "int": 7 fires with 7. Float and string
            // values work the same way.
            event->setIntValue(Json::getInt(f, "int", eventData->getIntValue()));
            event->setFloatValue(Json::getFloat(f, "float", eventData->getFloatValue()));
            event->setStringValue(orEmpty(Json::getString(f, "string", eventData->getStringValue().buffer())));
            // The event definition decides whether there is sound, so volume and balance on a
            // frame are ignored when the definition has no audio path.
            if (!eventData->getAudioPath().isEmpty()) {
                event->setVolume(Json::getFloat(f, "volume", 1));
                event->setBalance(Json::getFloat(f, "balance", 0));
            }
            t->setFrame(frameIndex, event);
        }
        float last = lastFrameTime(events);
        if (last > duration) duration = last;
    }

    // The timelines pass to the new Animation here, so nothing after this point may call fail. An
    // animation with no timelines is still valid and has a duration of 0.
    return new (__FILE__, __LINE__) Animation(orEmpty(root->_name), timelines, duration);
}

} // namespace spine
