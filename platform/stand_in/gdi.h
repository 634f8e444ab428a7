// Records behind the GDI handles of the stand-in, shared by the object code
// and the blitter.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32_api.h"

// The pixel layouts a bitmap can have; a blit picks its row loops by them.
enum PixelFormat { FormatMono, FormatIndex8, FormatRgb555, FormatBgr24, FormatBgrx32 };

enum GdiKind { KindBitmap, KindBrush };

// Records are kept in pools (gdi.cpp); live is false, and next links the
// pool's free records, while a record is not in use. What every selection
// and pixel read needs comes first, in one cache line.
struct StandInGdiObject {
  GdiKind kind;
  bool stock;
  bool live;
  StandInGdiObject* next;
  // Bitmaps.
  int width;
  int height;
  PixelFormat format;
  long stride;                   // bytes from one stored row to the next
  uint8_t* top;                  // first byte of row 0 (the top row)
  long rowStep;                  // bytes from row y to row y + 1: stride, or -stride when bottom-up
  StandInDC* dc;                 // the context that holds it; stock bitmaps are not tracked
  std::vector<uint8_t> storage;  // holds the rows, from its first 4096-byte boundary on
  uint8_t* pixels;               // the first stored row
  RGBQUAD colours[256];          // the colour table of 8-bit bitmaps
  std::vector<int16_t> cells;    // 8-bit: the entry for each 5-5-5 colour cell, -1 until asked
  // Brushes.
  COLORREF colour;
  int holders;  // contexts that hold it
};

struct StandInDC {
  StandInGdiObject* bitmap;
  StandInGdiObject* brush;
  COLORREF background;
  COLORREF text;
  bool live;
  StandInDC* next;
};

inline uint8_t* RowOf(const StandInGdiObject* bitmap, int y) {
  return bitmap->top + y * bitmap->rowStep;
}

// True for a bitmap with pixels that a context may show: not a stock one.
inline bool IsRealBitmap(const StandInGdiObject* bitmap) { return bitmap && !bitmap->stock; }

bool IsLiveDC(HDC dc);

// Sets every pixel of a rectangle inside the bitmap to one stored value.
void FillPixels(StandInGdiObject* bitmap, int x, int y, int width, int height, uint32_t pixel);

// The bitmap's stored value nearest to a colour, and back.
uint32_t NearestIndex(const RGBQUAD* colours, int count, COLORREF colour);

// The entry that copies into an 8-bit bitmap give a colour, as Windows GDI
// (in Wine) does: the nearest to the middle of the colour's 5-5-5 cell.
uint8_t CellIndex(StandInGdiObject* bitmap, uint32_t rgb555);
uint32_t PixelOf(const StandInGdiObject* bitmap, COLORREF colour);
COLORREF ColourOf(const StandInGdiObject* bitmap, uint32_t pixel);
