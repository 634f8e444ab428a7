// The opacity of a masked bitmap as packed bits, read from its mask once when
// the mask is made, so that collision tests and drawing need no GDI call.
#pragma once

#include <cstdint>

#include "module/gdi/offscreen_bitmap.h"

// Fills OpaqueBits and OpaqueStride from the bitmap's Mask, exactly as
// IsOpaqueAt would read the mask pixel by pixel. Without a mask, or when the
// bits cannot be had, they stay null and 0 and the mask is read through GDI.
// The storage holds one word more than the rows, so that a span's last word
// may be fetched together with the one after it.
void MakeOpacity(DibBitmap& bitmap);

inline const uint32_t* OpaqueRow(const DibBitmap& bitmap, int32_t y) {
  return bitmap.OpaqueBits + y * bitmap.OpaqueStride;
}

// True when one of n pixels (n > 0) is opaque both in row a from column xa
// on and in row b from column xb on; a null row is opaque everywhere. The
// columns must lie inside their rows.
bool OpaqueSpansMeet(const uint32_t* a, int32_t xa, const uint32_t* b, int32_t xb, int32_t n);
