// Pools, registry and recycle callback of the DragonBones runtime objects.
#include "BaseObject.h"

#include "DragonBones.h"

#include <algorithm>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Freed cells stay inside a live block, where the sanitizer would not notice a stale access, so
// they are marked by hand.
#define DRAGONBONES_POISON(memory, size) ASAN_POISON_MEMORY_REGION(memory, size)
#define DRAGONBONES_UNPOISON(memory, size) ASAN_UNPOISON_MEMORY_REGION(memory, size)
#else
#define DRAGONBONES_POISON(memory, size) ((void)(memory), (void)(size))
#define DRAGONBONES_UNPOISON(memory, size) ((void)(memory), (void)(size))
#endif

namespace dragonBones {

namespace {

// Blocks are aligned to their own size, so the block of any object is found by masking its
// address, and the block's first bytes say how big its cells are. An object too big for a
// block of the usual size gets a block of its own.
constexpr std::size_t kBlockSize = 64 * 1024;
// A multiple of kCellAlign, so the cells that follow the header keep the 16-byte alignment.
constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kCellAlign = 16;
constexpr std::size_t kMaxSharedCell = 4096;

struct BlockHeader {
    std::size_t cellSize;
};

// Every block of one cell size, the cells freed in them, and how many cells are in use. The
// blocks go back to the system when the last object of that size is deleted.
struct SizeClass {
    std::vector<void*> blocks;
    void* freeCells = nullptr;
    // Start of the part of the newest block that has not been handed out yet; end marks where that
    // block stops.
    char* next = nullptr;
    char* end = nullptr;
    std::size_t live = 0;
};

// Indexed by cell size divided by 16, so a 112-byte cell uses entry 7. No lock guards the table,
// so threads must not allocate or free these objects at the same time.
SizeClass s_sizeClasses[kMaxSharedCell / kCellAlign + 1];

void* allocateBlock(std::size_t bytes, std::size_t cellSize)
{
    // aligned_alloc wants a size that is a multiple of the alignment: 70064 bytes become 131072.
    bytes = (bytes + kBlockSize - 1) / kBlockSize * kBlockSize;
    void* block = std::aligned_alloc(kBlockSize, bytes);
    if (block == nullptr) return nullptr;
    static_cast<BlockHeader*>(block)->cellSize = cellSize;
    return block;
}

void* allocateCell(std::size_t size) noexcept
{
    // Rounds up to a multiple of 16, so 100 becomes 112. A size of 0 becomes 16, which leaves room
    // for the free-list link in every cell.
    const std::size_t cellSize = (std::max<std::size_t>(size, 1) + kCellAlign - 1) / kCellAlign * kCellAlign;
    if (cellSize > kMaxSharedCell) {
        void* block = allocateBlock(kHeaderSize + cellSize, cellSize);
        // The object starts within the first 64 KB of its block even when the block is larger, so
        // masking its address still finds the header.
        return block ? static_cast<char*>(block) + kHeaderSize : nullptr;
    }
    auto& sizeClass = s_sizeClasses[cellSize / kCellAlign];
    void* cell = sizeClass.freeCells;
    if (cell != nullptr) {
        // The link to the next free cell lies in the cell itself, so the cell must be unpoisoned
        // before it is read.
        DRAGONBONES_UNPOISON(cell, cellSize);
        sizeClass.freeCells = *static_cast<void**>(cell);
    } else {
        // A new block is taken only when the free list is empty and the rest of the current block
        // is too short. With 4096-byte cells, 15 fit after the header and the remainder stays
        // unused.
        if (sizeClass.next == nullptr || sizeClass.end - sizeClass.next < static_cast<std::ptrdiff_t>(cellSize)) {
            void* block = allocateBlock(kBlockSize, cellSize);
            if (block == nullptr) return nullptr;
            // The function is noexcept, so an exception from push_back would end the program; the
            // block is given back and null reported instead.
            try {
                sizeClass.blocks.push_back(block);
            } catch (...) {
                std::free(block);
                return nullptr;
            }
            sizeClass.next = static_cast<char*>(block) + kHeaderSize;
            sizeClass.end = static_cast<char*>(block) + kBlockSize;
        }
        cell = sizeClass.next;
        sizeClass.next += cellSize;
    }
    ++sizeClass.live;
    return cell;
}

void freeCell(void* cell) noexcept
{
    if (cell == nullptr) return;
    auto* block = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(cell) & ~(kBlockSize - 1));
    const std::size_t cellSize = reinterpret_cast<BlockHeader*>(block)->cellSize;
    if (cellSize > kMaxSharedCell) {
        std::free(block);
        return;
    }
    auto& sizeClass = s_sizeClasses[cellSize / kCellAlign];
    // With no cell in use, the whole size class is reset. The free list and the next and end
    // pointers must go too, since they point into the released blocks.
    if (--sizeClass.live == 0) {
        for (void* each : sizeClass.blocks) {
            DRAGONBONES_UNPOISON(each, kBlockSize);
            std::free(each);
        }
        sizeClass.blocks.clear();
        sizeClass.blocks.shrink_to_fit();
        sizeClass.freeCells = nullptr;
        sizeClass.next = sizeClass.end = nullptr;
        return;
    }
    *static_cast<void**>(cell) = sizeClass.freeCells;
    sizeClass.freeCells = cell;
    // Poisoning comes last because the link has just been written into the cell.
    DRAGONBONES_POISON(cell, cellSize);
}

} // namespace

