// A DIB section or monochrome bitmap selected into its own memory context,
// released in reverse order when the test is done with it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win32_api.h"

// The 6 x 6 x 6 colour cube on levels 0, 51, ..., 255, red slowest; the
// remaining entries black.
inline std::vector<RGBQUAD> CubeColours() {
  std::vector<RGBQUAD> colours(256, RGBQUAD{0, 0, 0, 0});
  for (int i = 0; i < 216; ++i) {
    colours[i].rgbRed = static_cast<BYTE>(51 * (i / 36));
    colours[i].rgbGreen = static_cast<BYTE>(51 * (i / 6 % 6));
    colours[i].rgbBlue = static_cast<BYTE>(51 * (i % 6));
  }
  return colours;
}

struct TestBitmap {
  // bpp 1 makes a monochrome bitmap, with monoBits as its first rows if
  // given; 8 bits take the colour table, or its first `used` entries.
  TestBitmap(int width, int height, int bpp, bool topDown = true, int used = 0,
             const std::vector<RGBQUAD>& colours = CubeColours(), const void* monoBits = nullptr) {
    if (bpp == 1) {
      bitmap = CreateBitmap(width, height, 1, 1, monoBits);
    } else {
      std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
      BITMAPINFOHEADER header = {
          40, width, topDown ? -height : height, 1, static_cast<WORD>(bpp), BI_RGB, 0,
          0,  0,     static_cast<DWORD>(used),   0};
      std::memcpy(info.data(), &header, sizeof header);
      std::memcpy(info.data() + sizeof header, colours.data(), 256 * sizeof(RGBQUAD));
      void* pixels = nullptr;
      bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS,
                                &pixels, nullptr, 0);
      bits = static_cast<uint8_t*>(pixels);
    }
    dc = CreateCompatibleDC(nullptr);
    previous = SelectObject(dc, bitmap);
  }
  ~TestBitmap() {
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  TestBitmap(const TestBitmap&) = delete;
  TestBitmap& operator=(const TestBitmap&) = delete;

  HBITMAP bitmap = nullptr;
  uint8_t* bits = nullptr;
  HDC dc = nullptr;
  HGDIOBJ previous = nullptr;
};
