// Node memory shared with scripts. The scripts keep every node's transform, matrices,
// parent, order, opacity and flags in typed arrays grouped in units; these pools hold the
// native view of those arrays (address and length, with the script object held so that the
// memory stays valid). Node proxies and the render flow read and write the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace se {
class Object;
}

namespace pellum2d {
namespace renderer {

// Bits of a node's dirty word that native code uses; the other bits are the scripts' own.
enum NodeFlag : uint32_t {
    NEEDS_LOCAL = 0x4,
    NEEDS_WORLD = 0x8,
    NEEDS_OPACITY = 0x20,
    DRAW = 0x80,
    DRAW_AFTER_CHILDREN = 0x200,
    SPRITE_ATTACHED = 0x10000000,
    SORT_CHILDREN = 0x20000000,
    WORLD_UPDATED = 0x40000000,
    OPACITY_UPDATED = 0x80000000,
};

// One script typed array as native code sees it: the object (rooted and counted while
// held), the address of its first byte and its length in bytes.
struct SharedArray {
    se::Object* object = nullptr;
    uint8_t* data = nullptr;
    size_t length = 0;
};

class UnitBase {
public:
    virtual ~UnitBase() = default;

    // Holds obj in arr (nothing when it is the one already held); a null obj leaves arr empty.
    static void set(SharedArray* arr, se::Object* obj);
    static void unset(SharedArray* arr);
    // Whether obj is a typed array whose bytes start on an align boundary.
    static bool isTypedArray(se::Object* obj, size_t align);

    size_t _unitIndex = 0;
};

// Which units and which slots of a unit are in use: native code reads only the 16-bit word
// at byte offset 2 of the header and of each 4-byte slot state.
class UnitCommon : public UnitBase {
public:
    ~UnitCommon() override;

    bool isInUse() const;
    // Number of slots the passes walk (0 when the array is shorter than one slot).
    size_t getSlotCount() const { return slotStates.length / 4; }
    bool isSlotInUse(size_t slot) const;

    SharedArray unitHeader;
    SharedArray slotStates;
};

// The eleven per-node arrays of one unit, in the order the scripts hand them over. Node
// proxies keep raw addresses into them, so they share one set: when the scripts replace an
// array, the unit starts a new set and proxies made earlier keep the old one alive.
struct NodeArrays {
    enum Index : size_t {
        DIRTY_FLAGS,
        TRANSFORM,
        LOCAL_MATRIX,
        WORLD_MATRIX,
        PARENT,
        Z_ORDER,
        CULLING_MASK,
        OPACITY,
        IS_3D,
        PROXIES,
        SKEW,
        COUNT
    };
    // Bytes per node of each array, and the alignment native reads need.
    static const size_t STRIDE[COUNT];
    static const size_t ALIGN[COUNT];

    NodeArrays();
    NodeArrays(const NodeArrays&) = delete;
    NodeArrays& operator=(const NodeArrays&) = delete;
    ~NodeArrays();

    uint32_t* dirtyFlags() const { return reinterpret_cast<uint32_t*>(arrays[DIRTY_FLAGS].data); }
    float* transform() const { return reinterpret_cast<float*>(arrays[TRANSFORM].data); }
    float* localMatrix() const { return reinterpret_cast<float*>(arrays[LOCAL_MATRIX].data); }
    float* worldMatrix() const { return reinterpret_cast<float*>(arrays[WORLD_MATRIX].data); }
    uint32_t* parent() const { return reinterpret_cast<uint32_t*>(arrays[PARENT].data); }
    int32_t* zOrder() const { return reinterpret_cast<int32_t*>(arrays[Z_ORDER].data); }
    uint32_t* cullingMask() const { return reinterpret_cast<uint32_t*>(arrays[CULLING_MASK].data); }
    uint8_t* opacity() const { return arrays[OPACITY].data; }
    uint8_t* is3D() const { return arrays[IS_3D].data; }
    uint64_t* proxies() const { return reinterpret_cast<uint64_t*>(arrays[PROXIES].data); }
    float* skew() const { return reinterpret_cast<float*>(arrays[SKEW].data); }

    // Every set alive, whether a unit or only proxies hold it. Main thread only.
    static const std::vector<NodeArrays*>& getLiveSets();

    SharedArray arrays[COUNT];
    // Nodes every array has room for.
    size_t capacity = 0;
    // The render flow's mark: the matrix pass that last read every dirty word of this set.
    uint64_t scannedPass = 0;
};

class UnitNode : public UnitBase {
public:
    ~UnitNode() override = default;

    const std::shared_ptr<NodeArrays>& getArrays() const { return _arrays; }
    size_t getCapacity() const { return _arrays ? _arrays->capacity : 0; }

    std::shared_ptr<NodeArrays> _arrays;
};

class MemPool {
public:
    MemPool() = default;
    virtual ~MemPool();

    // False, storing nothing, when an array is not a typed array fit for its reads. An index
    // above the number of units is ignored (true).
    bool updateCommonData(size_t unitID, se::Object* header, se::Object* slotStates);
    void removeCommonData(size_t unitID);

    // The live common units in creation order: the order in which the render flow walks them.
    const std::vector<UnitCommon*>& getCommonList() const { return _commonList; }
    // Null when the index holds no unit.
    UnitCommon* getCommonUnit(size_t unitID) const;

protected:
    std::vector<UnitCommon*> _commonUnits;
    std::vector<UnitCommon*> _commonList;
};

class NodeMemPool : public MemPool {
public:
    // The new pool becomes the instance.
    NodeMemPool();
    ~NodeMemPool() override;

    // The arrays in the order of NodeArrays::Index. False, storing nothing, when one is not a
    // typed array, is misaligned for its reads, or has room for fewer nodes than dirtyFlags.
    bool updateNodeData(size_t unitID, se::Object* dirtyFlags, se::Object* transform, se::Object* localMatrix,
                        se::Object* worldMatrix, se::Object* parent, se::Object* zOrder,
                        se::Object* cullingMask, se::Object* opacity, se::Object* is3D, se::Object* proxies,
                        se::Object* skew);
    void removeNodeData(size_t unitID);

    const std::vector<UnitNode*>& getNodePool() const { return _nodeUnits; }
    // Null when the index holds no unit.
    UnitNode* getUnit(size_t unitID) const;

    static NodeMemPool* getInstance() { return _instance; }

    static NodeMemPool* _instance;

protected:
    std::vector<UnitNode*> _nodeUnits;
};

} // namespace renderer
} // namespace pellum2d
