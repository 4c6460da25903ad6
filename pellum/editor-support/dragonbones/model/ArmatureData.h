// The loaded description of armatures: files, armatures, bones, slots, skins, constraints and
// canvases, with their name lookups and the bone update order.
#pragma once

#include "../core/BaseObject.h"
#include "../core/DragonBones.h"
#include "../geom/Geometry.h"
#include "UserData.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace dragonBones {

// Describes a loaded file as a tree of pooled objects: DragonBonesData lists armatures, and an
// ArmatureData lists its bones, slots, skins, constraints and animations by name. Clearing a
// holder returns what it lists to the pool, while parent, default and target pointers are just
// dropped. The add methods build the tree, and sortBones then puts parents and constraint targets
// ahead of the bones that need them. Cached poses of a file's armatures share one float array,
// which setCacheFrame fills and getCacheFrame reads.
class AnimationData;
class ArmatureData;
class DisplayData;
class MeshDisplayData;

class CanvasData : public BaseObject {
    DRAGONBONES_TYPE_INDEX(CanvasData)
public:
    bool hasBackground = false;
    int color = 0;
    Rectangle aabb;

    CanvasData() { _onClear(); }
    ~CanvasData() override { _onClear(); }

protected:
    void _onClear() override
    {
        hasBackground = false;
        color = 0;
        aabb.clear();
    }
};

class DragonBonesData : public BaseObject {
    DRAGONBONES_TYPE_INDEX(DragonBonesData)
public:
    bool autoSearch = false;
    unsigned frameRate = 0;
    std::string version;
    std::string name;
    std::vector<unsigned> frameIndices;
    // Pose records of ten floats each, appended by setCacheFrame for the armatures of this file.
    // They are referred to by offset and not by pointer, because growth may move the array.
    std::vector<float> cachedFrames;
    // Keeps the order of adding, whereas the map below is sorted by name.
    std::vector<std::string> armatureNames;
    std::map<std::string, ArmatureData*> armatures;
    // Owned and released with delete[], so whoever sets it must hand over memory that came from
    // new[].
    const char* arrayBlock = nullptr;
    std::size_t arrayBlockSize = 0;
    // This pointer and the five after it are not freed on clearing, only nulled along with their
    // element counts.
    const std::int16_t* intArray = nullptr;
    const float* floatArray = nullptr;
    const std::int16_t* frameIntArray = nullptr;
    const float* frameFloatArray = nullptr;
    const std::int16_t* frameArray = nullptr;
    const std::uint16_t* timelineArray = nullptr;
    // Element counts of the six arrays: every index read from data is checked against them.
    unsigned intArrayLength = 0, floatArrayLength = 0, frameIntArrayLength = 0, frameFloatArrayLength = 0,
             frameArrayLength = 0, timelineArrayLength = 0;
    UserData* userData = nullptr;

    // The member initialisers run before this body, so _onClear finds null pointers here and has
    // nothing to release.
    DragonBonesData() { _onClear(); }
    ~DragonBonesData() override { _onClear(); }

    void addArmature(ArmatureData* value);
    ArmatureData* getArmature(const std::string& armatureName) const;

    std::vector<unsigned>* getFrameIndices() { return &frameIndices; }
    const std::vector<std::string>& getArmatureNames() const { return armatureNames; }
    UserData* getUserData() const { return userData; }
    void setUserData(UserData* value) { userData = value; }

protected:
    void _onClear() override;
};

class BoneData : public BaseObject {
    DRAGONBONES_TYPE_INDEX(BoneData)
public:
    bool inheritTranslation = false, inheritRotation = false, inheritScale = false, inheritReflection = false;
    float length = 0.0f;
    std::string name;
    Transform transform;
    UserData* userData = nullptr;
    // Null for a bone without a parent, in which case sortBones makes it wait for no parent.
    BoneData* parent = nullptr;

    BoneData() { _onClear(); }
    ~BoneData() override { _onClear(); }

    // Points into this object, so writing through it changes the bone data for everything that
    // reads it.
    Transform* getTransfrom() { return &transform; }
    UserData* getUserData() const { return userData; }
    void setUserData(UserData* value) { userData = value; }
    BoneData* getParent() const { return parent; }
    void setParent(BoneData* value) { parent = value; }

protected:
    void _onClear() override;
};

class SlotData : public BaseObject {
    DRAGONBONES_TYPE_INDEX(SlotData)
public:
    // One object that any number of slots may point at: a change to it shows in all of them, and
    // clearing a slot leaves it alive.
    static ColorTransform DEFAULT_COLOR;
    static ColorTransform* createColor() { return new ColorTransform(); }

    BlendMode blendMode = BlendMode::Normal;
    int displayIndex = 0;
    int zOrder = 0;
    std::string name;
    // Owned unless it is &DEFAULT_COLOR. _onClear deletes it, so a slot's own colour must come
    // from new, as createColor gives it.
    ColorTransform* color = nullptr;
    UserData* userData = nullptr;
    BoneData* parent = nullptr;

    SlotData() { _onClear(); }
    ~SlotData() override { _onClear(); }

    int getBlendMode() const { return static_cast<int>(blendMode); }
    void setBlendMode(int value) { blendMode = static_cast<BlendMode>(value); }
    ColorTransform* getColor() const { return color; }
    void setColor(ColorTransform* value) { color = value; }
    static ColorTransform* getDefaultColor() { return &DEFAULT_COLOR; }
    BoneData* getParent() const { return parent; }
    void setParent(BoneData* value) { parent = value; }
    UserData* getUserData() const { return userData; }
    void setUserData(UserData* value) { userData = value; }

protected:
    void _onClear() override;
};

