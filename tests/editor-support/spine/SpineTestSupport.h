// Builders for small skeleton data sets used by the Spine runtime tests.
#pragma once

#include <string>

#include "spine/spine.h"

namespace spinetest {

// Builds skeleton data by hand: the helpers allocate with new, append the object to the given
// SkeletonData and return the raw pointer for further setup. Bones and slots take the current list
// size as their index, so creation order is index order, and a parent bone must be made before its
// children.
inline std::string fixture(const char* name) { return std::string(PELLUM_TEST_FIXTURES) + "/" + name; }

inline spine::BoneData* addBone(spine::SkeletonData& data, const char* name, spine::BoneData* parent, float x = 0,
                                float y = 0, float rotation = 0, float length = 0)
{
    auto* bone = new spine::BoneData(static_cast<int>(data.getBones().size()), spine::String(name), parent);
    bone->setX(x);
    bone->setY(y);
    bone->setRotation(rotation);
    bone->setLength(length);
    data.getBones().add(bone);
    return bone;
}

inline spine::SlotData* addSlot(spine::SkeletonData& data, const char* name, spine::BoneData* bone,
                                const char* attachment = nullptr)
{
    auto* slot = new spine::SlotData(static_cast<int>(data.getSlots().size()), spine::String(name), *bone);
    if (attachment) slot->setAttachmentName(spine::String(attachment));
    data.getSlots().add(slot);
    return slot;
}

inline spine::Skin* addSkin(spine::SkeletonData& data, const char* name)
{
    auto* skin = new spine::Skin(spine::String(name));
    data.getSkins().add(skin);
    // Only the exact name "default" also becomes the data's default skin; any other skin is just
    // listed.
    if (strcmp(name, "default") == 0) data.setDefaultSkin(skin);
    return skin;
}

// A point attachment: the cheapest attachment to tell apart by pointer and name.
inline spine::Attachment* point(const char* name) { return new spine::PointAttachment(spine::String(name)); }

} // namespace spinetest
