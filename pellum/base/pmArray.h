// A plain growable array of Ref pointers that retains what it holds (used for the
// scheduler's timer lists), and its untyped, non-retaining sibling.
#pragma once

#include <cstdint>

namespace pellum2d {

class Ref;

typedef struct _pmArray {
    int64_t num; // objects held
    int64_t max; // capacity
    Ref** arr;
} pmArray;

typedef struct _pmCArray {
    int64_t num;
    int64_t max;
    void** arr;
} pmCArray;

// A new empty array; a capacity of 0 (or less) gives 7. Null when memory runs out.
pmArray* pmArrayNew(int64_t capacity);
// Releases every object, frees the array and sets the caller's pointer to null.
void pmArrayFree(pmArray*& arr);
// Releases the objects from last to first; the array stays usable.
void pmArrayRemoveAllObjects(pmArray* arr);
// Doubles the capacity until `extra` more objects fit.
void pmArrayEnsureExtraCapacity(pmArray* arr, int64_t extra);
bool pmArrayContainsObject(pmArray* arr, Ref* object);
// Retains the object and appends it, growing the array when it is full.
void pmArrayAppendObject(pmArray* arr, Ref* object);
// Removes the entry at `index` and moves the later ones down; releases the object when
// `releaseObj` is set. An index out of range is logged and ignored.
void pmArrayRemoveObjectAtIndex(pmArray* arr, int64_t index, bool releaseObj = true);

// A new untyped array (no references held); a capacity of 0 (or less) gives 7.
pmCArray* pmCArrayNew(int64_t capacity);
// Frees the array (not what its pointers point to) and sets the caller's pointer to null.
void pmCArrayFree(pmCArray*& arr);

} // namespace pellum2d
