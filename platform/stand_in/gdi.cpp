// GDI objects of the stand-in: DIB sections, monochrome bitmaps, brushes and
// memory device contexts, with the selection rules of Windows.
#include "platform/stand_in/gdi.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/stand_in/internal.h"

namespace {

// Records of one kind, in blocks of 64, 128, 256, ... that are never given
// back: a handle is checked by its address alone (inside a block, on a
// record, live) without a lookup, and a freed record is taken again without
// an allocation, as the engine makes and deletes contexts for every blit.
template <class T>
struct Pool {
  T* blocks[40];  // more records than an address space holds
  int blockCount;
  T* firstFree;
  int live;
};

Pool<StandInGdiObject> sObjects;
Pool<StandInDC> sDCs;
StandInGdiCalls sCalls;

long long sBitmapBytes = 0;
long long sPeakBitmapBytes = 0;

size_t BlockSize(int block) { return size_t{64} << block; }

template <class T>
bool Holds(const Pool<T>& pool, const void* handle) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(handle);
  // The newest block holds half of the records.
  for (int b = pool.blockCount - 1; b >= 0; --b) {
    const uintptr_t offset = at - reinterpret_cast<uintptr_t>(pool.blocks[b]);
    if (offset < BlockSize(b) * sizeof(T))
      return offset % sizeof(T) == 0 && pool.blocks[b][offset / sizeof(T)].live;
  }
  return false;
}

// A record set to its value-initialised state and marked live, or null when
// no memory can be had.
template <class T>
T* Take(Pool<T>& pool) {
  if (!pool.firstFree) {
    const size_t count = BlockSize(pool.blockCount);
    T* block = new (std::nothrow) T[count]();
    if (!block) return nullptr;
    for (size_t i = 0; i < count; ++i) block[i].next = i + 1 < count ? &block[i + 1] : nullptr;
    pool.blocks[pool.blockCount++] = block;
    pool.firstFree = block;
  }
  T* record = pool.firstFree;
  pool.firstFree = record->next;
  record->next = nullptr;
  record->live = true;
  ++pool.live;
  return record;
}

template <class T>
void Give(Pool<T>& pool, T* record) {
  *record = T();  // lets go of what the record holds
  record->next = pool.firstFree;
  pool.firstFree = record;
  --pool.live;
}

// Rows of device-dependent bitmaps are padded to 16 bits, those of DIBs to 32.
long StrideOf(int width, int bitsPerPixel, int alignBits) {
  long bits = static_cast<long>(width) * bitsPerPixel;
  return (bits + alignBits - 1) / alignBits * (alignBits / 8);
}

void SetMonoColours(StandInGdiObject* bitmap) {
  bitmap->colours[0] = {0, 0, 0, 0};
  bitmap->colours[1] = {255, 255, 255, 0};
}

// Every context starts with the 1 x 1 black monochrome bitmap and the white
// brush. They are made by the first call that hands one out, so that a
// check against them is two compares.
StandInGdiObject* sDefaultBitmap;
StandInGdiObject* sWhiteBrush;

void MakeStockObjects() {
  if (sDefaultBitmap) return;
  auto* b = new StandInGdiObject();
  b->kind = KindBitmap;
  b->stock = true;
  b->width = 1;
  b->height = 1;
  b->format = FormatMono;
  b->stride = 2;
  b->storage.assign(2, 0);
  b->pixels = b->top = b->storage.data();
  b->rowStep = 2;
  SetMonoColours(b);
  sDefaultBitmap = b;
  sWhiteBrush = new StandInGdiObject();
  sWhiteBrush->kind = KindBrush;
  sWhiteBrush->stock = true;
  sWhiteBrush->colour = RGB(255, 255, 255);
}

bool IsStock(HGDIOBJ object) {
  return object && (object == sDefaultBitmap || object == sWhiteBrush);
}

bool IsLiveObject(HGDIOBJ object) { return IsStock(object) || Holds(sObjects, object); }

// The pixels that live bitmaps may hold together: about what the address
// space of a 32-bit process, the one the module serves, leaves for them.
constexpr long long kBitmapBytesOfAProcess = 1LL << 30;

