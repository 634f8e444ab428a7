// Growable array of pointers, embedded in its owner. The owner sets the
// growth increment once; the array never owns what its elements point to.
#pragma once

#include <cstdint>

struct PtrArray {
  uint32_t Increment;  // 0: grow by the current capacity
  void** Items;
  uint32_t Count;
  uint32_t Capacity;
};

// False when no memory could be had; the array is then unchanged.
bool Append(PtrArray& array, void* item);
// Index of the last element equal to item, or -1.
int32_t IndexOf(const PtrArray& array, const void* item);
void RemoveAt(PtrArray& array, uint32_t index);
// False when no memory could be had; the old storage is then kept.
bool SetCapacity(PtrArray& array, uint32_t capacity);
void FreeStorage(PtrArray& array);
