// A posed slot: colours, the attachment it shows and that attachment's deform list.
#pragma once

#include "spine/Color.h"
#include "spine/SlotData.h"
#include "spine/Vector.h"

namespace spine {

class Attachment;
class Bone;
class Skeleton;

class Slot : public SpineObject {
public:
    Slot(SlotData& data, Bone& bone);
    ~Slot() override;

    void setToSetupPose();

    SlotData& getData() { return _data; }
    Bone& getBone() { return _bone; }
    Skeleton& getSkeleton() { return _skeleton; }
    Color& getColor() { return _color; }
    Color& getDarkColor() { return _darkColor; }
    bool hasDarkColor() { return _hasDarkColor; }

    Attachment* getAttachment() { return _attachment; }
    // Slots never own what they show, but keep it alive while they show it: an attachment its
    // skins let go of meanwhile is deleted when the last slot moves on.
    void setAttachment(Attachment* inValue);

    float getAttachmentTime();
    void setAttachmentTime(float inValue);

    Vector<float>& getDeform() { return _deform; }

private:
    void show(Attachment* attachment);

    SlotData& _data;
    Bone& _bone;
    Skeleton& _skeleton;
    Color _color;
    Color _darkColor;
    bool _hasDarkColor;
    Attachment* _attachment;
    float _attachmentTime;
    Vector<float> _deform;
};

} // namespace spine
