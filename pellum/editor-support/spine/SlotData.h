// Setup pose of one slot.
#pragma once

#include "spine/BoneData.h"
#include "spine/Color.h"

namespace spine {

// Holds the setup values that Slot::setToSetupPose() and the timelines return to or mix from; the
// colours are edited through the references their getters return.
class SlotData : public SpineObject {
public:
    SlotData(int index, const String& name, BoneData& boneData)
        : _index(index), _name(name), _boneData(boneData), _color(1, 1, 1, 1), _darkColor(0, 0, 0, 0)
    {
    }
    // Clipping attachments that end at this slot forget it.
    ~SlotData() override;

    int getIndex() { return _index; }
    const String& getName() { return _name; }
    BoneData& getBoneData() { return _boneData; }
    Color& getColor() { return _color; }
    Color& getDarkColor() { return _darkColor; }
    bool hasDarkColor() { return _hasDarkColor; }
    // Slot copies this flag when it is constructed, so a later change doesn't reach slots already
    // made.
    void setHasDarkColor(bool v) { _hasDarkColor = v; }
    const String& getAttachmentName() { return _attachmentName; }
    void setAttachmentName(const String& v) { _attachmentName = v; }
    BlendMode getBlendMode() { return _blendMode; }
    void setBlendMode(BlendMode v) { _blendMode = v; }

private:
    const int _index;
    String _name;
    BoneData& _boneData;
    Color _color;
    Color _darkColor;
    bool _hasDarkColor = false;
    // Empty means the setup pose shows nothing; otherwise the name is looked up together with
    // _index.
    String _attachmentName;
    BlendMode _blendMode = BlendMode_Normal;
};

} // namespace spine
