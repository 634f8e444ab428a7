// Reads one pixel of a module bitmap the way the module itself would: through
// a memory device context of its own.
#pragma once

#include "module/gdi/offscreen_bitmap.h"
#include "platform/win32_api.h"

inline COLORREF PixelOf(DibBitmap* bitmap, int x, int y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap->Pixels);
  COLORREF colour = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return colour;
}
