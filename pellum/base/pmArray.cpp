// The retaining Ref pointer array and its untyped sibling.
#include "base/pmArray.h"

#include <cstdlib>
#include <cstring>

#include "base/PMLog.h"
#include "base/PMRef.h"

namespace pellum2d {

namespace {
// Manages two malloc-based pointer arrays: the Ref array takes a reference on what it stores,
// while the void* array owns nothing but its block. Appending grows a full block by doubling, and
// removal closes the gap, so entries 0 to num - 1 stay contiguous and in order. Both free
// functions null the caller's pointer, so a second call through the same variable does nothing.
constexpr int64_t kDefaultCapacity = 7;
}

pmArray* pmArrayNew(int64_t capacity)
{
    if (capacity <= 0) capacity = kDefaultCapacity;
    auto* arr = static_cast<pmArray*>(malloc(sizeof(pmArray)));
    if (arr == nullptr) {
        log("pmArrayNew: out of memory");
        return nullptr;
    }
    arr->num = 0;
    arr->max = capacity;
    arr->arr = static_cast<Ref**>(calloc(static_cast<size_t>(capacity), sizeof(Ref*)));
    if (arr->arr == nullptr) {
        log("pmArrayNew: out of memory for %lld objects", static_cast<long long>(capacity));
        free(arr);
        return nullptr;
    }
    return arr;
}

// The objects are released while the block is still allocated, because a destructor run by a
// release may still look at the array.
void pmArrayFree(pmArray*& arr)
{
    if (arr == nullptr) return;
    pmArrayRemoveAllObjects(arr);
    free(arr->arr);
    free(arr);
    arr = nullptr;
}

void pmArrayRemoveAllObjects(pmArray* arr)
{
    if (arr == nullptr) return;
    // Lower the count before each release so that a destructor looking at the array sees
    // only the objects still held.
    while (arr->num > 0) {
        arr->num -= 1;
        Ref* object = arr->arr[arr->num];
        if (object != nullptr) object->release();
    }
}

// Doubling starts from the current capacity: with max 7, num 7 and extra 10, newMax goes to 14,
// then 28. Growth may move the block, so pointers into arr->arr must not be kept across this call.
void pmArrayEnsureExtraCapacity(pmArray* arr, int64_t extra)
{
    if (arr == nullptr) return;
    if (arr->max <= 0) arr->max = 1;
    int64_t newMax = arr->max;
    while (newMax < arr->num + extra) newMax *= 2;
    if (newMax == arr->max) return;
    auto* grown = static_cast<Ref**>(realloc(arr->arr, static_cast<size_t>(newMax) * sizeof(Ref*)));
    // A failed realloc leaves the old block valid, so arr and max stay as they were;
    // pmArrayAppendObject notices by checking the capacity again.
    if (grown == nullptr) {
        log("pmArrayEnsureExtraCapacity: out of memory for %lld objects", static_cast<long long>(newMax));
        return;
    }
    arr->arr = grown;
    arr->max = newMax;
}

bool pmArrayContainsObject(pmArray* arr, Ref* object)
{
    if (arr == nullptr) return false;
    for (int64_t i = 0; i < arr->num; ++i) {
        if (arr->arr[i] == object) return true;
    }
    return false;
}

void pmArrayAppendObject(pmArray* arr, Ref* object)
{
    if (arr == nullptr) return;
    // Growing here keeps a caller that forgot to make room from writing past the end.
    if (arr->num >= arr->max) {
        pmArrayEnsureExtraCapacity(arr, 1);
        if (arr->num >= arr->max) {
            log("pmArrayAppendObject: array is full and cannot grow; object not added");
            return;
        }
    }
    // A null object is stored too and takes up a slot, which is why the removal functions test for
    // null before releasing.
    if (object != nullptr) object->retain();
    arr->arr[arr->num] = object;
    arr->num += 1;
}

void pmArrayRemoveObjectAtIndex(pmArray* arr, int64_t index, bool releaseObj)
{
    if (arr == nullptr) return;
    if (index < 0 || index >= arr->num) {
        log("pmArrayRemoveObjectAtIndex: index %lld out of range (count %lld)",
            static_cast<long long>(index), static_cast<long long>(arr->num));
        return;
    }
    Ref* object = arr->arr[index];
    arr->num -= 1;
    // The count is already lowered: removing index 1 of 5 leaves num at 4 and 3 later entries to
    // move. Their old and new ranges can overlap, hence memmove.
    int64_t remaining = arr->num - index;
    if (remaining > 0) {
        memmove(&arr->arr[index], &arr->arr[index + 1], static_cast<size_t>(remaining) * sizeof(Ref*));
    }
    // Released after the array is consistent, so a destructor that inspects it sees no
    // dangling pointer.
    if (releaseObj && object != nullptr) object->release();
}

pmCArray* pmCArrayNew(int64_t capacity)
{
    if (capacity <= 0) capacity = kDefaultCapacity;
    auto* arr = static_cast<pmCArray*>(malloc(sizeof(pmCArray)));
    if (arr == nullptr) {
        log("pmCArrayNew: out of memory");
        return nullptr;
    }
    arr->num = 0;
    arr->max = capacity;
    // The slots start uninitialised, so only those below num hold meaningful pointers.
    arr->arr = static_cast<void**>(malloc(static_cast<size_t>(capacity) * sizeof(void*)));
    if (arr->arr == nullptr) {
        log("pmCArrayNew: out of memory for %lld pointers", static_cast<long long>(capacity));
        free(arr);
        return nullptr;
    }
    return arr;
}

void pmCArrayFree(pmCArray*& arr)
{
    if (arr == nullptr) return;
    free(arr->arr);
    free(arr);
    arr = nullptr;
}

} // namespace pellum2d
