// GDI objects of the stand-in: DIB sections, monochrome bitmaps, brushes and
// memory device contexts, with the selection rules of Windows.
#include "platform/stand_in/gdi.h"

#include <cstring>
#include <new>
#include <unordered_set>

#include "platform/stand_in/internal.h"

namespace {

std::unordered_set<StandInGdiObject*> sObjects;
std::unordered_set<StandInDC*> sDCs;

// Rows of device-dependent bitmaps are padded to 16 bits, those of DIBs to 32.
long StrideOf(int width, int bitsPerPixel, int alignBits) {
  long bits = static_cast<long>(width) * bitsPerPixel;
  return (bits + alignBits - 1) / alignBits * (alignBits / 8);
}

void SetMonoColours(StandInGdiObject* bitmap) {
  bitmap->colours[0] = {0, 0, 0, 0};
  bitmap->colours[1] = {255, 255, 255, 0};
}

// Every context starts with this one: the 1 x 1 black monochrome bitmap.
StandInGdiObject* DefaultBitmap() {
  static StandInGdiObject* bitmap = [] {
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
    return b;
  }();
  return bitmap;
}

StandInGdiObject* WhiteBrush() {
  static StandInGdiObject* brush = [] {
    auto* b = new StandInGdiObject();
    b->kind = KindBrush;
    b->stock = true;
    b->colour = RGB(255, 255, 255);
    return b;
  }();
  return brush;
}

bool IsStock(HGDIOBJ object) { return object == DefaultBitmap() || object == WhiteBrush(); }

bool IsLiveObject(HGDIOBJ object) { return sObjects.count(object) != 0 || IsStock(object); }

// A new bitmap with zeroed pixels, or null when its memory cannot be had.
StandInGdiObject* NewBitmap(int width, int height, PixelFormat format, long stride, bool topDown) {
  const long long bytes = static_cast<long long>(stride) * height;
  if (bytes > 0x7FFFFFFF) return nullptr;
  auto* bitmap = new (std::nothrow) StandInGdiObject();
  if (!bitmap) return nullptr;
  try {
    // Pixels start on a page, as those of a Windows DIB section do.
    bitmap->storage.assign(static_cast<size_t>(bytes) + 4095, 0);
  } catch (const std::bad_alloc&) {
    delete bitmap;
    return nullptr;
  }
  bitmap->kind = KindBitmap;
  bitmap->width = width;
  bitmap->height = height;
  bitmap->format = format;
  bitmap->stride = stride;
  bitmap->rowStep = topDown ? stride : -stride;
  const uintptr_t start = reinterpret_cast<uintptr_t>(bitmap->storage.data());
  bitmap->pixels = bitmap->storage.data() + ((4096 - start % 4096) % 4096);
  bitmap->top = bitmap->pixels + (topDown ? 0 : (height - 1) * stride);
  sObjects.insert(bitmap);
  return bitmap;
}

int SquaredDistance(COLORREF a, const RGBQUAD& b) {
  int r = GetRValue(a) - b.rgbRed, g = GetGValue(a) - b.rgbGreen, bl = GetBValue(a) - b.rgbBlue;
  return r * r + g * g + bl * bl;
}

}  // namespace

bool IsLiveDC(HDC dc) { return sDCs.count(dc) != 0; }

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
  const long height = topDown ? -static_cast<long>(header.biHeight) : header.biHeight;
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
  if (width == 0 || height == 0) return DefaultBitmap();
  StandInGdiObject* bitmap = NewBitmap(width, height, FormatMono, StrideOf(width, 1, 16), true);
  if (!bitmap) return nullptr;
  SetMonoColours(bitmap);
  if (bits) std::memcpy(bitmap->pixels, bits, static_cast<size_t>(bitmap->stride) * height);
  return bitmap;
}

HDC CreateCompatibleDC(HDC dc) {
  if (ShouldFail(FaultCreateCompatibleDC)) return nullptr;
  if (dc && !IsLiveDC(dc)) return nullptr;
  auto* context =
      new (std::nothrow) StandInDC{DefaultBitmap(), WhiteBrush(), RGB(255, 255, 255), RGB(0, 0, 0)};
  if (context) sDCs.insert(context);
  return context;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (!IsLiveDC(dc) || !IsLiveObject(object)) return nullptr;
  if (object->kind == KindBrush) {
    HGDIOBJ previous = dc->brush;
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
  sDCs.erase(dc);
  delete dc;
  return TRUE;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (IsStock(object)) return TRUE;  // stock objects outlive every call to delete them
  if (!sObjects.count(object)) return FALSE;
  if (object->kind == KindBitmap && object->dc) return FALSE;
  if (object->kind == KindBrush) {
    for (StandInDC* dc : sDCs) {
      if (dc->brush == object) return FALSE;
    }
  }
  sObjects.erase(object);
  delete object;
  return TRUE;
}

COLORREF GetPixel(HDC dc, int x, int y) {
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
  auto* brush = new (std::nothrow) StandInGdiObject();
  if (!brush) return nullptr;
  brush->kind = KindBrush;
  brush->colour = colour;
  sObjects.insert(brush);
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

int StandInLiveDCs() { return static_cast<int>(sDCs.size()); }
int StandInLiveGdiObjects() { return static_cast<int>(sObjects.size()); }
