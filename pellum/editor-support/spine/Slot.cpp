// Slot setup pose and attachment changes.
#include "spine/Slot.h"

#include "spine/Attachment.h"
#include "spine/Bone.h"
#include "spine/Skeleton.h"

namespace spine {

// Changes what a slot shows: the constructor applies the setup pose, and setAttachment() swaps
// through show(), which moves the hold, then restarts the attachment's clock and empties the
// deform list.
Slot::Slot(SlotData& data, Bone& bone)
    : _data(data), _bone(bone), _skeleton(bone.getSkeleton()), _color(1, 1, 1, 1), _darkColor(0, 0, 0, 0),
      _hasDarkColor(data.hasDarkColor()), _attachment(nullptr), _attachmentTime(0)
{
    setToSetupPose();
}

Slot::~Slot() { show(nullptr); }

void Slot::show(Attachment* attachment)
{
    Attachment* old = _attachment;
    // Held before the old one is let go, so showing the same attachment again can't delete it.
    if (attachment) attachment->hold();
    _attachment = attachment;
    if (old) Attachment::letGo(old);
}

void Slot::setToSetupPose()
{
    _color.set(_data.getColor());
    const String& attachmentName = _data.getAttachmentName();
    if (attachmentName.length() > 0) {
        // Clearing first makes setAttachment() see a change even when the lookup gives the same
        // attachment, so its deform and time restart.
        show(nullptr);
        setAttachment(_skeleton.getAttachment(_data.getIndex(), attachmentName));
    } else {
        setAttachment(nullptr);
    }
}

void Slot::setAttachment(Attachment* inValue)
{
    if (_attachment == inValue) return;
    show(inValue);
    _attachmentTime = _skeleton.getTime();
    _deform.clear();
}

float Slot::getAttachmentTime() { return _skeleton.getTime() - _attachmentTime; }

// At skeleton time 10, a value of 2 stores 8, so getAttachmentTime() answers 2.
void Slot::setAttachmentTime(float inValue) { _attachmentTime = _skeleton.getTime() - inValue; }

} // namespace spine
