// Test access to a bitmap's pixels through a memory context of its own.
// While a Canvas lives, the bitmap is selected and the module cannot use it.
#pragma once

#include "platform/win32_api.h"

class Canvas {
 public:
  explicit Canvas(HBITMAP bitmap)
      : dc_(CreateCompatibleDC(nullptr)), old_(dc_ ? SelectObject(dc_, bitmap) : nullptr) {}
  ~Canvas() {
    if (old_) SelectObject(dc_, old_);
    if (dc_) DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  bool Ok() const { return old_ != nullptr; }
  COLORREF Get(int x, int y) const { return GetPixel(dc_, x, y); }
  void Set(int x, int y, COLORREF c) { SetPixel(dc_, x, y, c); }
  void Fill(int x, int y, int w, int h, COLORREF c) {
    for (int j = y; j < y + h; j++) {
      for (int i = x; i < x + w; i++) SetPixel(dc_, i, j, c);
    }
  }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// The host speaks 0xRRGGBB; GDI speaks COLORREF.
inline uint32_t HostRgb(COLORREF c) {
  return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}
