#include "module/gdi/opacity.h"

#include <cstring>
#include <new>

namespace {

// White as a pixel of each depth holds it: the colour cube's last entry at
// 8 bits; the unused bits of 16 and 32 bits clear, as colour-to-monochrome
// copies compare the whole stored value.
uint32_t WhiteAt(int32_t depth) {
  switch (depth) {
    case 8:
      return 215;
    case 16:
      return 0x7FFF;
    default:
      return 0xFFFFFF;
  }
}

}  // namespace

void MakeOpacity(DibBitmap& bitmap) {
  const PixelRows& rows = bitmap.Rows;
  if (!rows.top) return;
  const int32_t stride = (rows.width + 31) / 32;
  uint32_t* words = new (std::nothrow) uint32_t[static_cast<size_t>(stride) * rows.height]();
  if (!words) return;
  const uint32_t white = WhiteAt(rows.depth);
  const int32_t bytes = rows.depth / 8;
  for (int32_t y = 0; y < rows.height; ++y) {
    const uint8_t* p = rows.top + y * rows.step;
    uint32_t* row = words + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < rows.width; ++x, p += bytes) {
      uint32_t v = 0;
      std::memcpy(&v, p, bytes);
      if (v != white) row[x >> 5] |= 1u << (x & 31);
    }
  }
  bitmap.OpaqueBits = words;
  bitmap.OpaqueStride = stride;
}
