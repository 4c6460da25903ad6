// Operations of the data model: name registries, bone order, frame caches, displays and the
// bounding-box hit tests.
#include "AnimationData.h"
#include "ArmatureData.h"
#include "DisplayData.h"
#include "../factory/Holders.h"

#include "base/PMLog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <unordered_map>

namespace dragonBones {

// Builds up and tears down the data tree, orders bones, reserves frame caches and runs the hit
// tests. The add methods register objects by name and ignore a name already taken; the _onClear
// methods return the registered objects to the pool. Caching goes from the armature to its
// animations, which share one budget of entries, and a cached frame holds offsets into the file's
// array of pose records. The hit tests are pure geometry: the static functions do the work, and
// the members pass in the box's own measures.
ColorTransform SlotData::DEFAULT_COLOR;

void DragonBonesData::_onClear()
{
    // Ends any wait for the last user first, so that the list of waiting objects does not keep a
    // pointer to data that has been cleared.
    Holders::forget(this);
    for (auto& pair : armatures) pair.second->returnToPool();
    delete[] arrayBlock;
    if (userData != nullptr) userData->returnToPool();
    autoSearch = false;
    frameRate = 0;
    version.clear();
    name.clear();
    frameIndices.clear();
    cachedFrames.clear();
    armatureNames.clear();
    armatures.clear();
    arrayBlock = nullptr;
    arrayBlockSize = 0;
    intArray = nullptr;
    floatArray = nullptr;
    frameIntArray = nullptr;
    frameFloatArray = nullptr;
    frameArray = nullptr;
    timelineArray = nullptr;
    intArrayLength = floatArrayLength = frameIntArrayLength = frameFloatArrayLength = 0;
    frameArrayLength = timelineArrayLength = 0;
    userData = nullptr;
}

void DragonBonesData::addArmature(ArmatureData* value)
{
    if (value == nullptr) {
        pellum2d::log("DragonBonesData::addArmature: no armature given");
        return;
    }
    // The first armature of a name wins. The refused one gets no parent and will not be returned
    // by this data.
    if (armatures.count(value->name) != 0) return;
    value->parent = this;
    armatures[value->name] = value;
    // The map sorts by name, so this list is what preserves the order of adding.
    armatureNames.push_back(value->name);
}

ArmatureData* DragonBonesData::getArmature(const std::string& armatureName) const
{
    const auto it = armatures.find(armatureName);
    return it != armatures.end() ? it->second : nullptr;
}

void BoneData::_onClear()
{
    if (userData != nullptr) userData->returnToPool();
    inheritTranslation = inheritRotation = inheritScale = inheritReflection = false;
    length = 0.0f;
    name.clear();
    transform.identity();
    userData = nullptr;
    parent = nullptr;
}

void SlotData::_onClear()
{
    if (userData != nullptr) userData->returnToPool();
    // The default colour is a static object shared between slots, so deleting it here would be
    // undefined and would hit the other slots too.
    if (color != nullptr && color != &DEFAULT_COLOR) delete color;
    blendMode = BlendMode::Normal;
    displayIndex = 0;
    zOrder = 0;
    name.clear();
    color = nullptr;
    userData = nullptr;
    parent = nullptr;
}

void SkinData::_onClear()
{
    for (auto& pair : displays) {
        for (auto* display : pair.second) {
            // addDisplay lets null entries into the lists, hence the check.
            if (display != nullptr) display->returnToPool();
        }
    }
    name.clear();
    displays.clear();
    parent = nullptr;
}

void SkinData::addDisplay(const std::string& slotName, DisplayData* value)
{
    // A null value is still appended: it keeps its place, so displays added later get the index
    // they would have had.
    if (value != nullptr) value->parent = this;
    displays[slotName].push_back(value);
}

DisplayData* SkinData::getDisplay(const std::string& slotName, const std::string& displayName)
{
    const auto it = displays.find(slotName);
    if (it == displays.end()) return nullptr;
    for (auto* display : it->second) {
        if (display != nullptr && display->name == displayName) return display;
    }
    return nullptr;
}

void ArmatureData::_onClear()
{
    // The maps and the two action lists are the owners, so the returns go through them.
    // sortedBones, sortedSlots and the default pointers name the same objects and are only emptied
    // below; returning through them as well would give an object back twice.
    for (auto* action : defaultActions) action->returnToPool();
    for (auto* action : actions) action->returnToPool();
    for (auto& pair : bones) pair.second->returnToPool();
    for (auto& pair : slots) pair.second->returnToPool();
    for (auto& pair : constraints) pair.second->returnToPool();
    for (auto& pair : skins) pair.second->returnToPool();
    for (auto& pair : animations) pair.second->returnToPool();
    if (canvas != nullptr) canvas->returnToPool();
    if (userData != nullptr) userData->returnToPool();
    type = ArmatureType::Armature;
    frameRate = 0;
    cacheFrameRate = 0;
    scale = 1.0f;
    name.clear();
    aabb.clear();
    animationNames.clear();
    sortedBones.clear();
    sortedSlots.clear();
    defaultActions.clear();
    actions.clear();
    bones.clear();
    slots.clear();
    constraints.clear();
    skins.clear();
    animations.clear();
    defaultSkin = nullptr;
    defaultAnimation = nullptr;
    canvas = nullptr;
    userData = nullptr;
    parent = nullptr;
}

// For example, with the bones B, A, C, D in the list, where B and D have C as parent, A and C are
// ready at first. A is placed, then C, which frees B and D. The cursor now stands at D, so D comes
// before B, and the result is A, C, D, B.
void ArmatureData::sortBones()
{
    // A cursor walks the source list round and round, placing each bone it meets whose parent
    // and constraint targets are placed. Rather than walk, each bone counts what it still waits
    // for, and the ready ones are kept by source position: the next bone placed is the first
    // ready one at or after the cursor. Same order, in time n log n.
    const auto total = sortedBones.size();
    if (total == 0) return;
    // A copy, because sortedBones is emptied and refilled while the positions below still refer to
    // the old order.
    const auto source = sortedBones;
    sortedBones.clear();

    std::unordered_map<const BoneData*, std::size_t> positions;
    positions.reserve(total);
    for (std::size_t i = 0; i < total; ++i) positions.emplace(source[i], i);
    std::vector<unsigned> waits(total, 0);
    std::vector<bool> blocked(total, false);
    std::vector<std::vector<std::size_t>> waiters(total);
    // Registers one dependency of a bone, on both sides: the count on the bone and the bone in the
    // dependency's waiters. A null dependency, such as a constraint without a target, blocks the
    // bone like one outside the list.
    const auto waitFor = [&](std::size_t bone, const BoneData* dependency) {
        const auto it = dependency != nullptr ? positions.find(dependency) : positions.end();
        // A bone waiting on one that is not in the list (or on itself) is never placed in turn.
        if (it == positions.end() || it->second == bone) {
            blocked[bone] = true;
            return;
        }
        // A bone whose parent is also its constraint target is counted twice and listed twice as a
        // waiter, so the two decrements bring it back to exactly 0.
        ++waits[bone];
        waiters[it->second].push_back(bone);
    };
    for (std::size_t i = 0; i < total; ++i) {
        if (source[i]->parent != nullptr) waitFor(i, source[i]->parent);
    }
    for (auto& pair : constraints) {
        // It is the constraint's root that waits for the target, not its bone. A constraint whose
        // root is not in the list has no effect on the order.
        const auto root = positions.find(pair.second->root);
        if (root != positions.end()) waitFor(root->second, pair.second->target);
    }

    // Ordered by source position, which the lower_bound search for the cursor depends on.
    std::set<std::size_t> ready;
    for (std::size_t i = 0; i < total; ++i) {
        if (waits[i] == 0 && !blocked[i]) ready.insert(i);
    }
    std::vector<bool> placed(total, false);
    std::size_t cursor = 0;
    while (sortedBones.size() < total) {
        // Nothing ready: the remaining bones wait on each other, and follow in source order.
        if (ready.empty()) {
            // Appending the rest keeps blocked and circular bones in the list, so it ends with as
            // many bones as it began with.
            for (std::size_t i = 0; i < total; ++i) {
                if (!placed[i]) sortedBones.push_back(source[i]);
            }
            break;
        }
        auto next = ready.lower_bound(cursor);
        // Past the last ready bone the walk starts again from the front of the list.
        if (next == ready.end()) next = ready.begin();
        const std::size_t at = *next;
        ready.erase(next);
        placed[at] = true;
        sortedBones.push_back(source[at]);
        cursor = at + 1;
        for (const std::size_t waiter : waiters[at]) {
            // The bone may be added in front of the cursor, in which case its turn comes after the
            // next wrap.
            if (--waits[waiter] == 0 && !blocked[waiter]) ready.insert(waiter);
        }
    }
}

// What the armature's animations have left of MAX_CACHED_FRAME_ENTRIES.
static std::size_t cacheBudgetLeft(const ArmatureData& armature)
{
    std::size_t used = 0;
    for (const auto& pair : armature.animations) used += pair.second->_cachedFrameEntries();
    // The sizes are unsigned, so a plain subtraction would wrap to a huge budget once the use
    // passes the limit, as it can when bones are added after caching.
    return used < ArmatureData::MAX_CACHED_FRAME_ENTRIES ? ArmatureData::MAX_CACHED_FRAME_ENTRIES - used : 0;
}

void ArmatureData::cacheFrames(unsigned value)
{
    // An equal rate goes on, so that animations added since the last call get their cache too.
    if (cacheFrameRate > value) return;
    cacheFrameRate = value;
    std::size_t budget = cacheBudgetLeft(*this);
    // Each animation takes its share in name order. What _cacheFrames returns is never more than
    // the budget it was given, so the subtraction cannot wrap.
    for (auto& pair : animations) budget -= pair.second->_cacheFrames(cacheFrameRate, budget);
}

// Appends one record and returns where it starts: with two records stored, the third starts at
// offset 20. The order of the ten values must match the reads in getCacheFrame.
int ArmatureData::setCacheFrame(const Matrix& m, const Transform& t)
{
    auto& frames = parent->cachedFrames;
    const auto arrayOffset = static_cast<int>(frames.size());
    frames.insert(frames.end(), {m.a, m.b, m.c, m.d, m.tx, m.ty, t.rotation, t.skew, t.scaleX, t.scaleY});
    return arrayOffset;
}

void ArmatureData::getCacheFrame(Matrix& m, Transform& t, unsigned arrayOffset) const
{
    const auto& frames = parent->cachedFrames;
    if (arrayOffset + 10 > frames.size()) return;
    const float* f = frames.data() + arrayOffset;
    m.a = f[0];
    m.b = f[1];
    m.c = f[2];
    m.d = f[3];
    m.tx = f[4];
    m.ty = f[5];
    t.rotation = f[6];
    t.skew = f[7];
    t.scaleX = f[8];
    t.scaleY = f[9];
    // The position is stored once, as the matrix translation, so the transform takes its x and y
    // from there.
    t.x = m.tx;
    t.y = m.ty;
}

void ArmatureData::addBone(BoneData* value)
{
    // A refused bone is not registered at all, so this armature will not return it. The same check
    // in the other add methods keeps the maps and the ordered lists in step.
    if (value == nullptr || bones.count(value->name) != 0) return;
    bones[value->name] = value;
    sortedBones.push_back(value);
}

void ArmatureData::addSlot(SlotData* value)
{
    if (value == nullptr || slots.count(value->name) != 0) return;
    slots[value->name] = value;
    sortedSlots.push_back(value);
}

void ArmatureData::addConstraint(ConstraintData* value)
{
    if (value == nullptr || constraints.count(value->name) != 0) return;
    constraints[value->name] = value;
}

void ArmatureData::addSkin(SkinData* value)
{
    if (value == nullptr || skins.count(value->name) != 0) return;
    value->parent = this;
    skins[value->name] = value;
    // The first skin becomes the default unless one was set before; animations follow the same
    // rule.
    if (defaultSkin == nullptr) defaultSkin = value;
}

void ArmatureData::addAnimation(AnimationData* value)
{
    if (value == nullptr || animations.count(value->name) != 0) return;
    value->parent = this;
    animations[value->name] = value;
    animationNames.push_back(value->name);
    if (defaultAnimation == nullptr) defaultAnimation = value;
}

void ArmatureData::addAction(ActionData* value, bool isDefault)
{
    if (value == nullptr) return;
    (isDefault ? defaultActions : actions).push_back(value);
}

// Uses find and not operator[], which would add a null entry for an unknown name, and cannot be
// used on a const map.
template <typename V>
static V* findIn(const std::map<std::string, V*>& map, const std::string& key)
{
    const auto it = map.find(key);
    return it != map.end() ? it->second : nullptr;
}

BoneData* ArmatureData::getBone(const std::string& n) const { return findIn(bones, n); }
SlotData* ArmatureData::getSlot(const std::string& n) const { return findIn(slots, n); }
ConstraintData* ArmatureData::getConstraint(const std::string& n) const { return findIn(constraints, n); }
SkinData* ArmatureData::getSkin(const std::string& n) const { return findIn(skins, n); }
AnimationData* ArmatureData::getAnimation(const std::string& n) const { return findIn(animations, n); }

// Null when the skin, the slot's list or the named display is missing, or when the display is of
// another kind.
MeshDisplayData* ArmatureData::getMesh(const std::string& skinName, const std::string& slotName,
                                       const std::string& meshName) const
{
    auto* skin = getSkin(skinName);
    if (skin == nullptr) return nullptr;
    // Only a mesh may be handed out as one: casting another kind of display is undefined.
    auto* display = skin->getDisplay(slotName, meshName);
    return display != nullptr && display->type == DisplayType::Mesh ? static_cast<MeshDisplayData*>(display) : nullptr;
}

// Animation data.

void AnimationData::_onClear()
{
    // The maps own their timelines. addTimelineTo keeps a timeline from standing twice in one
    // list, which would return it twice here.
    for (auto* map : {&boneTimelines, &slotTimelines, &constraintTimelines}) {
        for (auto& pair : *map) {
            for (auto* timeline : pair.second) timeline->returnToPool();
        }
    }
    if (actionTimeline != nullptr) actionTimeline->returnToPool();
    if (zOrderTimeline != nullptr) zOrderTimeline->returnToPool();
    frameIntOffset = frameFloatOffset = frameOffset = 0;
    frameCount = 0;
    playTimes = 0;
    duration = 0.0f;
    scale = 1.0f;
    fadeInTime = 0.0f;
    cacheFrameRate = 0.0f;
    name.clear();
    cachedFrames.clear();
    boneTimelines.clear();
    slotTimelines.clear();
    constraintTimelines.clear();
    boneCachedFrameIndices.clear();
    slotCachedFrameIndices.clear();
    actionTimeline = nullptr;
    zOrderTimeline = nullptr;
    parent = nullptr;
}

void AnimationData::cacheFrames(unsigned frameRate)
{
    // Caching a single animation draws on the same budget as caching the whole armature, so what
    // the other animations hold is taken off first.
    _cacheFrames(frameRate, parent != nullptr ? cacheBudgetLeft(*parent) : ArmatureData::MAX_CACHED_FRAME_ENTRIES);
}

// One entry per cached frame for the animation, and one more for each bone and slot.
static std::size_t cacheEntriesPerFrame(const ArmatureData* armature)
{
    // An armature with 20 bones and 10 slots costs 31 entries per frame; an animation without a
    // parent costs 1.
    return 1 + (armature != nullptr ? armature->sortedBones.size() + armature->sortedSlots.size() : 0);
}

std::size_t AnimationData::_cachedFrameEntries() const
{
    // A positive cacheFrameRate is the mark of a cached animation. The cost uses the present
    // number of bones and slots, not the number at the time of caching.
    return cacheFrameRate > 0.0f ? cachedFrames.size() * cacheEntriesPerFrame(parent) : 0;
}

// Reserves the cache without working out a pose. At 30 frames a second, a scale of 1 and a
// duration of 2, the rate is 30 and the frames are 60, plus one for the end: 61 cached frames.
// With 31 entries per frame that takes 1891 of the budget.
std::size_t AnimationData::_cacheFrames(unsigned frameRate, std::size_t budget)
{
    // Returns 0 and not the size, since cacheBudgetLeft has counted these entries already.
    if (cacheFrameRate > 0.0f) return 0;
    // The scale and the duration come from the data and may be anything (a scale of 1e39 reads
    // as infinity): the length is checked against the budget before it becomes a size. NaN
    // fails every test.
    const float rate = std::max(std::ceil(frameRate * scale), 1.0f);
    // A negative duration counts as 0, which still leaves one cached frame.
    const float frames = std::max(std::ceil(rate * duration), 0.0f);
    const std::size_t perFrame = cacheEntriesPerFrame(parent);
    // Worked out in double, where a huge length grows to a large number or infinity and then fails
    // the test, while an integer product could wrap to a small one and pass.
    const double entries = (static_cast<double>(frames) + 1.0) * static_cast<double>(perFrame);
    // Both tests are written as negated so that NaN, for which every comparison is false, ends in
    // the refusal.
    if (!(rate >= 1.0f) || !(entries <= static_cast<double>(budget))) {
        pellum2d::log("DragonBones animation \"%s\" of armature \"%s\" is not cached: its frame cache would take "
                      "%.0f entries, more than the %zu left of the armature's %zu",
                      name.c_str(), parent != nullptr ? parent->name.c_str() : "", entries, budget,
                      ArmatureData::MAX_CACHED_FRAME_ENTRIES);
        return 0;
    }
    // Set only once the budget allows it, because from here on the animation counts as cached.
    cacheFrameRate = rate;
    const auto cacheFrameCount = static_cast<std::size_t>(frames) + 1;
    cachedFrames.resize(cacheFrameCount, false);
    if (parent != nullptr) {
        // Record offsets start at 0, so -1 can stand for a frame whose pose has no record yet.
        for (auto* bone : parent->sortedBones) boneCachedFrameIndices[bone->name].resize(cacheFrameCount, -1);
        for (auto* slot : parent->sortedSlots) slotCachedFrameIndices[slot->name].resize(cacheFrameCount, -1);
    }
    return cacheFrameCount * perFrame;
}

static void addTimelineTo(std::map<std::string, std::vector<TimelineData*>>& map, const std::string& key,
                          TimelineData* value)
{
    if (value == nullptr) return;
    auto& list = map[key];
    // A timeline already in the list is left alone. The search is linear, and for a new name it
    // runs over the empty list just created.
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

void AnimationData::addBoneTimeline(const BoneData* bone, TimelineData* value)
{
    if (bone != nullptr) addTimelineTo(boneTimelines, bone->name, value);
}

void AnimationData::addSlotTimeline(const SlotData* slot, TimelineData* value)
{
    if (slot != nullptr) addTimelineTo(slotTimelines, slot->name, value);
}

void AnimationData::addConstraintTimeline(const ConstraintData* constraint, TimelineData* value)
{
    if (constraint != nullptr) addTimelineTo(constraintTimelines, constraint->name, value);
}

// Displays and textures.

void ArmatureDisplayData::_onClear()
{
    // The actions belong to this display and go back with it, while the armature data is owned
    // elsewhere and is only forgotten below.
    for (auto* action : actions) action->returnToPool();
    DisplayData::_onClear();
    type = DisplayType::Armature;
    inheritAnimation = false;
    actions.clear();
    armature = nullptr;
}

void TextureAtlasData::_onClear()
{
    // Has to come before the regions go back: display data hold plain pointers to them and would
    // otherwise be left pointing at pooled objects.
    Holders::atlasCleared(this);
    for (auto& pair : textures) pair.second->returnToPool();
    autoSearch = false;
    format = TextureFormat::DEFAULT;
    width = height = 0;
    scale = 1.0f;
    name.clear();
    imagePath.clear();
    textures.clear();
}

void TextureAtlasData::addTexture(TextureData* value)
{
    if (value == nullptr) {
        pellum2d::log("TextureAtlasData::addTexture: no texture given");
        return;
    }
    // The first region of a name stays, so pointers to it that displays already hold remain valid;
    // the refused one is not owned here.
    if (textures.count(value->name) != 0) return;
    value->parent = this;
    textures[value->name] = value;
}

// Bounding boxes.

namespace {
// One bit per side, so that a corner zone combines two, and a bitwise AND of two codes shows
// whether both points lie beyond the same side.
enum OutCode { InSide = 0, Left = 1, Right = 2, Top = 4, Bottom = 8 };

// For a box from 0 to 10 on both axes, the point (-5, 12) gives Left | Bottom, which is 9. A point
// exactly on a border counts as InSide, which lets the clipping loop stop once an end has been
// moved there.
int computeOutCode(float x, float y, float xMin, float yMin, float xMax, float yMax)
{
    int code = InSide;
    if (x < xMin) code |= Left;
    else if (x > xMax) code |= Right;
    if (y < yMin) code |= Top;
    else if (y > yMax) code |= Bottom;
    return code;
}
} // namespace

// Clips the segment to the rectangle with Cohen-Sutherland outcodes. For a box from -5 to 5 and a
// segment from (-10, 0) to (10, 0), A moves to (-5, 0) with normal PI, then B moves to (5, 0) with
// normal 0; both codes are now 0 and the result is 3. Coordinates exceeding the box on one side
// are handled one side per round.
int RectangleBoundingBoxData::rectangleIntersectsSegment(float xA, float yA, float xB, float yB, float xMin,
                                                         float yMin, float xMax, float yMax, Point* pointA,
                                                         Point* pointB, Point* normal)
{
    // Strict, unlike the outcodes: an end on the border is not inside. The flags are taken from
    // the original ends, before clipping moves them, and choose the result at the end.
    const bool inSideA = xA > xMin && xA < xMax && yA > yMin && yA < yMax;
    const bool inSideB = xB > xMin && xB < xMax && yB > yMin && yB < yMax;
    if (inSideA && inSideB) return -1;

    int intersectionCount = 0;
    int outcode0 = computeOutCode(xA, yA, xMin, yMin, xMax, yMax);
    int outcode1 = computeOutCode(xB, yB, xMin, yMin, xMax, yMax);
    float normalX = 0.0f, normalY = 0.0f;
    // Every round moves one end onto a border, so four rounds per end suffice.
    for (int round = 0; round < 16; ++round) {
        if ((outcode0 | outcode1) == 0) {
            intersectionCount = 2;
            break;
        }
        // Both ends lie beyond the same side, so the segment cannot reach the box.
        if ((outcode0 & outcode1) != 0) break;
        float x = 0.0f, y = 0.0f, normalRadian = 0.0f;
        const int outcodeOut = outcode0 != 0 ? outcode0 : outcode1;
        // The division is by a nonzero number: one end is above yMin and the other is not, or the
        // test for a shared side would have ended the loop. The other three sides follow the same
        // reasoning.
        if ((outcodeOut & Top) != 0) {
            x = xA + (xB - xA) * (yMin - yA) / (yB - yA);
            y = yMin;
            normalRadian = -Transform::PI_H;
        } else if ((outcodeOut & Bottom) != 0) {
            x = xA + (xB - xA) * (yMax - yA) / (yB - yA);
            y = yMax;
            normalRadian = Transform::PI_H;
        } else if ((outcodeOut & Right) != 0) {
            y = yA + (yB - yA) * (xMax - xA) / (xB - xA);
            x = xMax;
            normalRadian = 0.0f;
        } else if ((outcodeOut & Left) != 0) {
            y = yA + (yB - yA) * (xMin - xA) / (xB - xA);
            x = xMin;
            normalRadian = Transform::PI;
        }
        if (outcodeOut == outcode0) {
            xA = x;
            yA = y;
            outcode0 = computeOutCode(xA, yA, xMin, yMin, xMax, yMax);
            // Despite the names, normalX is the angle of the normal at end A and normalY the one
            // at end B. A second move of the same end overwrites the first, so the border reached
            // last counts.
            normalX = normalRadian;
        } else {
            xB = x;
            yB = y;
            outcode1 = computeOutCode(xB, yB, xMin, yMin, xMax, yMax);
            normalY = normalRadian;
        }
    }
    if (intersectionCount == 0) return 0;

    // With A inside, only B was moved, so B is the one crossing and both points receive it. The
    // second angle is the normal on the border, the first its opposite.
    if (inSideA) {
        intersectionCount = 2;
        if (pointA != nullptr) { pointA->x = xB; pointA->y = yB; }
        if (pointB != nullptr) { pointB->x = xB; pointB->y = yB; }
        if (normal != nullptr) { normal->x = normalY + Transform::PI; normal->y = normalY; }
    } else if (inSideB) {
        intersectionCount = 1;
        if (pointA != nullptr) { pointA->x = xA; pointA->y = yA; }
        if (pointB != nullptr) { pointB->x = xA; pointB->y = yA; }
        if (normal != nullptr) { normal->x = normalX; normal->y = normalX + Transform::PI; }
    } else {
        intersectionCount = 3;
        if (pointA != nullptr) { pointA->x = xA; pointA->y = yA; }
        if (pointB != nullptr) { pointB->x = xB; pointB->y = yB; }
        if (normal != nullptr) { normal->x = normalX; normal->y = normalY; }
    }
    return intersectionCount;
}

bool RectangleBoundingBoxData::containsPoint(float pX, float pY)
{
    // The box is centred on the origin, so half the width reaches each side.
    const float w = width * 0.5f;
    if (pX >= -w && pX <= w) {
        const float h = height * 0.5f;
        if (pY >= -h && pY <= h) return true;
    }
    return false;
}

int RectangleBoundingBoxData::intersectsSegment(float xA, float yA, float xB, float yB, Point* pointA,
                                                Point* pointB, Point* normal)
{
    const float w = width * 0.5f, h = height * 0.5f;
    return rectangleIntersectsSegment(xA, yA, xB, yB, -w, -h, w, h, pointA, pointB, normal);
}

// Stretches y until the ellipse becomes a circle of radius widthH, then measures where the line
// enters and leaves it. With centre (0, 0), half sizes 10 and 5 and a segment from (-20, 0) to
// (20, 0), the length is 40, a is 20 and dT is 10, so the crossings lie 10 and 30 along the
// segment: (-10, 0) and (10, 0), and the result is 3.
int EllipseBoundingBoxData::ellipseIntersectsSegment(float xA, float yA, float xB, float yB, float xC, float yC,
                                                     float widthH, float heightH, Point* pointA, Point* pointB,
                                                     Point* normal)
{
    // Degenerate shapes and segments have no meaningful crossing.
    if (heightH == 0.0f || (xA == xB && yA == yB)) return 0;
    const float d = widthH / heightH;
    const float dd = d * d;
    yA *= d;
    yB *= d;
    const float dX = xB - xA, dY = yB - yA;
    const float lAB = std::sqrt(dX * dX + dY * dY);
    const float xD = dX / lAB, yD = dY / lAB;
    // Distance from A along the segment's direction to the point of the line nearest the centre;
    // the two crossings lie dT before and after it.
    const float a = (xC - xA) * xD + (yC - yA) * yD;
    const float aa = a * a;
    const float ee = xA * xA + yA * yA;
    const float rr = widthH * widthH;
    const float dR = rr - ee + aa;
    // The line passes the circle at more than its radius, so there is no crossing and the square
    // root below would have no real value.
    if (dR < 0.0f) return 0;
    const float dT = std::sqrt(dR);
    const float sA = a - dT, sB = a + dT;
    // -1 for a crossing before A, 0 for one on the segment, 1 for one beyond B.
    const int inSideA = sA < 0.0f ? -1 : (sA <= lAB ? 0 : 1);
    const int inSideB = sB < 0.0f ? -1 : (sB <= lAB ? 0 : 1);
    // sA is never greater than sB, so a negative product means that the circle is entered before A
    // and left after B: the segment is wholly inside. A product of 1 means both crossings are off
    // the same end, a miss. Only 0 leaves a crossing on the segment.
    const int sideAB = inSideA * inSideB;
    if (sideAB < 0) return -1;
    if (sideAB != 0) return 0;

    const auto pointAt = [&](float s, Point& p) {
        p.x = xA + s * xD;
        // Divides the stretch out again, so callers get the point on the ellipse and not on the
        // circle.
        p.y = (yA + s * yD) / d;
    };
    // The normal of an ellipse points along (x / widthH², y / heightH²); rr is the first square,
    // and dividing by rr and multiplying by dd gives the second.
    const auto normalAt = [&](const Point& p) { return std::atan2(p.y / rr * dd, p.x / rr); };
    Point p;
    // The line entered before A, so A is inside and only the way out lies on the segment.
    if (inSideA == -1) {
        pointAt(sB, p);
        if (pointA != nullptr) *pointA = p;
        if (pointB != nullptr) *pointB = p;
        if (normal != nullptr) {
            normal->x = normalAt(p);
            normal->y = normal->x + Transform::PI;
        }
        return 2;
    }
    if (inSideB == 1) {
        pointAt(sA, p);
        if (pointA != nullptr) *pointA = p;
        if (pointB != nullptr) *pointB = p;
        if (normal != nullptr) {
            normal->x = normalAt(p);
            normal->y = normal->x + Transform::PI;
        }
        return 1;
    }
    pointAt(sA, p);
    if (pointA != nullptr) {
        *pointA = p;
        // With two crossings an angle is written only along with its point, so a caller who wants
        // both angles must pass both points.
        if (normal != nullptr) normal->x = normalAt(p);
    }
    pointAt(sB, p);
    if (pointB != nullptr) {
        *pointB = p;
        if (normal != nullptr) normal->y = normalAt(p);
    }
    return 3;
}

bool EllipseBoundingBoxData::containsPoint(float pX, float pY)
{
    const float a = width * 0.5f;
    if (pX >= -a && pX <= a) {
        const float b = height * 0.5f;
        if (pY >= -b && pY <= b) {
            // Stretches the ellipse into a circle of radius a. With width 20 and height 10, the
            // point (6, 4) becomes (6, 8), at distance 10 from the centre, and is just inside.
            pY *= a / b;
            return std::sqrt(pX * pX + pY * pY) <= a;
        }
    }
    return false;
}

int EllipseBoundingBoxData::intersectsSegment(float xA, float yA, float xB, float yB, Point* pointA,
                                              Point* pointB, Point* normal)
{
    return ellipseIntersectsSegment(xA, yA, xB, yB, 0.0f, 0.0f, width * 0.5f, height * 0.5f, pointA, pointB,
                                    normal);
}

// Tests the segment against each edge in turn and keeps the crossings nearest to and farthest from
// A. Without a pointB it stops at the first crossing in vertex order, which need not be the
// nearest one.
int PolygonBoundingBoxData::polygonIntersectsSegment(float xA, float yA, float xB, float yB,
                                                     const std::vector<float>& vertices, Point* pointA,
                                                     Point* pointB, Point* normal)
{
    // Rounds down to whole x, y pairs, so 9 numbers are read as 4 vertices.
    const auto count = vertices.size() / 2 * 2;
    if (count == 0) return 0;
    // The tiny shift gives a vertical or horizontal segment some extent on both axes, because the
    // range tests below compare x and y separately. The edges get the same treatment.
    if (xA == xB) xA = xB + 0.000001f;
    if (yA == yB) yA = yB + 0.000001f;
    const float dXAB = xA - xB, dYAB = yA - yB, llAB = xA * yB - yA * xB;
    int intersectionCount = 0;
    // Starting from the last vertex makes the first edge tested the one that closes the polygon.
    float xC = vertices[count - 2], yC = vertices[count - 1];
    float dMin = 0.0f, dMax = 0.0f, xMin = 0.0f, yMin = 0.0f, xMax = 0.0f, yMax = 0.0f;
    for (std::size_t i = 0; i < count; i += 2) {
        const float xD = vertices[i], yD = vertices[i + 1];
        if (xC == xD) xC = xD + 0.000001f;
        if (yC == yD) yC = yD + 0.000001f;
        const float dXCD = xC - xD, dYCD = yC - yD, llCD = xC * yD - yC * xD;
        // Determinant of the two lines. For parallel lines it is 0, and the infinity or NaN from
        // the divisions then fails the range tests, so such an edge does not count as crossed.
        const float ll = dXAB * dYCD - dYAB * dXCD;
        const float x = (llAB * dXCD - dXAB * llCD) / ll;
        const float y = (llAB * dYCD - dYAB * llCD) / ll;
        const bool crosses = ((x >= xC && x <= xD) || (x >= xD && x <= xC)) &&
                             (dXAB == 0.0f || (x >= xA && x <= xB) || (x >= xB && x <= xA)) &&
                             ((y >= yC && y <= yD) || (y >= yD && y <= yC)) &&
                             (dYAB == 0.0f || (y >= yA && y <= yB) || (y >= yB && y <= yA));
        if (crosses) {
            // The edge's direction less a quarter turn. In the square (0, 0), (10, 0), (10, 10),
            // (0, 10) the edge from (0, 0) to (10, 0) has direction 0 and so about -PI / 2, which
            // points out of the square.
            const float edgeNormal = std::atan2(yD - yC, xD - xC) - Transform::PI_H;
            if (pointB == nullptr) {
                xMin = xMax = x;
                yMin = yMax = y;
                if (normal != nullptr) normal->x = normal->y = edgeNormal;
                intersectionCount = 1;
                break;
            }
            // The crossings lie on one line, so the distance in x alone is enough to order them.
            const float dist = std::fabs(x - xA);
            if (intersectionCount == 0) {
                dMin = dMax = dist;
                xMin = xMax = x;
                yMin = yMax = y;
                if (normal != nullptr) normal->x = normal->y = edgeNormal;
            } else if (dist < dMin) {
                dMin = dist;
                xMin = x;
                yMin = y;
                if (normal != nullptr) normal->x = edgeNormal;
            } else if (dist > dMax) {
                dMax = dist;
                xMax = x;
                yMax = y;
                if (normal != nullptr) normal->y = edgeNormal;
            }
            // Crossings between the nearest and the farthest are counted too, though their points
            // are not kept.
            ++intersectionCount;
        }
        xC = xD;
        yC = yD;
    }
    if (intersectionCount == 1) {
        if (pointA != nullptr) { pointA->x = xMin; pointA->y = yMin; }
        if (pointB != nullptr) { pointB->x = xMin; pointB->y = yMin; }
        // With one crossing both points are the same, and the second angle is the opposite of the
        // first.
        if (normal != nullptr) normal->y = normal->x + Transform::PI;
        return 1;
    }
    if (intersectionCount > 1) {
        if (pointA != nullptr) { pointA->x = xMin; pointA->y = yMin; }
        if (pointB != nullptr) { pointB->x = xMax; pointB->y = yMax; }
        // Two crossings give 3, as for the other shapes, but a concave polygon can give more: four
        // crossings give 5. Callers should not expect 3 to be the highest value.
        return intersectionCount + 1;
    }
    return 0;
}

bool PolygonBoundingBoxData::containsPoint(float pX, float pY)
{
    if (pX < x || pX > x + width || pY < y || pY > y + height) return false;
    const auto count = vertices.size() / 2 * 2;
    if (count == 0) return false;
    bool isInSide = false;
    // Casts a ray from the point towards smaller x and flips the flag at each edge it meets; an
    // odd number means inside. j trails i by one vertex and begins at the last, which closes the
    // polygon.
    for (std::size_t i = 0, j = count - 2; i < count; j = i, i += 2) {
        const float yQ = vertices[i + 1], yP = vertices[j + 1];
        // One end is tested with < and the other with >=, so a vertex exactly at pY is not counted
        // for both of its edges when the outline passes through it. It also makes yP and yQ
        // differ, so the division below has a nonzero divisor.
        if ((yQ < pY && yP >= pY) || (yP < pY && yQ >= pY)) {
            const float xQ = vertices[i], xP = vertices[j];
            // In a square from 0 to 10, the point (5, 5) has edges at x = 0 and x = 10 on its
            // level. Only 0 is less than 5, so the flag flips once and the point is inside.
            if ((pY - yQ) * (xP - xQ) / (yP - yQ) + xQ < pX) isInSide = !isInSide;
        }
    }
    return isInSide;
}

int PolygonBoundingBoxData::intersectsSegment(float xA, float yA, float xB, float yB, Point* pointA,
                                              Point* pointB, Point* normal)
{
    // Only a clear miss of the bounding rectangle ends the test. The result -1, both ends within
    // the rectangle, must go on, since such a segment can still cross the polygon's edges.
    if (RectangleBoundingBoxData::rectangleIntersectsSegment(xA, yA, xB, yB, x, y, x + width, y + height) == 0) {
        return 0;
    }
    return polygonIntersectsSegment(xA, yA, xB, yB, vertices, pointA, pointB, normal);
}

} // namespace dragonBones
