// Shared by the Spine reader fuzz targets: an atlas with a few regions for the attachment loader,
// and a workout that poses and animates whatever a reader accepted.
#pragma once

#include <cstring>

#include "spine/spine.h"

namespace spinefuzz {

inline const char* atlasText()
{
    return "\nhero.png\nsize: 256,128\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
           "head\n  rotate: false\n  xy: 2, 2\n  size: 64, 32\n  orig: 70, 40\n  offset: 3, 4\n  index: -1\n"
           "arm\n  rotate: true\n  xy: 68, 2\n  size: 20, 40\n  orig: 20, 40\n  offset: 0, 0\n  index: -1\n"
           "panel\n  rotate: false\n  xy: 110, 2\n  size: 30, 30\n  orig: 30, 30\n  offset: 0, 0\n  index: -1\n";
}

struct Loader {
    Loader()
        : atlas(atlasText(), static_cast<int>(strlen(atlasText())), "", nullptr, false), attachments(&atlas)
    {
    }
    spine::Atlas atlas;
    spine::AtlasAttachmentLoader attachments;
};

// Poses the skeleton in every skin and runs every animation through an animation state, so that
// indices the reader let through are used the way the game would use them.
inline void exercise(spine::SkeletonData* data)
{
    if (!data) return;
    {
        spine::Skeleton skeleton(data);
        spine::AnimationStateData stateData(data);
        stateData.setDefaultMix(0.1f);
        spine::AnimationState state(&stateData);
        for (size_t s = 0; s < data->getSkins().size() + 1; ++s) {
            if (s < data->getSkins().size()) skeleton.setSkin(data->getSkins()[s]);
            skeleton.setToSetupPose();
            skeleton.updateWorldTransform();
        }
        for (size_t a = 0; a < data->getAnimations().size() && a < 8; ++a) {
            state.setAnimation(a % 2, data->getAnimations()[a], true);
            for (int frame = 0; frame < 6; ++frame) {
                state.update(0.13f);
                state.apply(skeleton);
                skeleton.updateWorldTransform();
            }
        }
        state.clearTracks();
    }
    delete data;
}

} // namespace spinefuzz
