// Shared by the two DragonBones reader targets: whatever a reader accepts is built and played
// for a few frames with every event listened to, so that the data reaches the runtime.
#pragma once

#include "DragonBonesTestSupport.h"

namespace dbfuzz {

inline void playEverything(dbtest::TestFactory& factory, const std::string& dataName)
{
    auto* data = factory.getDragonBonesData(dataName);
    if (data == nullptr) return;
    for (const auto& armatureName : data->armatureNames) {
        auto* armature = factory.buildArmature(armatureName, dataName);
        if (armature == nullptr) continue;
        auto* proxy = factory.lastProxy();
        proxy->listened = {"start", "loopComplete", "complete", "fadeIn", "fadeInComplete", "fadeOut",
                           "fadeOutComplete", "frameEvent", "soundEvent"};
        factory.getClock()->add(armature);
        for (const auto& animationName : armature->getAnimation()->getAnimationNames()) {
            armature->getAnimation()->fadeIn(animationName, 0.05f, 2);
            for (int frame = 0; frame < 8; ++frame) factory.core.advanceTime(1.0f / 12.0f);
        }
        armature->setCacheFrameRate(12);
        armature->getAnimation()->play();
        for (int frame = 0; frame < 4; ++frame) factory.core.advanceTime(1.0f / 12.0f);
        armature->dispose();
    }
    factory.core.advanceTime(0.0f);
}

} // namespace dbfuzz
