/*
 * Keeps pointers packed in order in one heap block. Append and RemoveAt leave reallocation to
 * SetCapacity, which may move the block, so an Items pointer saved before either call may be stale
 * after it.
 */
#include "module/engine/ptr_array.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

bool Append(PtrArray& array, void* item) {
  while (array.Count >= array.Capacity) {
    // With no increment, the capacity grows 0, 16, 32, 64.
    uint32_t step = array.Increment != 0 ? array.Increment : array.Capacity;
    if (step < 16) step = 16;
    // Otherwise the sum below could wrap to a smaller capacity.
    if (step > UINT32_MAX - array.Capacity) return false;
    if (!SetCapacity(array, array.Capacity + step)) return false;
  }
  array.Items[array.Count++] = item;
  return true;
}

int32_t IndexOf(const PtrArray& array, const void* item) {
  for (uint32_t i = array.Count; i-- > 0;) {
    if (array.Items[i] == item) return static_cast<int32_t>(i);
  }
  return -1;
}

void RemoveAt(PtrArray& array, uint32_t index) {
  if (index >= array.Count) return;
  // The ranges overlap, hence memmove; the remaining elements keep their order.
  std::memmove(array.Items + index, array.Items + index + 1,
               (array.Count - index - 1) * sizeof(void*));
  array.Count -= 1;
  uint32_t free = array.Capacity - array.Count;
  if (array.Increment != 0) {
    if (free > 2 * static_cast<uint64_t>(array.Increment)) {
      SetCapacity(array, array.Increment * (array.Count / array.Increment + 1));
    }
  } else if (free > 2 * static_cast<uint64_t>(array.Count)) {
    // At capacity 64, the removal that leaves 21 elements has 43 slots free, more than 42, and
    // shrinks to 32.
    SetCapacity(array, (array.Count / 16 + 1) * 16);
  }
}

bool SetCapacity(PtrArray& array, uint32_t capacity) {
  if (capacity == array.Capacity) return true;
  void** items = nullptr;
  if (capacity != 0) {
    // The old storage stays in place when no memory can be had.
    if (uint64_t{capacity} * sizeof(void*) > SIZE_MAX) return false;
    items = new (std::nothrow) void*[capacity];
    if (!items) return false;
  }
  // A capacity below the count drops elements from the end.
  uint32_t kept = array.Count < capacity ? array.Count : capacity;
  if (kept != 0) std::memcpy(items, array.Items, kept * sizeof(void*));
  delete[] array.Items;
  array.Items = items;
  array.Capacity = capacity;
  array.Count = kept;
  return true;
}

void FreeStorage(PtrArray& array) {
  delete[] array.Items;
  array.Items = nullptr;
  array.Count = 0;
  array.Capacity = 0;
}