class SkinData : public BaseObject {
    DRAGONBONES_TYPE_INDEX(SkinData)
public:
    std::string name;
    // Display lists by slot name. An entry may be null: it holds a place so that later displays
    // keep their indexes, and code that walks a list must check for it.
    std::map<std::string, std::vector<DisplayData*>> displays;
    ArmatureData* parent = nullptr;

    SkinData() { _onClear(); }
    ~SkinData() override { _onClear(); }

    void addDisplay(const std::string& slotName, DisplayData* value);
    DisplayData* getDisplay(const std::string& slotName, const std::string& displayName);
    std::vector<DisplayData*>* getDisplays(const std::string& slotName)
    {
        const auto it = displays.find(slotName);
        return it != displays.end() ? &it->second : nullptr;
    }

protected:
    void _onClear() override;
};

class ConstraintData : public BaseObject {
public:
    int order = 0;
    std::string name;
    // sortBones reads target and root, and places the root bone after the target. None of the
    // three bones is owned here.
    const BoneData* target = nullptr;
    const BoneData* root = nullptr;
    const BoneData* bone = nullptr;

protected:
    void _onClear() override
    {
        order = 0;
        name.clear();
        target = root = bone = nullptr;
    }
};

class IKConstraintData : public ConstraintData {
    DRAGONBONES_TYPE_INDEX(IKConstraintData)
public:
    bool scaleEnabled = false;
    bool bendPositive = false;
    float weight = 1.0f;

    IKConstraintData() { _onClear(); }
    ~IKConstraintData() override { _onClear(); }

protected:
    void _onClear() override
    {
        // Resets the shared fields; without this call a reused constraint would start with its old
        // name and bones.
        ConstraintData::_onClear();
        scaleEnabled = false;
        bendPositive = false;
        weight = 1.0f;
    }
};

class ArmatureData : public BaseObject {
    DRAGONBONES_TYPE_INDEX(ArmatureData)
public:
    ArmatureType type = ArmatureType::Armature;
    unsigned frameRate = 0;
    unsigned cacheFrameRate = 0;
    float scale = 1.0f;
    std::string name;
    Rectangle aabb;
    std::vector<std::string> animationNames;
    // The same bones as in the map below, in the order of adding until sortBones puts them in
    // update order. Clearing returns them through the map alone, so none goes back twice.
    std::vector<BoneData*> sortedBones;
    std::vector<SlotData*> sortedSlots;
    // An action belongs in only one of these two lists, as addAction files it, because clearing
    // returns the entries of both.
    std::vector<ActionData*> defaultActions;
    std::vector<ActionData*> actions;
    std::map<std::string, BoneData*> bones;
    std::map<std::string, SlotData*> slots;
    std::map<std::string, ConstraintData*> constraints;
    std::map<std::string, SkinData*> skins;
    std::map<std::string, AnimationData*> animations;
    // Not returned through this pointer, since the skins map owns its skins. The first skin added
    // becomes the default if none is set.
    SkinData* defaultSkin = nullptr;
    AnimationData* defaultAnimation = nullptr;
    CanvasData* canvas = nullptr;
    UserData* userData = nullptr;
    DragonBonesData* parent = nullptr;

    // The frame caches of an armature's animations take, for every cached frame, one index per
    // bone and slot, and each index fills a pose record of 10 floats as the frame is played: a
    // small file with long animations at a low frame rate could ask for gigabytes. The caches of
    // one armature hold at most this many indices together (8 MiB of indices, at most 80 MiB of
    // records); an animation whose cache would pass it stays uncached, with a log line, and plays
    // without a cache.
    static constexpr std::size_t MAX_CACHED_FRAME_ENTRIES = std::size_t{1} << 21;

    ArmatureData() { _onClear(); }
    ~ArmatureData() override { _onClear(); }

    void sortBones();
    // The rate can be raised but not lowered, and an animation that is cached already keeps the
    // rate it has.
    void cacheFrames(unsigned frameRate);
    // Returns the offset of the new record's first float in the file's cachedFrames, to be handed
    // to getCacheFrame later. Both need a parent, because the array lives there.
    int setCacheFrame(const Matrix& globalTransformMatrix, const Transform& transform);
    void getCacheFrame(Matrix& globalTransformMatrix, Transform& transform, unsigned arrayOffset) const;
    void addBone(BoneData* value);
    void addSlot(SlotData* value);
    void addConstraint(ConstraintData* value);
    void addSkin(SkinData* value);
    void addAnimation(AnimationData* value);
    void addAction(ActionData* value, bool isDefault);
    // This and the lookups below return null for a name that is not registered.
    BoneData* getBone(const std::string& boneName) const;
    SlotData* getSlot(const std::string& slotName) const;
    ConstraintData* getConstraint(const std::string& constraintName) const;
    SkinData* getSkin(const std::string& skinName) const;
    MeshDisplayData* getMesh(const std::string& skinName, const std::string& slotName, const std::string& meshName) const;
    AnimationData* getAnimation(const std::string& animationName) const;

    int getType() const { return static_cast<int>(type); }
    void setType(int value) { type = static_cast<ArmatureType>(value); }
    Rectangle* getAABB() { return &aabb; }
    const std::vector<std::string>& getAnimationNames() const { return animationNames; }
    SkinData* getDefaultSkin() const { return defaultSkin; }
    void setDefaultSkin(SkinData* value) { defaultSkin = value; }
    AnimationData* getDefaultAnimation() const { return defaultAnimation; }
    void setDefaultAnimation(AnimationData* value) { defaultAnimation = value; }
    UserData* getUserData() const { return userData; }
    void setUserData(UserData* value) { userData = value; }
    DragonBonesData* getParent() const { return parent; }
    void setParent(DragonBonesData* value) { parent = value; }

protected:
    void _onClear() override;
};

} // namespace dragonBones
