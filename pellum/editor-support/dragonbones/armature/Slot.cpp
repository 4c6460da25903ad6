// Slot display switching, dirty flags, cache use and hit tests; deform vertices.
#include "Slot.h"

#include "../animation/Animation.h"
#include "../core/DragonBones.h"
#include "../event/EventObject.h"
#include "../model/ArmatureData.h"
#include "../model/DisplayData.h"
#include "Armature.h"
#include "Bone.h"

#include "base/PMLog.h"

#include <algorithm>
#include <cmath>

namespace dragonBones {

// Binds the vertices to new mesh data, or to nothing when `data` is null; `verticesData` then
// stays null and `Slot::update` skips the mesh step. The slot reuses one object and calls this
// again whenever the mesh changes.
void DeformVertices::init(const VerticesData* data, Armature* armature)
{
    verticesDirty = false;
    vertices.clear();
    bones.clear();
    verticesData = nullptr;
    if (data == nullptr || data->data == nullptr) return;
    verticesData = data;
    verticesDirty = true;
    unsigned count = 0;
    if (data->weight != nullptr) {
        // Each vertex takes two floats, x and y. Weighted meshes count by their weights instead of
        // by the vertex count in the int array.
        count = data->weight->count * 2;
    } else {
        const auto* dbData = data->data;
        if (dbData->intArray != nullptr && data->offset + MeshVertexCount < dbData->intArrayLength) {
            // The stored count is read as unsigned, so large meshes do not turn negative: an entry
            // of -25536 means 40000 vertices, or 80000 floats.
            count = static_cast<unsigned>(static_cast<std::uint16_t>(dbData->intArray[data->offset + MeshVertexCount])) * 2;
        }
    }
    vertices.assign(count, 0.0f);
    if (data->weight != nullptr && armature != nullptr) {
        // Null entries and bones that the armature lacks are left out of `bones`.
        for (const auto* boneData : data->weight->bones) {
            if (boneData == nullptr) continue;
            auto* bone = armature->getBone(boneData->name);
            if (bone != nullptr) bones.push_back(bone);
        }
    }
}

// Relies on the bones having been updated earlier in the same pass, as `_childrenTransformDirty`
// describes their latest pass.
bool DeformVertices::isBonesUpdate() const
{
    for (const auto* bone : bones) {
        if (bone != nullptr && bone->_childrenTransformDirty) return true;
    }
    return false;
}

// Disposes the displays of `list` that are not in `keep`, which are compared by pointer alone. The
// slot's own raw and mesh displays are passed over here; `_onClear` releases those.
void Slot::_disposeDisplayList(const std::vector<DisplayPair>& list, const std::vector<DisplayPair>* keep)
{
    // The same display may be listed several times and has to be disposed once.
    std::vector<void*> disposed;
    for (const auto& pair : list) {
        if (pair.first == nullptr || pair.first == _rawDisplay || pair.first == _meshDisplay) continue;
        if (std::find(disposed.begin(), disposed.end(), pair.first) != disposed.end()) continue;
        if (keep != nullptr && std::find_if(keep->begin(), keep->end(), [&](const DisplayPair& p) {
                                   return p.first == pair.first;
                               }) != keep->end()) {
            continue;
        }
        disposed.push_back(pair.first);
        if (pair.second == DisplayType::Armature) {
            auto* armature = static_cast<Armature*>(pair.first);
            // Only an armature this slot holds is this slot's to return.
            if (armature->isInPool() || (armature->_holderSlot != nullptr && armature->_holderSlot != this)) continue;
            // The hold is cleared first, so the armature no longer names this slot as its holder
            // when it enters the pool.
            armature->_holderSlot = nullptr;
            armature->returnToPool();
        } else {
            _disposeDisplay(pair.first, true);
        }
    }
}

// Releases what the slot owns and then resets every field to the unbound state, in which `init`
// works again. Releasing has to come first: it reads `_displayList`, `_rawDisplay` and
// `_meshDisplay`, which are cleared further down.
void Slot::_onClear()
{
    _disposeDisplayList(_displayList, nullptr);
    if (_deformVertices != nullptr) _deformVertices->returnToPool();
    // The raw and mesh displays can be one object, which is then disposed once, by the next line.
    if (_meshDisplay != nullptr && _meshDisplay != _rawDisplay) _disposeDisplay(_meshDisplay, false);
    if (_rawDisplay != nullptr) _disposeDisplay(_rawDisplay, false);

    TransformObject::_onClear();
    displayController.clear();
    _colorDirty = false;
    _blendMode = BlendMode::Normal;
    _zOrder = 0;
    _pivotX = _pivotY = 0.0f;
    _colorTransform.identity();
    _slotData = nullptr;
    _displayData = nullptr;
    _deformVertices = nullptr;
    _rawDisplay = nullptr;
    _meshDisplay = nullptr;
    _cachedFrameIndices = nullptr;
    _displayDirty = false;
    _zOrderDirty = false;
    _visibleDirty = false;
    _blendModeDirty = false;
    _transformDirty = false;
    _visible = true;
    _displayIndex = -1;
    _animationDisplayIndex = -1;
    _cachedFrameIndex = -1;
    _localMatrix.identity();
    _displayDatas.clear();
    _displayList.clear();
    _rawDisplayDatas = nullptr;
    _boundingBoxData = nullptr;
    _textureData = nullptr;
    _display = nullptr;
    _childArmature = nullptr;
    _parent = nullptr;
}

const std::string& Slot::getName() const
{
    static const std::string empty;
    return _slotData != nullptr ? _slotData->name : empty;
}

// The fallback for a skin without an entry at this index: the same slot name and index in the
// default skin, or null when any part of that path is missing.
DisplayData* Slot::_getDefaultRawDisplayData(unsigned displayIndex) const
{
    if (_armature == nullptr || _slotData == nullptr) return nullptr;
    const auto* armatureData = _armature->getArmatureData();
    if (armatureData == nullptr || armatureData->defaultSkin == nullptr) return nullptr;
    const auto* list = armatureData->defaultSkin->getDisplays(_slotData->name);
    if (list == nullptr || displayIndex >= list->size()) return nullptr;
    return (*list)[displayIndex];
}

// Derives the display data, mesh vertices, bounding box and texture from `_displayIndex`, then the
// pivot and `origin` that follow from them. It changes no display object itself: it raises the
// dirty flags, and the next `update` does that work. It has to run whenever the index or the
// display list changes.
void Slot::_updateDisplayData()
{
    const auto* prevDisplayData = _displayData;
    const VerticesData* prevVerticesData = _deformVertices != nullptr ? _deformVertices->verticesData : nullptr;
    const auto* prevTextureData = _textureData;

    DisplayData* rawDisplayData = nullptr;
    const VerticesData* currentVerticesData = nullptr;
    _displayData = nullptr;
    _boundingBoxData = nullptr;
    _textureData = nullptr;

    if (_displayIndex >= 0) {
        const auto index = static_cast<std::size_t>(_displayIndex);
        // The raw data is what the skin provides and `_displayData` is what is shown. They differ
        // after `replaceDisplayData`, and several steps below depend on that difference.
        if (_rawDisplayDatas != nullptr && index < _rawDisplayDatas->size() && (*_rawDisplayDatas)[index] != nullptr) {
            rawDisplayData = (*_rawDisplayDatas)[index];
        } else {
            rawDisplayData = _getDefaultRawDisplayData(index);
        }
        if (index < _displayDatas.size()) _displayData = _displayDatas[index];
    }

    // A shown mesh brings its own vertices. Otherwise a replacement for a raw mesh can borrow the
    // raw mesh's vertices, so a swapped picture still bends with the skeleton.
    if (_displayData != nullptr && _displayData->type == DisplayType::Mesh) {
        currentVerticesData = &static_cast<MeshDisplayData*>(_displayData)->vertices;
    } else if (_displayData != nullptr && static_cast<int>(_displayData->type) != 4 && rawDisplayData != nullptr &&
               rawDisplayData->type == DisplayType::Mesh) {
        currentVerticesData = &static_cast<MeshDisplayData*>(rawDisplayData)->vertices;
    }

    // A bounding box shown now comes first, then the one in the raw data.
    if (_displayData != nullptr && _displayData->type == DisplayType::BoundingBox) {
        _boundingBoxData = static_cast<BoundingBoxDisplayData*>(_displayData)->boundingBox;
    } else if (rawDisplayData != nullptr && rawDisplayData->type == DisplayType::BoundingBox) {
        _boundingBoxData = static_cast<BoundingBoxDisplayData*>(rawDisplayData)->boundingBox;
    }

    if (_displayData != nullptr) {
        if (_displayData->type == DisplayType::Image) {
            _textureData = static_cast<ImageDisplayData*>(_displayData)->texture;
        } else if (_displayData->type == DisplayType::Mesh) {
            _textureData = static_cast<MeshDisplayData*>(_displayData)->texture;
        }
    }

    // Nothing that affects drawing has changed, so the flags are left as they are. The bounding
    // box is not part of this test, but it has already been set above.
    if (_displayData == prevDisplayData && currentVerticesData == prevVerticesData && _textureData == prevTextureData) {
        return;
    }

    // A pivot is needed just for a plain picture. A mesh places its vertices itself, so its pivot
    // is zero.
    if (currentVerticesData == nullptr && _textureData != nullptr) {
        const auto* imageDisplayData = _displayData != nullptr && _displayData->type == DisplayType::Image
                                           ? static_cast<ImageDisplayData*>(_displayData)
                                           : nullptr;
        const float atlasScale = _textureData->parent != nullptr ? _textureData->parent->scale : 1.0f;
        // Texture sizes become armature units here: a width of 100 with a pivot of 0.5, an atlas
        // scale of 0.5 and an armature scale of 1 gives a pivot of 25.
        const float scale = atlasScale * _armature->getArmatureData()->scale;
        const auto* frame = _textureData->frame;
        const Point pivot = imageDisplayData != nullptr ? imageDisplayData->pivot : Point(0.5f, 0.5f);
        // A trimmed texture has a frame, whose size is used instead of the region's so that the
        // pivot refers to the whole picture.
        float width = frame != nullptr ? frame->width : _textureData->region.width;
        float height = frame != nullptr ? frame->height : _textureData->region.height;
        // A rotated region lies on its side in the atlas: a region of 40 by 100 holds a picture of
        // 100 by 40.
        if (_textureData->rotated && frame == nullptr) std::swap(width, height);
        _pivotX = pivot.x * width * scale;
        _pivotY = pivot.y * height * scale;
        if (frame != nullptr) {
            _pivotX += frame->x * scale;
            _pivotY += frame->y * scale;
        }
        // The slot is placed by the raw display's transform (see `origin` below), while a
        // replacement has a transform of its own. The difference goes into the pivot: with raw x =
        // 10 and own x = 4, unrotated and unscaled, the pivot gains 10 - 4 = 6, which draws the
        // picture at 4.
        if (rawDisplayData != nullptr && _displayData != nullptr && rawDisplayData != _displayData) {
            rawDisplayData->transform.toMatrix(_helpMatrix);
            _helpMatrix.invert();
            _helpMatrix.transformPoint(0.0f, 0.0f, _helpPoint);
            _pivotX -= _helpPoint.x;
            _pivotY -= _helpPoint.y;
            _displayData->transform.toMatrix(_helpMatrix);
            _helpMatrix.invert();
            _helpMatrix.transformPoint(0.0f, 0.0f, _helpPoint);
            _pivotX += _helpPoint.x;
            _pivotY += _helpPoint.y;
        }
        // With y pointing up the pivot is measured from the opposite edge: 30 in a region 100 high
        // becomes 70. A rotated region has its height in `width`.
        if (!DragonBones::yDown) {
            _pivotY = (_textureData->rotated ? _textureData->region.width : _textureData->region.height) * scale - _pivotY;
        }
    } else {
        _pivotX = 0.0f;
        _pivotY = 0.0f;
    }

    // The raw transform comes first, so replacing a display keeps the slot where the skin put it.
    if (rawDisplayData != nullptr) origin = &rawDisplayData->transform;
    else if (_displayData != nullptr) origin = &_displayData->transform;
    else origin = nullptr;

    // The vertices object is borrowed at the first change and then kept, even when the new data is
    // null.
    if (currentVerticesData != prevVerticesData) {
        if (_deformVertices == nullptr) _deformVertices = BaseObject::borrowObject<DeformVertices>();
        if (_deformVertices != nullptr) _deformVertices->init(currentVerticesData, _armature);
    } else if (_deformVertices != nullptr && _textureData != prevTextureData) {
        // The mesh is the same but its texture is not, so the mesh has to be written again.
        _deformVertices->verticesDirty = true;
    }

    // Both flags are needed: `update` rebuilds `_localMatrix` from `origin` when the two are set
    // together.
    _displayDirty = true;
    _transformDirty = true;
}

// Makes the shown object match the list entry at `_displayIndex`. It swaps the displays, refreshes
// the frame, and detaches the old child armature before attaching the new one. An index outside
// the list shows nothing from it, and `_rawDisplay` then stands in for the swap.
void Slot::_updateDisplay()
{
    void* prevDisplay = _display != nullptr ? _display : _rawDisplay;
    auto* prevChildArmature = _childArmature;

    if (_displayIndex >= 0 && static_cast<std::size_t>(_displayIndex) < _displayList.size()) {
        const auto& pair = _displayList[_displayIndex];
        _display = pair.first;
        if (_display != nullptr && pair.second == DisplayType::Armature) {
            _childArmature = static_cast<Armature*>(pair.first);
            // The list holds the armature itself, but what gets drawn is that armature's display.
            _display = _childArmature->getDisplay();
        } else {
            _childArmature = nullptr;
        }
    } else {
        _display = nullptr;
        _childArmature = nullptr;
    }

    void* currentDisplay = _display != nullptr ? _display : _rawDisplay;
    if (currentDisplay != prevDisplay) {
        _onUpdateDisplay();
        _replaceDisplay(prevDisplay, prevChildArmature != nullptr);
        // The new object has none of the slot's state yet, so transform, visibility, blend mode
        // and color are all applied again later in `update`.
        _transformDirty = true;
        _visibleDirty = true;
        _blendModeDirty = true;
        _colorDirty = true;
    }

    // The frame is refreshed even when the object stays the same: two pictures shown one after the
    // other can share `_rawDisplay` and differ just in their texture.
    if (currentDisplay == _rawDisplay || currentDisplay == _meshDisplay) _updateFrame();

    if (_childArmature != prevChildArmature) {
        if (prevChildArmature != nullptr) {
            // The old child is detached but not returned to its pool. It may still be in the
            // display list, held by this slot, and be shown again later.
            prevChildArmature->_parent = nullptr;
            prevChildArmature->setClock(nullptr);
            if (prevChildArmature->inheritAnimation && prevChildArmature->getAnimation() != nullptr) {
                prevChildArmature->getAnimation()->reset();
            }
        }
        if (_childArmature != nullptr) {
            _childArmature->_parent = this;
            // The child runs on the same clock as its parent armature.
            _childArmature->setClock(_armature->getClock());
            if (_childArmature->inheritAnimation) {
                // A child with a cache rate of its own keeps it; otherwise it takes over the
                // parent's.
                if (_childArmature->getCacheFrameRate() == 0) {
                    const auto cacheFrameRate = _armature->getCacheFrameRate();
                    if (cacheFrameRate != 0) _childArmature->setCacheFrameRate(cacheFrameRate);
                }
                const std::vector<ActionData*>* actions = nullptr;
                // The actions come from the shown data if it describes an armature, else from the
                // raw data at the same index, with the default skin as the last resort.
                if (_displayData != nullptr && _displayData->type == DisplayType::Armature) {
                    actions = &static_cast<ArmatureDisplayData*>(_displayData)->actions;
                } else if (_displayIndex >= 0) {
                    const auto index = static_cast<std::size_t>(_displayIndex);
                    DisplayData* raw = nullptr;
                    if (_rawDisplayDatas != nullptr && index < _rawDisplayDatas->size()) raw = (*_rawDisplayDatas)[index];
                    if (raw == nullptr) raw = _getDefaultRawDisplayData(index);
                    if (raw != nullptr && raw->type == DisplayType::Armature) {
                        actions = &static_cast<ArmatureDisplayData*>(raw)->actions;
                    }
                }
                if (actions != nullptr && !actions->empty()) {
                    // The actions are buffered in the parent armature rather than run here, and
                    // `slot` records which slot they belong to. Without any, the child simply
                    // starts its animation.
                    for (const auto* action : *actions) {
                        auto* eventObject = BaseObject::borrowObject<EventObject>();
                        if (eventObject == nullptr) continue;
                        EventObject::actionDataToInstance(action, eventObject, _armature);
                        eventObject->slot = this;
                        _armature->_bufferAction(eventObject, false);
                    }
                } else if (_childArmature->getAnimation() != nullptr) {
                    _childArmature->getAnimation()->play();
                }
            }
        }
    }
}

// The slot's local matrix is placed in its bone's space, so the bone has to be updated first.
// Decomposing into `global` is put off unless the frame cache needs it now.
void Slot::_updateGlobalTransformMatrix(bool isCache)
{
    globalTransformMatrix = _localMatrix;
    if (_parent != nullptr) globalTransformMatrix.concat(_parent->globalTransformMatrix);
    if (isCache) global.fromMatrix(globalTransformMatrix);
    else _globalDirty = true;
}

// Binds the slot once, until `_onClear`. The parent bone has to be in the armature already, or the
// slot ends up without one. Missing data or a missing armature is logged and leaves the slot
// unbound.
void Slot::init(const SlotData* slotData, Armature* armatureValue, void* rawDisplay, void* meshDisplay)
{
    if (_slotData != nullptr) return;
    if (slotData == nullptr || armatureValue == nullptr) {
        pellum2d::log("Slot::init: no slot data or armature given");
        return;
    }
    _slotData = slotData;
    _visibleDirty = true;
    _blendModeDirty = true;
    _colorDirty = true;
    _blendMode = _slotData->blendMode;
    _zOrder = _slotData->zOrder;
    if (_slotData->color != nullptr) _colorTransform = *_slotData->color;
    _rawDisplay = rawDisplay;
    _meshDisplay = meshDisplay;
    _armature = armatureValue;
    if (_slotData->parent != nullptr) _parent = _armature->getBone(_slotData->parent->name);
    // The slot joins after `_slotData` is set, since the armature finds slots by the name in that
    // data.
    _armature->_addSlot(this);
    _initDisplay(_rawDisplay, false);
    // One object may serve as both the raw and the mesh display, and it is initialised once.
    if (_rawDisplay != _meshDisplay) _initDisplay(_meshDisplay, false);
    _onUpdateDisplay();
    _addDisplay();
}

// Applies pending changes in a fixed order: display, z order, cache choice, then visibility, blend
// mode and color, and last the mesh or transform. Bones have to be updated before slots. The
// setters pass -1 to apply a change at once without the frame cache.
void Slot::update(int cacheFrameIndex)
{
    if (_displayDirty) {
        _displayDirty = false;
        _updateDisplay();
        // The local matrix is rebuilt just here, so a new `offset` takes effect when
        // `_displayDirty` is set as well as `_transformDirty`. `global` serves as working space
        // and receives its real value with the global matrix.
        if (_transformDirty) {
            if (origin != nullptr) {
                global = *origin;
                global.add(offset);
                global.toMatrix(_localMatrix);
            } else {
                global = offset;
                global.toMatrix(_localMatrix);
            }
        }
    }
    if (_zOrderDirty) {
        _zOrderDirty = false;
        _updateZOrder();
    }

    const bool parentDirty = _parent != nullptr && _parent->_childrenTransformDirty;
    // The same choice as in `Bone::_update`: keep the pose shown, fetch a stored one, share the
    // last stored one with this frame, or compose a new one.
    if (cacheFrameIndex >= 0 && _cachedFrameIndices != nullptr &&
        static_cast<std::size_t>(cacheFrameIndex) < _cachedFrameIndices->size()) {
        const int cachedFrameIndex = (*_cachedFrameIndices)[cacheFrameIndex];
        if (cachedFrameIndex >= 0 && _cachedFrameIndex == cachedFrameIndex) {
            _transformDirty = false;
        } else if (cachedFrameIndex >= 0) {
            _transformDirty = true;
            _cachedFrameIndex = cachedFrameIndex;
        } else if (_transformDirty || parentDirty) {
            _transformDirty = true;
            _cachedFrameIndex = -1;
        } else if (_cachedFrameIndex >= 0) {
            _transformDirty = false;
            (*_cachedFrameIndices)[cacheFrameIndex] = _cachedFrameIndex;
        } else {
            _transformDirty = true;
            _cachedFrameIndex = -1;
        }
    } else if (_transformDirty || parentDirty) {
        // Dropping the frame index keeps this pose out of the cache.
        cacheFrameIndex = -1;
        _transformDirty = true;
        _cachedFrameIndex = -1;
    }

    // Without a display the remaining flags stay set, and they are applied once one is shown.
    if (_display == nullptr) return;

    if (_visibleDirty) {
        _visibleDirty = false;
        _updateVisible();
    }
    if (_blendModeDirty) {
        _blendModeDirty = false;
        _updateBlendMode();
    }
    if (_colorDirty) {
        _colorDirty = false;
        _updateColor();
    }

    if (_deformVertices != nullptr && _deformVertices->verticesData != nullptr && _display == _meshDisplay) {
        const bool isSkinned = _deformVertices->verticesData->weight != nullptr;
        // A skinned mesh changes with its bones, so it is also written again when one of them
        // moved in this pass. An unskinned one follows the slot's transform.
        if (_deformVertices->verticesDirty || (isSkinned && _deformVertices->isBonesUpdate())) {
            _deformVertices->verticesDirty = false;
            _updateMesh();
        }
        // The bones have already placed a skinned mesh's vertices, so the slot's transform must
        // not be applied on top. `_transformDirty` stays set, and `updateTransformAndMatrix` can
        // still build the matrix for a hit test.
        if (isSkinned) return;
    }

    if (_transformDirty) {
        _transformDirty = false;
        // A negative index means that the pose has to be composed, and stored if this frame is
        // cached; otherwise the stored matrix and transform are read back. Either way
        // `_updateTransform` then passes the result on.
        if (_cachedFrameIndex < 0) {
            const bool isCache = cacheFrameIndex >= 0;
            _updateGlobalTransformMatrix(isCache);
            if (isCache && _cachedFrameIndices != nullptr &&
                static_cast<std::size_t>(cacheFrameIndex) < _cachedFrameIndices->size()) {
                _cachedFrameIndex = _armature->getArmatureData()->setCacheFrame(globalTransformMatrix, global);
                (*_cachedFrameIndices)[cacheFrameIndex] = _cachedFrameIndex;
            }
        } else {
            _armature->getArmatureData()->getCacheFrame(globalTransformMatrix, global, _cachedFrameIndex);
        }
        _updateTransform();
    }
}

// Brings the matrix up to date for the hit tests, which can be called between two updates.
void Slot::updateTransformAndMatrix()
{
    if (_transformDirty) {
        _transformDirty = false;
        _updateGlobalTransformMatrix(false);
    }
}

// Returns whether the caller has to run `update`. With `isAnimation`, a request equal to the
// animation's last one is ignored, so an index set by a script survives: if the animation keeps
// asking for 0 while a script has set 2, then 2 stays until the animation asks for something else.
bool Slot::_setDisplayIndex(int value, bool isAnimation)
{
    if (isAnimation) {
        if (_animationDisplayIndex == value) return false;
        _animationDisplayIndex = value;
    }
    if (_displayIndex == value) return false;
    _displayIndex = value;
    // Set before the data is looked up, because `_updateDisplayData` may return early when two
    // indices share the same data, while their displays can still differ.
    _displayDirty = true;
    _updateDisplayData();
    return _displayDirty;
}

bool Slot::_setZorder(int value)
{
    _zOrder = value;
    _zOrderDirty = true;
    return true;
}

// Moves the holds from the current `_displayList` to `list`. It has to run before `_displayList`
// is overwritten, since it compares the two, and the new list should already have passed
// `canHoldChildArmature`.
void Slot::holdChildArmatures(const std::vector<DisplayPair>& list)
{
    const auto holds = [](const std::vector<DisplayPair>& pairs, const void* armature) {
        return std::find_if(pairs.begin(), pairs.end(), [armature](const DisplayPair& pair) {
                   return pair.first == armature && pair.second == DisplayType::Armature;
               }) != pairs.end();
    };
    // Armatures the list drops are let go of (whoever drops them returns them); the list's own
    // are held here.
    for (const auto& pair : _displayList) {
        if (pair.first == nullptr || pair.second != DisplayType::Armature || holds(list, pair.first)) continue;
        auto* armature = static_cast<Armature*>(pair.first);
        // Another slot may have become the holder, and its claim is left alone.
        if (armature->_holderSlot == this) armature->_holderSlot = nullptr;
    }
    for (const auto& pair : list) {
        if (pair.first != nullptr && pair.second == DisplayType::Armature) {
            static_cast<Armature*>(pair.first)->_holderSlot = this;
        }
    }
}

void Slot::refuseChildArmature() const
{
    pellum2d::log("DragonBones: slot \"%s\" cannot show an armature that another slot holds or that is in its pool",
                  getName().c_str());
}

// Null is accepted because it empties an entry. An armature in its pool is refused, and so is one
// held by another slot; one that this slot already holds may be set again.
bool Slot::canHoldChildArmature(const Armature* armature) const
{
    if (armature == nullptr) return true;
    if (armature->isInPool()) return false;
    return armature->_holderSlot == nullptr || armature->_holderSlot == this;
}

// Removes an armature that leaves by another way than this slot's list. Its entries are emptied
// instead of erased, so the other displays keep their indices.
void Slot::_letGoOfChildArmature(Armature* armature)
{
    if (armature == nullptr) return;
    if (armature->_holderSlot == this) armature->_holderSlot = nullptr;
    // Edited as a copy, because `_setDisplayList` compares the new list with the current one.
    auto list = _displayList;
    bool held = false;
    for (auto& pair : list) {
        if (pair.first == armature && pair.second == DisplayType::Armature) {
            pair = {nullptr, DisplayType::Image};
            held = true;
        }
    }
    // As setDisplayList, without returning the armature: whoever disposes it does.
    if (held && _setDisplayList(list)) update(-1);
}

// Stores a new list and returns whether `update` has to follow. It does not dispose of displays
// that drop out: `setDisplayList` does that, while `_letGoOfChildArmature` leaves it to whoever
// disposes the armature.
bool Slot::_setDisplayList(const std::vector<DisplayPair>& value)
{
    if (value.empty()) {
        holdChildArmatures(value);
        _displayList.clear();
    } else {
        std::vector<DisplayPair> list(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            const auto& pair = value[i];
            if (pair.first != nullptr && pair.second == DisplayType::Armature &&
                !canHoldChildArmature(static_cast<Armature*>(pair.first))) {
                // One armature, two owners: the entry stays empty.
                refuseChildArmature();
                list[i] = {nullptr, DisplayType::Image};
                continue;
            }
            // Just displays new to the slot are initialised. Those already listed have been
            // through it, the raw and mesh displays went through it in `init`, and armatures are
            // held instead.
            if (pair.first != nullptr && pair.first != _rawDisplay && pair.first != _meshDisplay &&
                pair.second != DisplayType::Armature &&
                std::find(_displayList.begin(), _displayList.end(), pair) == _displayList.end()) {
                _initDisplay(pair.first, true);
            }
            list[i] = pair;
        }
        holdChildArmatures(list);
        _displayList = std::move(list);
    }
    void* current = nullptr;
    if (_displayIndex >= 0 && static_cast<std::size_t>(_displayIndex) < _displayList.size()) {
        current = _displayList[_displayIndex].first;
    }
    _displayDirty = current != _display;
    _updateDisplayData();
    return _displayDirty;
}

void Slot::setDisplayIndex(int value)
{
    if (_setDisplayIndex(value)) update(-1);
}

// The old list is copied first and disposed of last. `update` still has to detach the old child
// armature and swap out the old display, so both must exist until it is done.
void Slot::setDisplayList(const std::vector<DisplayPair>& value)
{
    const auto backup = _displayList;
    if (_setDisplayList(value)) update(-1);
    _disposeDisplayList(backup, &_displayList);
}

// Keeps the pointer, not a copy, so the vector has to outlive its use here. `_displayDatas` is
// filled again from it, which drops earlier replacements; gaps are filled from the default skin.
// The data shown changes with the next `_updateDisplayData`.
void Slot::setRawDisplayDatas(const std::vector<DisplayData*>* value)
{
    if (_rawDisplayDatas == value) return;
    _displayDirty = true;
    _rawDisplayDatas = value;
    _displayDatas.clear();
    if (_rawDisplayDatas != nullptr) {
        _displayDatas.resize(_rawDisplayDatas->size());
        for (std::size_t i = 0; i < _displayDatas.size(); ++i) {
            auto* rawDisplayData = (*_rawDisplayDatas)[i];
            if (rawDisplayData == nullptr) rawDisplayData = _getDefaultRawDisplayData(static_cast<unsigned>(i));
            _displayDatas[i] = rawDisplayData;
        }
    }
}

// A negative index means the current display, or the first if there is none. The list grows as
// needed: index 4 in a list of 2 makes it 5 long, with null in between. The replacement is read at
// the next `_updateDisplayData`.
void Slot::replaceDisplayData(DisplayData* value, int displayIndex)
{
    if (displayIndex < 0) displayIndex = _displayIndex < 0 ? 0 : _displayIndex;
    if (_displayDatas.size() <= static_cast<std::size_t>(displayIndex)) _displayDatas.resize(displayIndex + 1, nullptr);
    _displayDatas[displayIndex] = value;
}

// Replaces the list entry at the current index and goes through `setDisplayList`, which also
// disposes of the display that was there.
void Slot::setDisplay(void* value, DisplayType displayType)
{
    if (_display == value) return;
    if (displayType == DisplayType::Armature && !canHoldChildArmature(static_cast<Armature*>(value))) {
        refuseChildArmature();
        return;
    }
    // A slot that has no list yet starts at index 0. One that has a list but is hidden by a
    // negative index is left unchanged by the next line.
    if (_displayIndex < 0 && _displayList.empty()) _displayIndex = 0;
    if (_displayIndex < 0) return;
    auto list = _displayList;
    if (list.size() <= static_cast<std::size_t>(_displayIndex)) list.resize(_displayIndex + 1, {nullptr, DisplayType::Image});
    list[_displayIndex] = {value, displayType};
    setDisplayList(list);
}

// Compares armatures here because `setDisplay` compares with `_display`, which for a child
// armature is the armature's display.
void Slot::setChildArmature(Armature* value)
{
    if (_childArmature == value) return;
    setDisplay(value, DisplayType::Armature);
}

void Slot::setVisible(bool value)
{
    if (_visible == value) return;
    _visible = value;
    _updateVisible();
}

// The bounding box is defined in the slot's own space, so the point is carried there through the
// inverse matrix: for a slot moved by 100 in x, a point at 130 is tested at 30. A slot without a
// bounding box is not hit.
bool Slot::containsPoint(float x, float y)
{
    if (_boundingBoxData == nullptr) return false;
    updateTransformAndMatrix();
    _helpMatrix = globalTransformMatrix;
    _helpMatrix.invert();
    _helpMatrix.transformPoint(x, y, _helpPoint);
    return _boundingBoxData->containsPoint(_helpPoint.x, _helpPoint.y);
}

// Tests the segment in the slot's space, as `containsPoint` does, then carries the results back.
// The three output pointers may be null. Without a hit, this method does not transform them.
int Slot::intersectsSegment(float xA, float yA, float xB, float yB, Point* pointA, Point* pointB, Point* normal)
{
    if (_boundingBoxData == nullptr) return 0;
    updateTransformAndMatrix();
    _helpMatrix = globalTransformMatrix;
    _helpMatrix.invert();
    _helpMatrix.transformPoint(xA, yA, _helpPoint);
    xA = _helpPoint.x;
    yA = _helpPoint.y;
    _helpMatrix.transformPoint(xB, yB, _helpPoint);
    xB = _helpPoint.x;
    yB = _helpPoint.y;

    const int count = _boundingBoxData->intersectsSegment(xA, yA, xB, yB, pointA, pointB, normal);
    if (count > 0) {
        // For these two results both outputs receive the same point, taken from `pointA` when it
        // is given. Higher results have two separate points, each transformed on its own.
        if (count == 1 || count == 2) {
            if (pointA != nullptr) {
                globalTransformMatrix.transformPoint(pointA->x, pointA->y, *pointA);
                if (pointB != nullptr) *pointB = *pointA;
            } else if (pointB != nullptr) {
                globalTransformMatrix.transformPoint(pointB->x, pointB->y, *pointB);
            }
        } else {
            if (pointA != nullptr) globalTransformMatrix.transformPoint(pointA->x, pointA->y, *pointA);
            if (pointB != nullptr) globalTransformMatrix.transformPoint(pointB->x, pointB->y, *pointB);
        }
        // The normals are angles, `x` for the first point and `y` for the second. Each is turned
        // into a direction, carried through the matrix and turned back into an angle: in a slot
        // rotated by a quarter turn, 0 becomes (0, 1) and so half of pi.
        if (normal != nullptr) {
            globalTransformMatrix.transformPoint(std::cos(normal->x), std::sin(normal->x), _helpPoint, true);
            normal->x = std::atan2(_helpPoint.y, _helpPoint.x);
            globalTransformMatrix.transformPoint(std::cos(normal->y), std::sin(normal->y), _helpPoint, true);
            normal->y = std::atan2(_helpPoint.y, _helpPoint.x);
        }
    }
    return count;
}

} // namespace dragonBones
