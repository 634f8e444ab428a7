// Makes bitmaps and screen targets and copies between them. It holds no
// state, so every operation works whether or not a surface has a factory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/gdi/offscreen_bitmap.h"
#include "module/gdi/screen_target.h"

class BitmapFactory {
 public:
  // Null for a picture of 32768 pixels or more in a direction, as when no
  // memory can be had for the bitmap or its pixels.
  static DibBitmap* NewBitmapFromPicture(HostObject picture, int16_t depth, bool withMask);
  static DibBitmap* NewBlankBitmap(int16_t width, int16_t height, int16_t depth);
  // Leaves pixels in both bitmaps or in neither: when either is missing or
  // the platform refused its pixels, the other's are released too.
  static void KeepPixelsOfBoth(DibBitmap* a, DibBitmap* b);
  // Transparent where the source has a mask; null bitmaps copy nothing.
  static void CopyMasked(DibBitmap* source, int32_t sx, int32_t sy, int32_t w, int32_t h,
                         DibBitmap* destination, int32_t dx, int32_t dy);
  // CopyMasked of the whole source to (dx, dy) of a view, where the caller
  // has found all of it inside: the view's 32-bit pixels keep their unused
  // top byte clear.
  // Inline: most sprites of a frame come this way.
  static void CopyMaskedInside(DibBitmap* source, DibBitmap* destination, int32_t dx, int32_t dy) {
    // A masked sprite over a view, both of 32 bits: straight to the rows.
    const int32_t w = source->Width, h = source->Height;
    if (source->Rows.depth == 32 && destination->Rows.depth == 32 && source->Mask &&
        source->OpaqueBits && source->Pixels && destination->Pixels && w > 0 && h > 0) {
      CopyWholeMasked32OntoClearTops(source->Rows, {source->OpaqueBits, source->OpaqueStride},
                                     destination->Rows, dx, dy);
      return;
    }
    CopyMasked(source, 0, 0, w, h, destination, dx, dy);
  }
  // CopyMasked from a source without a mask, as the tile buffer is.
  // Inline: every erasure of a sprite comes this way.
  static void CopyUnmasked(DibBitmap* source, int32_t sx, int32_t sy, int32_t w, int32_t h,
                           DibBitmap* destination, int32_t dx, int32_t dy) {
    // Between two 32-bit bitmaps, inside both: straight to the rows.
    const PixelRows& from = source->Rows;
    const PixelRows& to = destination->Rows;
    if (!source->Mask && source->Pixels && destination->Pixels && from.top && to.top &&
        from.top != to.top && from.depth == 32 && to.depth == 32 && w > 0 && h > 0 && sx >= 0 &&
        sy >= 0 && dx >= 0 && dy >= 0 && w <= from.width - sx && h <= from.height - sy &&
        w <= to.width - dx && h <= to.height - dy) {
      CopyRowsInside32(from, sx, sy, w, h, to, dx, dy);
      return;
    }
    CopyMasked(source, sx, sy, w, h, destination, dx, dy);
  }
  // Fills the rectangle at (dx, dy) with the source repeated without end,
  // source pixel (sx mod width, sy mod height) landing on (dx, dy).
  static void FillTiled(DibBitmap* source, int16_t sx, int16_t sy, int16_t w, int16_t h,
                        DibBitmap* destination, int16_t dx, int16_t dy);
  static ScreenTarget* NewScreenTarget(HostObject control);
  static void CopyToScreen(DibBitmap* source, int32_t sx, int32_t sy, int32_t w, int32_t h,
                           ScreenTarget* target, int32_t dx, int32_t dy);
  // Copies each rectangle of the source to the same place on the target
  // (a BitBlt each), through one selection of the source and one flush.
  static void CopyRectsToScreen(DibBitmap* source, const ViewRect* rects, size_t count,
                                ScreenTarget* target);
};