// A new bitmap with zeroed pixels, or null when its memory cannot be had.
StandInGdiObject* NewBitmap(int width, int height, PixelFormat format, long stride, bool topDown) {
  // Compared before multiplying: both factors may be near their limits.
  if (stride > 0x7FFFFFFF / height) return nullptr;
  const long long bytes = static_cast<long long>(stride) * height;
  if (bytes > kBitmapBytesOfAProcess - sBitmapBytes) return nullptr;
  StandInGdiObject* bitmap = Take(sObjects);
  if (!bitmap) return nullptr;
  try {
    // Pixels start on a page, as those of a Windows DIB section do.
    bitmap->storage.assign(static_cast<size_t>(bytes) + 4095, 0);
  } catch (const std::bad_alloc&) {
    Give(sObjects, bitmap);
    return nullptr;
  }
  sBitmapBytes += static_cast<long long>(bitmap->storage.size());
  if (sBitmapBytes > sPeakBitmapBytes) sPeakBitmapBytes = sBitmapBytes;
  bitmap->kind = KindBitmap;
  bitmap->width = width;
  bitmap->height = height;
  bitmap->format = format;
  bitmap->stride = stride;
  bitmap->rowStep = topDown ? stride : -stride;
  const uintptr_t start = reinterpret_cast<uintptr_t>(bitmap->storage.data());
  bitmap->pixels = bitmap->storage.data() + ((4096 - start % 4096) % 4096);
  bitmap->top = bitmap->pixels + (topDown ? 0 : (height - 1) * stride);
  return bitmap;
}

int SquaredDistance(COLORREF a, const RGBQUAD& b) {
  int r = GetRValue(a) - b.rgbRed, g = GetGValue(a) - b.rgbGreen, bl = GetBValue(a) - b.rgbBlue;
  return r * r + g * g + bl * bl;
}

}  // namespace

bool IsLiveDC(HDC dc) { return Holds(sDCs, dc); }

uint32_t NearestIndex(const RGBQUAD* colours, int count, COLORREF colour) {
  uint32_t best = 0;
  int bestDistance = SquaredDistance(colour, colours[0]);
  for (int i = 1; i < count && bestDistance; ++i) {
    int distance = SquaredDistance(colour, colours[i]);
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

uint8_t CellIndex(StandInGdiObject* bitmap, uint32_t rgb555) {
  if (bitmap->cells.empty()) bitmap->cells.assign(32768, -1);
  int16_t& cell = bitmap->cells[rgb555];
  if (cell < 0) {
    const uint32_t r = rgb555 >> 10, g = rgb555 >> 5 & 31, b = rgb555 & 31;
    cell = static_cast<int16_t>(
        NearestIndex(bitmap->colours, 256, RGB(r << 3 | 4, g << 3 | 4, b << 3 | 4)));
  }
  return static_cast<uint8_t>(cell);
}

uint32_t PixelOf(const StandInGdiObject* bitmap, COLORREF colour) {
  switch (bitmap->format) {
    case FormatMono:
      return NearestIndex(bitmap->colours, 2, colour);
    case FormatIndex8:
      return NearestIndex(bitmap->colours, 256, colour);
    case FormatRgb555:
      return (GetRValue(colour) >> 3) << 10 | (GetGValue(colour) >> 3) << 5 |
             GetBValue(colour) >> 3;
    default:
      return GetRValue(colour) << 16 | GetGValue(colour) << 8 | GetBValue(colour);
  }
}

COLORREF ColourOf(const StandInGdiObject* bitmap, uint32_t pixel) {
  switch (bitmap->format) {
    case FormatMono:
    case FormatIndex8: {
      const RGBQUAD& c = bitmap->colours[pixel];
      return RGB(c.rgbRed, c.rgbGreen, c.rgbBlue);
    }
    case FormatRgb555: {
      uint32_t r = pixel >> 10 & 31, g = pixel >> 5 & 31, b = pixel & 31;
      return RGB(r << 3 | r >> 2, g << 3 | g >> 2, b << 3 | b >> 2);
    }
    default:
      return RGB(pixel >> 16 & 255, pixel >> 8 & 255, pixel & 255);
  }
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD) {
  if (bits) *bits = nullptr;
  if (ShouldFail(FaultCreateDIBSection)) return nullptr;
  // The context would only lend its palette to DIB_PAL_COLORS, which is not served.
  if (!info || usage != DIB_RGB_COLORS || section) return nullptr;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 ||
      header.biCompression != BI_RGB || header.biWidth <= 0 || header.biHeight == 0)
    return nullptr;
  PixelFormat format;
  switch (header.biBitCount) {
    case 8:
      format = FormatIndex8;
      break;
    case 16:
      format = FormatRgb555;
      break;
    case 24:
      format = FormatBgr24;
      break;
    case 32:
      format = FormatBgrx32;
      break;
    default:
      return nullptr;
  }
  if (format == FormatIndex8 && header.biClrUsed > 256) return nullptr;
  const bool topDown = header.biHeight < 0;
  // A top-down height of -2147483648 has no positive int to stand for it.
  if (header.biHeight == INT32_MIN) return nullptr;
  const int height = topDown ? -header.biHeight : header.biHeight;
  StandInGdiObject* bitmap = NewBitmap(header.biWidth, height, format,
                                       StrideOf(header.biWidth, header.biBitCount, 32), topDown);
  if (!bitmap) return nullptr;
  if (format == FormatIndex8) {
    // The table follows the header; entries it leaves out are black.
    const RGBQUAD* table =
        reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(info) + header.biSize);
    const int count = header.biClrUsed ? static_cast<int>(header.biClrUsed) : 256;
    std::memcpy(bitmap->colours, table, count * sizeof(RGBQUAD));
    for (RGBQUAD& c : bitmap->colours) c.rgbReserved = 0;
  }
  if (bits) *bits = bitmap->pixels;
  return bitmap;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (ShouldFail(FaultCreateBitmap)) return nullptr;
  if (width < 0 || height < 0) return nullptr;
  // Only monochrome bitmaps are made here; colour pixels live in DIB sections.
  if (planes != 1 || bitsPerPixel != 1) return nullptr;
  // Windows documents the stock 1 x 1 bitmap as the result for an empty size.
  if (width == 0 || height == 0) {
    MakeStockObjects();
    return sDefaultBitmap;
  }
  StandInGdiObject* bitmap = NewBitmap(width, height, FormatMono, StrideOf(width, 1, 16), true);
  if (!bitmap) return nullptr;
  SetMonoColours(bitmap);
  if (bits) std::memcpy(bitmap->pixels, bits, static_cast<size_t>(bitmap->stride) * height);
  return bitmap;
}