void* BaseObject::operator new(std::size_t size)
{
    void* memory = allocateCell(size);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

void* BaseObject::operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateCell(size); }

void BaseObject::operator delete(void* memory) noexcept { freeCell(memory); }

void BaseObject::operator delete(void* memory, const std::nothrow_t&) noexcept { freeCell(memory); }

std::uint32_t BaseObject::_hashCode = 0;
std::uint32_t BaseObject::_defaultMaxCount = 3000;
std::map<std::uint64_t, std::uint32_t> BaseObject::_maxCountMap;
std::map<std::uint64_t, std::vector<BaseObject*>> BaseObject::_poolsMap;
// Entries can be null where an object was deleted, so code that walks the list must skip them.
std::vector<BaseObject*> BaseObject::__allDragonBonesObjects;
BaseObject::RecycleOrDestroyCallback BaseObject::_recycleOrDestroyCallback;
std::size_t BaseObject::_registryHoles = 0;

BaseObject::BaseObject() : hashCode(_hashCode++)
{
    // Holes are squeezed out once they make up half the registry: amortised constant time.
    if (_registryHoles > 64 && _registryHoles * 2 > __allDragonBonesObjects.size()) _compactRegistry();
    _registryIndex = static_cast<std::uint32_t>(__allDragonBonesObjects.size());
    __allDragonBonesObjects.push_back(this);
}

// Leaves a hole instead of erasing the entry, so the indices stored in other objects stay valid.
// The callback gets 1 for destruction and 0 for a return to the pool; here the derived part of the
// object is already gone.
BaseObject::~BaseObject()
{
    if (_recycleOrDestroyCallback) _recycleOrDestroyCallback(this, 1);
    auto& all = __allDragonBonesObjects;
    if (_registryIndex < all.size() && all[_registryIndex] == this) {
        all[_registryIndex] = nullptr;
        ++_registryHoles;
    }
}

// Moves live entries forward in place and updates their indices: with A, null, B, the index of B
// goes from 2 to 1 and the size becomes 2.
void BaseObject::_compactRegistry()
{
    if (_registryHoles == 0) return;
    auto& all = __allDragonBonesObjects;
    std::size_t kept = 0;
    for (auto* object : all) {
        if (object == nullptr) continue;
        object->_registryIndex = static_cast<std::uint32_t>(kept);
        all[kept++] = object;
    }
    all.resize(kept);
    _registryHoles = 0;
}

// Numbering starts at 1, which leaves 0 free to mean all types in setMaxCount and clearPool.
std::uint64_t BaseObject::_nextTypeIndex()
{
    static std::uint64_t last = 0;
    return ++last;
}

// The caller must not use the object afterwards, as it may have been deleted rather than pooled.
void BaseObject::returnToPool()
{
    _onClear();
    _returnObject(this);
}

void BaseObject::_returnObject(BaseObject* object)
{
    // An object already in its pool stays there: deleting it would leave the pool pointing at
    // freed memory.
    if (object->_isInPool) return;
    const auto classType = object->getClassTypeIndex();
    const auto maxIt = _maxCountMap.find(classType);
    const auto maxCount = maxIt != _maxCountMap.end() ? maxIt->second : _defaultMaxCount;
    auto& pool = _poolsMap[classType];
    if (DragonBones::checkInPool && pool.size() >= maxCount) {
        // The destructor reports this case to the callback, so the recycle call below is not
        // reached.
        delete object;
        return;
    }
    object->_isInPool = true;
    pool.push_back(object);
    if (_recycleOrDestroyCallback) _recycleOrDestroyCallback(object, 0);
}

// Keeps the first maxCount objects: a pool of 5 with a limit of 2 loses its last 3.
void BaseObject::_trimPool(std::vector<BaseObject*>& pool, std::uint32_t maxCount)
{
    if (pool.size() <= maxCount) return;
    // Detach the surplus first: a destructor may return other objects to pools.
    std::vector<BaseObject*> surplus(pool.begin() + maxCount, pool.end());
    pool.resize(maxCount);
    for (auto* object : surplus) delete object;
}

// Type 0 changes the default, trims every existing pool and overwrites the separate limit of each
// type that has a pool.
void BaseObject::setMaxCount(std::uint64_t classType, std::uint32_t maxCount)
{
    if (classType != 0) {
        const auto it = _poolsMap.find(classType);
        if (it != _poolsMap.end()) _trimPool(it->second, maxCount);
        _maxCountMap[classType] = maxCount;
        return;
    }
    _defaultMaxCount = maxCount;
    // A destructor may add a pool for another type during this loop; inserting into a std::map
    // leaves its iterators valid.
    for (auto& pair : _poolsMap) {
        _trimPool(pair.second, maxCount);
        const auto maxIt = _maxCountMap.find(pair.first);
        if (maxIt != _maxCountMap.end()) maxIt->second = maxCount;
    }
}

// Deletes pooled objects only; objects in use and the limits stay as they are.
void BaseObject::clearPool(std::uint64_t classType)
{
    if (classType != 0) {
        const auto it = _poolsMap.find(classType);
        if (it != _poolsMap.end()) _trimPool(it->second, 0);
        return;
    }
    for (auto& pair : _poolsMap) _trimPool(pair.second, 0);
}

void BaseObject::setObjectRecycleOrDestroyCallback(const RecycleOrDestroyCallback& callback)
{
    _recycleOrDestroyCallback = callback;
}

} // namespace dragonBones
