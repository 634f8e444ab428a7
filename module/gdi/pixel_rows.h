// The module's own bitmaps worked on in their memory, with exactly the
// pixels that GDI's raster operations give: plain copies (within one bitmap
// as if the whole source were read before anything is written), masked
// copies in one pass, and tiled fills. Rectangles are cut to the bitmaps as
// BitBlt cuts them.
#pragma once

#include <cstdint>

// The rows of a device-independent bitmap in memory.
struct PixelRows {
  uint8_t* top;   // first byte of the top row; null for a bitmap without pixels
  intptr_t step;  // bytes from a row to the row below it; negative when stored bottom-up
  int32_t width;
  int32_t height;
  int32_t depth;  // 8 (the module's colour cube), 16 (5-5-5) or 32
};

// Which pixels of a bitmap are opaque: pixel (x, y) is bit (x & 31) of word
// y * stride + (x >> 5), 1 where opaque.
struct OpacityBits {
  const uint32_t* words;
  int32_t stride;
};

// Whether copies between these depths are done here: equal depths of 8
// (both bitmaps hold the same colour table), 16 or 32 bits.
bool CopiesInMemory(int32_t sourceDepth, int32_t destinationDepth);

// SRCCOPY of the w x h rectangle at (sx, sy) of source to (dx, dy) of
// destination, which may be the same bitmap.
void CopyRows(const PixelRows& source, int32_t sx, int32_t sy, int32_t w, int32_t h,
              const PixelRows& destination, int32_t dx, int32_t dy);

// CopyRows between two different 32-bit bitmaps of a rectangle with pixels
// in both, where the caller has found it inside both: nothing to cut.
void CopyRowsInside32(const PixelRows& source, int32_t sx, int32_t sy, int32_t w, int32_t h,
                      const PixelRows& destination, int32_t dx, int32_t dy);

// SRCCOPY of the w x h rectangle at (sx, sy) of source, of any depth above, to
// (dx, dy) of the 32-bit destination, as a screen takes the pixels.
void CopyRowsTo32(const PixelRows& source, int32_t sx, int32_t sy, int32_t w, int32_t h,
                  const PixelRows& destination, int32_t dx, int32_t dy);

// The masked copy's two raster operations in one pass: destination AND the
// mask (white where transparent, black where opaque), then OR source. The
// source's transparent pixels must hold black, as the making of a mask
// leaves them; then an opaque pixel becomes the source's and a transparent
// one keeps the destination's, ANDed with white (which clears the unused top
// bit at 16 bits and byte at 32). At 8 bits the mask holds entries, 255
// where transparent and 0 where opaque, so a transparent pixel keeps the
// destination's entry whole. Source and destination are different bitmaps.
void CopyRowsMasked(const PixelRows& source, const OpacityBits& opacity, int32_t sx, int32_t sy,
                    int32_t w, int32_t h, const PixelRows& destination, int32_t dx, int32_t dy);

// CopyRowsMasked of the whole of a 32-bit source to (dx, dy) of a 32-bit
// destination that holds all of it, as most sprites are drawn: nothing to
// cut. The source has pixels and a size above 0.
void CopyWholeMasked32(const PixelRows& source, const OpacityBits& opacity,
                       const PixelRows& destination, int32_t dx, int32_t dy);
// The same to the destination's pixel at d, its rows dStep bytes apart,
// through the routine that WholeMasked32Copier gives for this processor:
// a pass over many sprites asks for it once.
using WholeMasked32Copy = void (*)(uint8_t* d, intptr_t dStep, const PixelRows& source,
                                   const uint32_t* words, int32_t stride);
WholeMasked32Copy WholeMasked32Copier();
// The same for a destination whose pixels all have their unused top byte
// clear, as the view keeps them. A transparent pixel of the source holds
// black with a clear top byte, so keeping the destination's pixel there
// gives what the masked copy gives: the routine may leave such pixels
// unwritten, and does where the processor stores pixels under a mask.
WholeMasked32Copy WholeMasked32CopierOntoClearTops();
void CopyWholeMasked32OntoClearTops(const PixelRows& source, const OpacityBits& opacity,
                                    const PixelRows& destination, int32_t dx, int32_t dy);

// Fills the w x h rectangle at (dx, dy) of destination with source repeated
// without end, source pixel (column, row) landing on (dx, dy), with
// 0 <= column < width and 0 <= row < height of source. Through the
// opacity when given, as a masked copy of every piece would be. The work
// grows with the pixels filled, not with the number of source copies.
void FillRowsTiled(const PixelRows& source, const OpacityBits* opacity, int32_t column, int32_t row,
                   int32_t w, int32_t h, const PixelRows& destination, int32_t dx, int32_t dy);

// Turns every pixel of an 8-bit bitmap that holds entry from into entry to.
void ReplaceEntry(const PixelRows& rows, uint8_t from, uint8_t to);

// Clears the unused top byte of the 32-bit pixels of the w x h rectangle at
// (x, y), cut to the bitmap.
void ClearUnusedBytes(const PixelRows& rows, int32_t x, int32_t y, int32_t w, int32_t h);

// Whether the loops may use instructions beyond SSE2 where the processor has
// them, as they do unless told otherwise; tests run them both ways.
void AllowWideLoops(bool allowed);
