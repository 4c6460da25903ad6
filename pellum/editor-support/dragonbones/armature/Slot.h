// Slots: which display of their list is shown, with colour, blend mode, draw order, deform
// and transform changes handed to engine hooks; and the deform offsets of a shown mesh.
#pragma once

#include "../core/DragonBones.h"
#include "TransformObject.h"

#include <string>
#include <utility>
#include <vector>

namespace dragonBones {

class Bone;
class BoundingBoxData;
class DisplayData;
class SlotData;
class TextureData;
class VerticesData;

class DeformVertices : public BaseObject {
    DRAGONBONES_TYPE_INDEX(DeformVertices)
public:
    bool verticesDirty = false;
    std::vector<float> vertices;
    std::vector<Bone*> bones;
    const VerticesData* verticesData = nullptr;

    DeformVertices() { _onClear(); }
    ~DeformVertices() override { _onClear(); }

    void init(const VerticesData* weightData, Armature* armature);
    bool isBonesUpdate() const;

protected:
    void _onClear() override
    {
        verticesDirty = false;
        vertices.clear();
        bones.clear();
        verticesData = nullptr;
    }
};

class Slot : public TransformObject {
public:
    using DisplayPair = std::pair<void*, DisplayType>;

    std::string displayController;

    void init(const SlotData* slotData, Armature* armatureValue, void* rawDisplay, void* meshDisplay);
    void update(int cacheFrameIndex);
    void updateTransformAndMatrix();
    void invalidUpdate()
    {
        _displayDirty = true;
        _transformDirty = true;
    }
    bool _setDisplayIndex(int value, bool isAnimation = false);
    bool _setZorder(int value);
    bool _setDisplayList(const std::vector<DisplayPair>& value);
    void setDisplayIndex(int value);
    void setDisplayList(const std::vector<DisplayPair>& value);
    void setRawDisplayDatas(const std::vector<DisplayData*>* value);
    void replaceDisplayData(DisplayData* value, int displayIndex = -1);
    void setDisplay(void* value, DisplayType displayType);
    void setChildArmature(Armature* value);
    // Whether the display list may hold the armature: not when another slot holds it already.
    bool canHoldChildArmature(const Armature* armature) const;
    // The log line of a refused armature.
    void refuseChildArmature() const;
    // The armature leaves the display list (its entries become empty) without being returned to
    // its pool: it is being disposed or returned by another way.
    void _letGoOfChildArmature(Armature* armature);
    void setVisible(bool value);
    bool getVisible() const { return _visible; }
    bool containsPoint(float x, float y);
    int intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA = nullptr,
                          Point* intersectionPointB = nullptr, Point* normalRadians = nullptr);
    DisplayData* _getDefaultRawDisplayData(unsigned displayIndex) const;
    // The parent bone's visibility changed.
    void _updateVisibleFromBone() { _updateVisible(); }
    // The engine slot's colour update; scripts call it directly.
    virtual void _updateColor() = 0;

    const std::string& getName() const;
    const SlotData* getSlotData() const { return _slotData; }
    Bone* getParent() const { return _parent; }
    Armature* getChildArmature() const { return _childArmature; }
    BoundingBoxData* getBoundingBoxData() const { return _boundingBoxData; }
    void* getDisplay() const { return _display; }
    int getDisplayIndex() const { return _displayIndex; }
    const std::vector<DisplayPair>& getDisplayList() const { return _displayList; }
    void* getRawDisplay() const { return _rawDisplay; }
    void* getMeshDisplay() const { return _meshDisplay; }
    const std::vector<DisplayData*>* getRawDisplayDatas() const { return _rawDisplayDatas; }
    DisplayData* getDisplayData() const { return _displayData; }
    const std::vector<DisplayData*>& getDisplayDatas() const { return _displayDatas; }
    // The atlas region the slot shows now (an engine slot's texture follows from it alone), or
    // null.
    const TextureData* getTextureData() const { return _textureData; }
    DeformVertices* getDeformVertices() const { return _deformVertices; }

    bool _colorDirty = false;
    BlendMode _blendMode = BlendMode::Normal;
    int _zOrder = 0;
    float _pivotX = 0.0f, _pivotY = 0.0f;
    ColorTransform _colorTransform;
    const SlotData* _slotData = nullptr;
    DisplayData* _displayData = nullptr;
    DeformVertices* _deformVertices = nullptr;
    void* _rawDisplay = nullptr;
    void* _meshDisplay = nullptr;
    std::vector<int>* _cachedFrameIndices = nullptr;

protected:
    void _onClear() override;
    // Marks the armatures of a new display list as held here and lets go of those it drops.
    void holdChildArmatures(const std::vector<DisplayPair>& list);

    virtual void _initDisplay(void* value, bool isRetain) = 0;
    virtual void _disposeDisplay(void* value, bool isRelease) = 0;
    virtual void _onUpdateDisplay() = 0;
    virtual void _addDisplay() = 0;
    virtual void _replaceDisplay(void* value, bool isArmatureDisplay) = 0;
    virtual void _removeDisplay() = 0;
    virtual void _updateZOrder() = 0;
    virtual void _updateFrame() = 0;
    virtual void _updateMesh() = 0;
    virtual void _updateTransform() = 0;
    virtual void _identityTransform() = 0;
    virtual void _updateVisible() = 0;
    virtual void _updateBlendMode() = 0;

    void _updateDisplayData();
    void _updateDisplay();
    void _updateGlobalTransformMatrix(bool isCache);
    void _disposeDisplayList(const std::vector<DisplayPair>& list, const std::vector<DisplayPair>* keep);

    bool _displayDirty = false;
    bool _zOrderDirty = false;
    bool _visibleDirty = false;
    bool _blendModeDirty = false;
    bool _transformDirty = false;
    bool _visible = true;
    int _displayIndex = -1;
    int _animationDisplayIndex = -1;
    int _cachedFrameIndex = -1;
    Matrix _localMatrix;
    std::vector<DisplayData*> _displayDatas;
    std::vector<DisplayPair> _displayList;
    const std::vector<DisplayData*>* _rawDisplayDatas = nullptr;
    BoundingBoxData* _boundingBoxData = nullptr;
    TextureData* _textureData = nullptr;
    void* _display = nullptr;
    Armature* _childArmature = nullptr;
    Bone* _parent = nullptr;

    friend class Armature;
};

} // namespace dragonBones