HDC CreateCompatibleDC(HDC dc) {
  sCalls.contextsMade++;
  if (ShouldFail(FaultCreateCompatibleDC)) return nullptr;
  if (dc && !IsLiveDC(dc)) return nullptr;
  StandInDC* context = Take(sDCs);
  if (!context) return nullptr;
  MakeStockObjects();
  context->bitmap = sDefaultBitmap;
  context->brush = sWhiteBrush;
  ++sWhiteBrush->holders;
  context->background = RGB(255, 255, 255);
  context->text = RGB(0, 0, 0);
  return context;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (!IsLiveDC(dc) || !IsLiveObject(object)) return nullptr;
  if (object->kind == KindBrush) {
    HGDIOBJ previous = dc->brush;
    --previous->holders;
    ++object->holders;
    dc->brush = object;
    return previous;
  }
  if (object->dc && object->dc != dc) return nullptr;  // a bitmap sits in one context at a time
  HGDIOBJ previous = dc->bitmap;
  if (previous != object) {
    previous->dc = nullptr;
    if (!object->stock) object->dc = dc;
    dc->bitmap = object;
  }
  return previous;
}

BOOL DeleteDC(HDC dc) {
  if (!IsLiveDC(dc)) return FALSE;
  dc->bitmap->dc = nullptr;
  --dc->brush->holders;
  Give(sDCs, dc);
  return TRUE;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (IsStock(object)) return TRUE;  // stock objects outlive every call to delete them
  if (!Holds(sObjects, object)) return FALSE;
  if (object->kind == KindBitmap && object->dc) return FALSE;
  if (object->kind == KindBrush && object->holders) return FALSE;
  sBitmapBytes -= static_cast<long long>(object->storage.size());
  Give(sObjects, object);
  return TRUE;
}

// Every call here draws at once; nothing waits in a batch.
BOOL GdiFlush() { return TRUE; }

COLORREF GetPixel(HDC dc, int x, int y) {
  sCalls.pixelReads++;
  if (!IsLiveDC(dc)) return CLR_INVALID;
  const StandInGdiObject* bitmap = dc->bitmap;
  if (!IsRealBitmap(bitmap) || x < 0 || y < 0 || x >= bitmap->width || y >= bitmap->height)
    return CLR_INVALID;
  const uint8_t* row = RowOf(bitmap, y);
  uint32_t pixel;
  switch (bitmap->format) {
    case FormatMono:
      pixel = row[x >> 3] >> (7 - (x & 7)) & 1;
      break;
    case FormatIndex8:
      pixel = row[x];
      break;
    case FormatRgb555:
      pixel = row[2 * x] | row[2 * x + 1] << 8;
      break;
    case FormatBgr24:
      pixel = row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
      break;
    default:
      pixel = row[4 * x] | row[4 * x + 1] << 8 | row[4 * x + 2] << 16;
      break;
  }
  return ColourOf(bitmap, pixel);
}

namespace {

int BitsPerPixel(PixelFormat format) {
  switch (format) {
    case FormatMono:
      return 1;
    case FormatIndex8:
      return 8;
    case FormatRgb555:
      return 16;
    case FormatBgr24:
      return 24;
    default:
      return 32;
  }
}

}  // namespace

