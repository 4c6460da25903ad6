// Node memory pools: units of script typed arrays held for native readers.
#include "renderer/scene/PMMemPool.h"

#include <algorithm>

#include "base/PMLog.h"
#include "jswrapper/SeApi.h"

namespace pellum2d {
namespace renderer {

namespace {

// Takes script typed arrays into numbered units and hands out their raw bytes. An update first
// checks every array, then finds or creates the unit's slot, and only then roots and counts the
// script objects, so a failed check leaves the unit as it was. Common units own their two arrays
// directly, while node units share a NodeArrays set that can outlive them. Each NodeArrays set
// registers itself in a list of live sets from construction to destruction.
const char* const ARRAY_NAMES[NodeArrays::COUNT] = {
    "dirtyFlags", "transform", "localMatrix", "worldMatrix", "parent", "zOrder",
    "cullingMask", "opacity", "is3D", "proxies", "skew",
};

// Finds the slot for unitID in an index vector under the pools' rules: an index equal to the
// count appends, one above it is refused, one below reuses its entry. Null when refused.
template <typename Unit>
Unit** slotFor(std::vector<Unit*>* units, size_t unitID) {
    // With 3 units, index 1 returns the existing entry, 3 appends a null entry for the caller to
    // fill, and 4 gives null.
    if (unitID > units->size()) {
        return nullptr;
    }
    if (unitID == units->size()) {
        units->push_back(nullptr);
    }
    return &(*units)[unitID];
}

} // namespace

// Both tables follow the order of NodeArrays::Index. A stride counts all of a node's bytes, while
// an alignment follows the type read: a transform is 10 floats (40 bytes, aligned to 4), and a
// proxies entry is one 64-bit value (8 and 8).
const size_t NodeArrays::STRIDE[NodeArrays::COUNT] = {4, 40, 64, 64, 8, 4, 4, 1, 1, 8, 8};
const size_t NodeArrays::ALIGN[NodeArrays::COUNT] = {4, 4, 4, 4, 4, 4, 4, 1, 1, 8, 4};

NodeMemPool* NodeMemPool::_instance = nullptr;

void UnitBase::set(SharedArray* arr, se::Object* obj) {
    if (arr->object == obj) {
        return;
    }
    // The old object is let go before the new one is stored, so an array holds at most one root
    // and one count, which the next unset gives back.
    unset(arr);
    if (obj == nullptr) {
        return;
    }
    arr->object = obj;
    obj->root();
    obj->incRef();
    obj->getTypedArrayData(&arr->data, &arr->length);
}

void UnitBase::unset(SharedArray* arr) {
    if (arr->object != nullptr) {
        arr->object->unroot();
        arr->object->decRef();
    }
    arr->object = nullptr;
    arr->data = nullptr;
    arr->length = 0;
}

bool UnitBase::isTypedArray(se::Object* obj, size_t align) {
    if (obj == nullptr || !obj->isTypedArray()) {
        return false;
    }
    uint8_t* data = nullptr;
    size_t length = 0;
    if (!obj->getTypedArrayData(&data, &length)) {
        return false;
    }
    // An empty array passes whatever its address, since none of its bytes will be read.
    return length == 0 || reinterpret_cast<uintptr_t>(data) % align == 0;
}

UnitCommon::~UnitCommon() {
    unset(&unitHeader);
    unset(&slotStates);
}

bool UnitCommon::isInUse() const {
    // The word read below covers bytes 2 and 3, so a header shorter than 4 bytes, or one not set
    // yet, counts as not in use.
    if (unitHeader.length < 4) {
        return false;
    }
    return reinterpret_cast<const uint16_t*>(unitHeader.data)[1] != 0;
}

bool UnitCommon::isSlotInUse(size_t slot) const {
    // Slot 3 reads word 7, which is bytes 14 and 15. There is no bounds check here: the caller
    // must keep slot below getSlotCount().
    return reinterpret_cast<const uint16_t*>(slotStates.data)[slot * 2 + 1] != 0;
}

namespace {

std::vector<NodeArrays*>& liveSets() {
    // A function-local static is built on first use, so a set can register itself whatever the
    // order of static initialization.
    static std::vector<NodeArrays*> sets;
    return sets;
}

} // namespace

NodeArrays::NodeArrays() {
    liveSets().push_back(this);
}

NodeArrays::~NodeArrays() {
    auto& sets = liveSets();
    // The constructor added this set and copying is deleted, so the search finds exactly one
    // entry.
    sets.erase(std::find(sets.begin(), sets.end(), this));
    for (auto& arr : arrays) {
        UnitBase::unset(&arr);
    }
}

const std::vector<NodeArrays*>& NodeArrays::getLiveSets() {
    return liveSets();
}

MemPool::~MemPool() {
    for (UnitCommon* unit : _commonUnits) {
        delete unit;
    }
}

bool MemPool::updateCommonData(size_t unitID, se::Object* header, se::Object* slotStates) {
    // The header's word at byte 2 is read as 16 bits, so is every slot's.
    uint8_t* data = nullptr;
    size_t length = 0;
    if (!UnitBase::isTypedArray(header, 2) || !header->getTypedArrayData(&data, &length) || length < 4) {
        log("MemPool::updateCommonData: unit %zu: the unit header must be a typed array of at least 4 bytes",
            unitID);
        return false;
    }
    if (!UnitBase::isTypedArray(slotStates, 2)) {
        log("MemPool::updateCommonData: unit %zu: the slot states must be a typed array", unitID);
        return false;
    }
    UnitCommon** slot = slotFor(&_commonUnits, unitID);
    if (slot == nullptr) {
        return true;
    }
    // A new unit goes to the end of the walking order; an update of an existing unit keeps its
    // place there.
    if (*slot == nullptr) {
        *slot = new UnitCommon();
        _commonList.push_back(*slot);
    }
    UnitCommon* unit = *slot;
    unit->_unitIndex = unitID;
    UnitBase::set(&unit->unitHeader, header);
    UnitBase::set(&unit->slotStates, slotStates);
    return true;
}

void MemPool::removeCommonData(size_t unitID) {
    if (unitID >= _commonUnits.size() || _commonUnits[unitID] == nullptr) {
        return;
    }
    UnitCommon* unit = _commonUnits[unitID];
    auto iter = std::find_if(_commonList.begin(), _commonList.end(),
                             [unitID](UnitCommon* u) { return u->_unitIndex == unitID; });
    // _commonList only borrows the pointers that _commonUnits owns, so the entry has to leave the
    // list before the unit is deleted.
    if (iter != _commonList.end()) {
        _commonList.erase(iter);
    }
    delete unit;
    // The entry is nulled and not erased, because erasing it would shift the index of every later
    // unit. A later update may fill the index again, with a new unit at the end of the walking
    // order.
    _commonUnits[unitID] = nullptr;
}

UnitCommon* MemPool::getCommonUnit(size_t unitID) const {
    return unitID < _commonUnits.size() ? _commonUnits[unitID] : nullptr;
}

NodeMemPool::NodeMemPool() {
    _instance = this;
}

NodeMemPool::~NodeMemPool() {
    for (UnitNode* unit : _nodeUnits) {
        delete unit;
    }
    _nodeUnits.clear();
    // A newer pool may have taken over as the instance; destroying this older one must not clear
    // it.
    if (_instance == this) {
        _instance = nullptr;
    }
}

bool NodeMemPool::updateNodeData(size_t unitID, se::Object* dirtyFlags, se::Object* transform,
                                 se::Object* localMatrix, se::Object* worldMatrix, se::Object* parent,
                                 se::Object* zOrder, se::Object* cullingMask, se::Object* opacity,
                                 se::Object* is3D, se::Object* proxies, se::Object* skew) {
    se::Object* given[NodeArrays::COUNT] = {dirtyFlags, transform, localMatrix, worldMatrix, parent, zOrder,
                                             cullingMask, opacity, is3D, proxies, skew};
    size_t lengths[NodeArrays::COUNT] = {};
    for (size_t i = 0; i < NodeArrays::COUNT; ++i) {
        uint8_t* data = nullptr;
        if (!UnitBase::isTypedArray(given[i], NodeArrays::ALIGN[i]) ||
            !given[i]->getTypedArrayData(&data, &lengths[i])) {
            log("NodeMemPool::updateNodeData: unit %zu: %s must be a typed array aligned to %zu bytes", unitID,
                ARRAY_NAMES[i], NodeArrays::ALIGN[i]);
            return false;
        }
    }
    // The dirty words set the number of nodes: 1,024 bytes give 256 nodes, so transform needs at
    // least 10,240 bytes and opacity 256. Longer arrays are accepted.
    const size_t capacity = lengths[NodeArrays::DIRTY_FLAGS] / NodeArrays::STRIDE[NodeArrays::DIRTY_FLAGS];
    for (size_t i = 0; i < NodeArrays::COUNT; ++i) {
        if (lengths[i] < capacity * NodeArrays::STRIDE[i]) {
            log("NodeMemPool::updateNodeData: unit %zu: %s holds %zu bytes, %zu nodes need %zu", unitID,
                ARRAY_NAMES[i], lengths[i], capacity, capacity * NodeArrays::STRIDE[i]);
            return false;
        }
    }

    UnitNode** slot = slotFor(&_nodeUnits, unitID);
    if (slot == nullptr) {
        return true;
    }
    if (*slot == nullptr) {
        *slot = new UnitNode();
    }
    UnitNode* unit = *slot;
    unit->_unitIndex = unitID;
    const std::shared_ptr<NodeArrays>& old = unit->_arrays;
    // Handing over the same eleven objects again keeps the current set, so the raw addresses that
    // proxies took from it still match the unit's. One different object is enough to start a new
    // set.
    bool same = old != nullptr;
    for (size_t i = 0; same && i < NodeArrays::COUNT; ++i) {
        same = old->arrays[i].object == given[i];
    }
    if (same) {
        return true;
    }
    // Proxies made on the old set keep it (and its memory) until they go.
    auto arrays = std::make_shared<NodeArrays>();
    for (size_t i = 0; i < NodeArrays::COUNT; ++i) {
        // An object that is also in the old set is rooted and counted a second time here, so each
        // set can let go of it independently.
        UnitBase::set(&arrays->arrays[i], given[i]);
    }
    arrays->capacity = capacity;
    // This drops the unit's share of the old set. Without a proxy holding it, the old set is
    // destroyed here, after the new one has taken its own holds.
    unit->_arrays = std::move(arrays);
    return true;
}

void NodeMemPool::removeNodeData(size_t unitID) {
    if (unitID >= _nodeUnits.size()) {
        return;
    }
    // Deleting the unit gives up only its share of the arrays; proxies that hold the set keep it
    // alive. Deleting a null entry does nothing.
    delete _nodeUnits[unitID];
    _nodeUnits[unitID] = nullptr;
}

UnitNode* NodeMemPool::getUnit(size_t unitID) const {
    return unitID < _nodeUnits.size() ? _nodeUnits[unitID] : nullptr;
}

} // namespace renderer
} // namespace pellum2d
