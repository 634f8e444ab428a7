#include "module/gdi/opacity.h"

#include <new>

namespace {

bool IsWhite(const RGBQUAD& c) { return c.rgbRed == 255 && c.rgbGreen == 255 && c.rgbBlue == 255; }

// A 1-bit DIB stores its leftmost pixel in a byte's highest bit; the packed
// rows want it in the lowest.
uint32_t ReverseBitsOfEachByte(uint32_t x) {
  x = (x >> 1 & 0x55555555u) | (x & 0x55555555u) << 1;
  x = (x >> 2 & 0x33333333u) | (x & 0x33333333u) << 2;
  return (x >> 4 & 0x0F0F0F0Fu) | (x & 0x0F0F0F0Fu) << 4;
}

// The 32 pixels of a row from column x on, the first in bit 0.
uint32_t BitsFrom(const uint32_t* row, int32_t x) {
  const uint32_t* word = row + (x >> 5);
  const int shift = x & 31;
  return shift ? word[0] >> shift | word[1] << (32 - shift) : word[0];
}

}  // namespace

void MakeOpacity(DibBitmap& bitmap) {
  if (!bitmap.Mask || bitmap.Width <= 0 || bitmap.Height <= 0) return;
  const int32_t width = bitmap.Width, height = bitmap.Height;
  const int32_t stride = (width + 31) / 32;
  const size_t words = static_cast<size_t>(stride) * static_cast<size_t>(height);
  uint32_t* bits = new (std::nothrow) uint32_t[words + 1];
  if (!bits) return;
  // The mask read once as a top-down 1-bit DIB, whose rows are 32-bit
  // aligned as the packed rows are.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
  } info = {};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  info.header.biHeight = -height;
  info.header.biPlanes = 1;
  info.header.biBitCount = 1;
  info.header.biCompression = BI_RGB;
  HDC dc = CreateCompatibleDC(nullptr);
  const int lines = dc ? GetDIBits(dc, bitmap.Mask, 0, static_cast<UINT>(height), bits,
                                   reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS)
                       : 0;
  if (dc) DeleteDC(dc);
  if (lines != height) {
    delete[] bits;
    return;
  }
  // GetPixel gives a bit the colour of its table entry, and IsOpaqueAt
  // takes every colour but white as opaque.
  const uint32_t opaqueWhereSet = IsWhite(info.colours[1]) ? 0 : ~0u;
  const uint32_t opaqueWhereClear = IsWhite(info.colours[0]) ? 0 : ~0u;
  const uint32_t lastWord = width % 32 ? (1u << (width % 32)) - 1 : ~0u;
  for (size_t i = 0; i < words; ++i) {
    // The bytes of a word are its pixels in order on the little-endian x86.
    const uint32_t set = ReverseBitsOfEachByte(bits[i]);
    uint32_t opaque = (set & opaqueWhereSet) | (~set & opaqueWhereClear);
    if (i % stride == static_cast<size_t>(stride) - 1) opaque &= lastWord;
    bits[i] = opaque;
  }
  bits[words] = 0;
  bitmap.OpaqueBits = bits;
  bitmap.OpaqueStride = stride;
}

bool OpaqueSpansMeet(const uint32_t* a, int32_t xa, const uint32_t* b, int32_t xb, int32_t n) {
  for (int32_t k = 0; k < n; k += 32) {
    const uint32_t keep = n - k >= 32 ? ~0u : (1u << (n - k)) - 1;
    const uint32_t wordA = a ? BitsFrom(a, xa + k) : ~0u;
    const uint32_t wordB = b ? BitsFrom(b, xb + k) : ~0u;
    if (wordA & wordB & keep) return true;
  }
  return false;
}