// Only a bitmap's own format is served: the caller asks for its size, depth
// and rows, top-down or bottom-up, as a DIB with 32-bit aligned rows.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage) {
  if (ShouldFail(FaultGetDIBits)) return 0;
  if (!IsLiveDC(dc) || !IsLiveObject(bitmap) || bitmap->kind != KindBitmap || !info ||
      usage != DIB_RGB_COLORS)
    return 0;
  // Windows requires a bitmap that no context holds.
  if (bitmap->dc) return 0;
  BITMAPINFOHEADER& header = info->bmiHeader;
  const int bpp = BitsPerPixel(bitmap->format);
  const bool topDown = header.biHeight < 0;
  const long height = topDown ? -static_cast<long>(header.biHeight) : header.biHeight;
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 ||
      header.biCompression != BI_RGB || header.biBitCount != bpp ||
      header.biWidth != bitmap->width || height != bitmap->height)
    return 0;
  if (bpp <= 8) {
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(info) + header.biSize);
    std::memcpy(table, bitmap->colours, (size_t{1} << bpp) * sizeof(RGBQUAD));
  }
  // Scan lines are numbered from the bottom row in either order; the buffer
  // is a DIB of just the lines copied.
  const long count = start >= static_cast<UINT>(height)
                         ? 0
                         : std::min(static_cast<long>(lines), height - static_cast<long>(start));
  if (!bits) return static_cast<int>(count);
  const long stride = StrideOf(bitmap->width, bpp, 32);
  const long used = (static_cast<long>(bitmap->width) * bpp + 7) / 8;
  const int spare = static_cast<int>(used * 8 - static_cast<long>(bitmap->width) * bpp);
  for (long k = 0; k < count; ++k) {
    const long scan = static_cast<long>(start) + (topDown ? count - 1 - k : k);
    const uint8_t* from = RowOf(bitmap, bitmap->height - 1 - scan);
    uint8_t* to = static_cast<uint8_t*>(bits) + k * stride;
    std::memcpy(to, from, used);
    // The bits past the last pixel carry nothing.
    if (spare) to[used - 1] &= static_cast<uint8_t>(0xFF << spare);
    std::memset(to + used, 0, stride - used);
  }
  return static_cast<int>(count);
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  if (!IsLiveDC(dc)) return CLR_INVALID;
  StandInGdiObject* bitmap = dc->bitmap;
  if (!IsRealBitmap(bitmap) || x < 0 || y < 0 || x >= bitmap->width || y >= bitmap->height)
    return CLR_INVALID;
  const uint32_t pixel = PixelOf(bitmap, colour);
  FillPixels(bitmap, x, y, 1, 1, pixel);
  return ColourOf(bitmap, pixel);
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
  if (!IsLiveDC(dc)) return CLR_INVALID;
  COLORREF previous = dc->background;
  dc->background = colour;
  return previous;
}

COLORREF GetBkColor(HDC dc) { return IsLiveDC(dc) ? dc->background : CLR_INVALID; }

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  if (!IsLiveDC(dc)) return CLR_INVALID;
  COLORREF previous = dc->text;
  dc->text = colour;
  return previous;
}

COLORREF GetTextColor(HDC dc) { return IsLiveDC(dc) ? dc->text : CLR_INVALID; }

HBRUSH CreateSolidBrush(COLORREF colour) {
  StandInGdiObject* brush = Take(sObjects);
  if (!brush) return nullptr;
  brush->kind = KindBrush;
  brush->colour = colour;
  return brush;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!IsLiveDC(dc) || !rect || !IsLiveObject(brush) || brush->kind != KindBrush) return 0;
  StandInGdiObject* bitmap = dc->bitmap;
  if (!IsRealBitmap(bitmap)) return 1;
  // The right and bottom edges are outside the rectangle, as everywhere in GDI.
  LONG left = rect->left > 0 ? rect->left : 0, top = rect->top > 0 ? rect->top : 0;
  LONG right = rect->right < bitmap->width ? rect->right : bitmap->width;
  LONG bottom = rect->bottom < bitmap->height ? rect->bottom : bitmap->height;
  if (left < right && top < bottom)
    FillPixels(bitmap, left, top, right - left, bottom - top, PixelOf(bitmap, brush->colour));
  return 1;
}

void ResetBitmapPeak() { sPeakBitmapBytes = sBitmapBytes; }

int StandInLiveDCs() { return sDCs.live; }
int StandInLiveGdiObjects() { return sObjects.live; }

int StandInBrushHolders(HBRUSH brush) {
  return IsLiveObject(brush) && brush->kind == KindBrush ? brush->holders : 0;
}

long long StandInBitmapBytes() { return sBitmapBytes; }
long long StandInPeakBitmapBytes() { return sPeakBitmapBytes; }

StandInGdiCalls& GdiCalls() { return sCalls; }
StandInGdiCalls StandInGdiCallCounts() { return sCalls; }
